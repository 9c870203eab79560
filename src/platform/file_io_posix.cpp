/*
 * Reads and writes whole files and creates chains of private folders with POSIX calls. Every
 * descriptor is opened close-on-exec and closed by UniqueFd. Failures return errno, and reads and
 * writes interrupted by EINTR are retried.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

namespace quelda::platform {

std::expected<std::string, int> read_whole_file(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(errno);
    std::string bytes;
    // Reads 4096-byte chunks until read returns 0; an empty file gives an empty string.
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(errno);
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::expected<void, int> write_whole_file(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) return std::unexpected(errno);
    while (!bytes.empty()) {
        ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(errno);
        // A partial write leaves the rest for the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, int> create_private_folders(const std::filesystem::path& folder) {
    // An empty path succeeds without doing anything.
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(ENOTDIR);
    }
    // A stat failure other than "not found", such as EACCES, is returned as it is.
    if (errno != ENOENT) return std::unexpected(errno);
    // Parents are made first; "/" is its own parent, and a single relative name's parent is empty,
    // so the recursion stops.
    if (folder.has_relative_path() && folder.parent_path() != folder) {
        if (auto parent = create_private_folders(folder.parent_path()); !parent) return parent;
    }
    // mkdir applies the umask, which may take more than the group's and others' bits away but
    // never adds any; the chmod makes it exactly 0700.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Another thread made it meanwhile.
        if (errno == EEXIST) return {};
        // A parent that could not be made has already returned its own error before this point.
        return std::unexpected(errno);
    }
    // A folder this call made gets exactly 0700 even when the umask took bits away.
    if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(errno);
    return {};
}

}  // namespace quelda::platform
