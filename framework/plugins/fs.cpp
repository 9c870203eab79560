// The file-system plugin: reads the files the user chose in a file dialog or dropped on a window,
// and nothing else, and tells their size first, so that a page can refuse a file without having
// all of it sent over. It keeps the read scope those admissions go into.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "fw/plugins.hpp"
#include "support.hpp"

namespace fw::plugins {
namespace {

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// The bytes reach the page as one script string holding their base64 form behind a one-character
// tag; a script string holds at most 2^31 - 1 characters.
constexpr std::uint64_t max_page_bytes = (std::uint64_t{0x7fffffff} - 1) / 4 * 3;

std::string read_error(const std::filesystem::path& path, int error) {
    return fmt::format("failed to read file at path {}: {}", path.string(), std::strerror(error));
}

// Reads a regular file, and no more of it than the size it reports, which is what the page
// checked against its limit. Anything else has no size to go by: a FIFO or a device (a
// /dev/zero never ends) is refused before a byte is read, and a file that holds more than its
// size says (a /proc file says 0; a file that grows while it is read) is refused after one byte
// beyond it. A FIFO is opened without waiting for a writer, so the refusal comes at once.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::unexpected(read_error(path, errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(read_error(path, errno));
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(fmt::format("failed to read file at path {}: not a regular file", path.string()));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > max_page_bytes) {
        return std::unexpected(fmt::format("failed to read file at path {}: the file is too large ({} bytes; the "
                                           "page can take at most {} bytes)",
                                           path.string(), info.st_size, max_page_bytes));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(read_error(path, errno));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > size) {
        return std::unexpected(fmt::format("failed to read file at path {}: the file holds more than its size of {} "
                                           "bytes",
                                           path.string(), size));
    }
    bytes.resize(filled);
    return bytes;
}

class FsPlugin final : public Plugin {
public:
    std::string_view name() const override { return "fs"; }

    void initialize(const AppHandle& app) override { app->state().emplace_state<acl::ReadScope>(); }

    bool handle(const AppHandle& app, const Invoke& call) override {
        if (detail::command_of(call) == "read_file") {
            read_file(app, call);
        } else if (detail::command_of(call) == "stat") {
            stat_file(app, call);
        } else {
            call.reject(std::string(detail::not_available));
        }
        return true;
    }

private:
    static void read_file(const AppHandle& app, const Invoke& call) {
        auto path = detail::text_arg(call, "path");
        if (!path) return call.reject(path.error());
        if (auto admitted = admits(*app, call, *path); !admitted) return call.reject(admitted.error());
        // A large file is read off the main thread, so the window stays responsive meanwhile.
        app->pool().spawn_call(call, [call, path = std::filesystem::path(*path)] {
            auto bytes = read_whole_file(path);
            if (bytes) {
                call.resolve_bytes(std::move(*bytes));
            } else {
                call.reject(bytes.error());
            }
        });
    }

    static void stat_file(const AppHandle& app, const Invoke& call) {
        auto path = detail::text_arg(call, "path");
        if (!path) return call.reject(path.error());
        if (auto admitted = admits(*app, call, *path); !admitted) return call.reject(admitted.error());
        struct stat info {};
        if (::stat(path->c_str(), &info) != 0) return call.reject(read_error(*path, errno));
        call.resolve(json{{"size", static_cast<std::uint64_t>(info.st_size)},
                          {"isFile", S_ISREG(info.st_mode)},
                          {"isDirectory", S_ISDIR(info.st_mode)}});
    }

    // A path the user admitted at run time, or one the command's own scope allows.
    static std::expected<void, std::string> admits(App& app, const Invoke& call, const std::string& path) {
        auto* scope = detail::read_scope(app);
        auto admitted = scope ? scope->check(path) : std::unexpected(fmt::format("forbidden path: {}", path));
        if (admitted || acl::check_path_scope(call.scopes(), path, detail::home_dir())) return {};
        return admitted;
    }
};

}  // namespace

std::unique_ptr<Plugin> fs() { return std::make_unique<FsPlugin>(); }

}  // namespace fw::plugins
