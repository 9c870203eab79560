/*
 * Owns one POSIX file descriptor and closes it on destruction when it is non-negative; copying is
 * deleted so exactly one owner closes it.
 */
#pragma once
// An owned POSIX file descriptor.
#include <unistd.h>

namespace quelda::update {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace quelda::update
