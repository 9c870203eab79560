/*
 * Writes the shell's notices to standard error and appends lines to log files in the data folder's
 * "logs" folder. Each path is derived afresh from HOME or USERPROFILE on every call.
 * append_log_line creates the folders privately, moves a file above 2 MiB aside to ".1", then
 * appends through an append-mode descriptor; every failure is dropped.
 */
#include "host_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include <utf8.h>

#include "platform/file_io.hpp"

namespace quelda {
namespace {

// 2 MiB; a file of exactly this size is not yet rotated.
constexpr std::uintmax_t rotate_above_bytes = 2'097'152;

// Loops over partial writes and retries after EINTR; any other error, or a write of zero bytes,
// silently drops the rest.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void rotate_if_large(const std::filesystem::path& file) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    // A missing or unreadable file is not rotated.
    if (error || size <= rotate_above_bytes) return;
    auto older = file;
    older += ".1";
    // Replaces any earlier ".1" file, so only one older generation is kept.
    std::filesystem::rename(file, older, error);
}

}  // namespace

std::optional<std::string> text_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    if (!utf8::is_valid(text.begin(), text.end())) return std::nullopt;
    return text;
}

std::filesystem::path home_dir() {
    if (auto home = text_env("HOME")) return *home;
    if (auto profile = text_env("USERPROFILE")) return *profile;
    // Falls back to the working folder, so the data folder then becomes the relative ".quelda".
    return ".";
}

std::filesystem::path data_dir() { return home_dir() / ".quelda"; }

std::filesystem::path logs_dir() { return data_dir() / "logs"; }

std::filesystem::path backend_pid_path() { return data_dir() / "backend.pid"; }

void print_line(std::string_view prefix, std::string_view text) {
    std::string line(prefix);
    line.append(text);
    line.push_back('\n');
    write_all(STDERR_FILENO, line);
}

void notice(std::string_view message) { print_line("[host] ", message); }

void host_log(std::string_view message) {
    notice(message);
    append_log_line("host.log", message);
}

void append_log_line(std::string_view file_name, std::string_view line) {
    auto folder = logs_dir();
    // The backend's lines may carry document text: the folders and files are the user's alone.
    (void)platform::create_private_folders(folder);
    auto file = folder / file_name;
    rotate_if_large(file);
    // O_APPEND puts each write at the current end; 0600 applies only when the file is created.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text(line);
    text.push_back('\n');
    write_all(fd, text);
    ::close(fd);
}

}  // namespace quelda
