#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fw/fatal.hpp"
#include "fw/platform.hpp"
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

// Everything Quelda writes holds personal data or the key to it: the downloads the page saves
// (mappings, restored documents, the encryption key backup), logs, crash reports and the backend's
// data. Files are its owner's alone. The web engine writes downloads in a process of its own, which
// inherits this mask, so no file appears readable by others even while it is being written. The
// programs opened for the person get the person's own mask back.
void keep_files_private() { fw::keep_created_files_private(); }

}  // namespace

int main() {
    keep_files_private();
    ensure_standard_streams();
    fw::install_terminate_handler();
    quelda::run();
}
