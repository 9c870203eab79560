#include <cstdlib>

#include "fw/fatal.hpp"
#include "startup/run.hpp"

int main() {
    fw::install_terminate_handler();
    quelda::run();
}
