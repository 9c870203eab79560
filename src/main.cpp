#include <fcntl.h>
#include <unistd.h>

#include "fw/fatal.hpp"
#include "startup/run.hpp"

namespace {

// A shell started without standard streams would otherwise have its first log file land on
// descriptor 2 and write its notices into it.
void ensure_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) close(opened);
        }
    }
}

}  // namespace

int main() {
    ensure_standard_streams();
    fw::install_terminate_handler();
    quelda::run();
}
