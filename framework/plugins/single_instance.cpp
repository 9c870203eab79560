// The single-instance plugin on Linux.
//
// The running instance listens on a local socket named from the application identifier in the
// user's runtime folder. A launch takes a file lock beside it for the few steps of its claim, so that
// of two simultaneous launches exactly one binds the socket: the other then finds it listening and
// hands over its arguments and working folder. A socket file left by a killed process refuses
// connections; the next launch replaces it.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fw/plugins.hpp"

namespace fw::plugins {
namespace {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// How long a second launch waits for the running instance to take its hand-over.
constexpr auto handover_timeout = 5s;
// How long the running instance gives one connection to deliver its hand-over.
constexpr auto receive_timeout = 2s;
constexpr std::size_t max_handover_size = 1 << 20;
constexpr char handover_taken = '1';
// A running instance that took no hand-over may have died meanwhile: its socket is then stale and
// the next round claims it.
constexpr int claim_rounds = 2;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

struct InstancePaths {
    fsys::path lock;
    fsys::path socket;
};

// The running instance's socket, as bound by this process.
struct Claim {
    std::shared_ptr<Fd> listener;
    InstancePaths paths;
    dev_t device;
    ino_t inode;
};

std::mutex claim_mutex;
std::optional<Claim> held_claim;

void report(std::string_view message) {
    std::fputs(fmt::format("[single-instance] {}\n", message).c_str(), stderr);
}

std::string errno_text(std::string_view what) {
    return fmt::format("{}: {}", what, std::strerror(errno));
}

std::optional<fsys::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return fsys::path(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return fsys::path(entry->pw_dir);
    }
    return std::nullopt;
}

// A runtime folder that is gone, not the user's own or not writable would leave a second launch
// without any way to find the running instance.
bool usable_runtime_folder(const fsys::path& folder) {
    struct stat info {};
    return folder.is_absolute() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::optional<fsys::path> home_runtime_folder() {
    auto home = home_folder();
    if (!home) return std::nullopt;
    return *home / ".cache";
}

// The user's runtime folder; where the session names none (as for root in CI) or names one that
// cannot be used, the cache folder in the home folder, created private to the user.
std::expected<fsys::path, std::string> runtime_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && usable_runtime_folder(runtime)) {
        return fsys::path(runtime);
    }
    auto home = home_runtime_folder();
    if (!home) return std::unexpected("no runtime folder and no home folder");
    auto folder = *home;
    std::error_code error;
    if (fsys::create_directories(folder, error)) {
        fsys::permissions(folder, fsys::perms::owner_all, error);
    }
    if (error) return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    return folder;
}

std::expected<InstancePaths, std::string> instance_paths_in(const fsys::path& folder, const std::string& identifier) {
    InstancePaths paths{folder / (identifier + ".lock"), folder / (identifier + ".sock")};
    if (paths.socket.native().size() >= sizeof(sockaddr_un{}.sun_path)) {
        return std::unexpected(fmt::format("socket path too long: {}", paths.socket.string()));
    }
    return paths;
}

std::expected<InstancePaths, std::string> instance_paths(const std::string& identifier) {
    auto folder = runtime_folder();
    if (!folder) return std::unexpected(folder.error());
    return instance_paths_in(*folder, identifier);
}

sockaddr_un socket_address(const fsys::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return address;
}

void set_timeout(const Fd& socket, int option, std::chrono::milliseconds timeout) {
    timeval value{static_cast<time_t>(timeout.count() / 1000),
                  static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(socket.get(), SOL_SOCKET, option, &value, sizeof value);
}

// Holds the claim lock from construction to destruction; the kernel drops it with a dead process.
class ClaimLock {
public:
    static std::expected<ClaimLock, std::string> take(const fsys::path& path) {
        Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!fd) return std::unexpected(errno_text(fmt::format("cannot open {}", path.string())));
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) return std::unexpected(errno_text("cannot lock the claim"));
        }
        return ClaimLock(std::move(fd));
    }

private:
    explicit ClaimLock(Fd fd) : fd_(std::move(fd)) {}
    Fd fd_;
};

// A connection to the running instance; nothing when no process listens on the socket (none was
// ever bound, or its process is gone); an error when one is there but cannot be reached.
std::expected<std::optional<Fd>, std::string> connect_to_instance(const fsys::path& path) {
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::unexpected(errno_text("cannot create a socket"));
    // The send timeout also bounds a connect that waits for room in the instance's backlog.
    set_timeout(socket, SO_SNDTIMEO, handover_timeout);
    set_timeout(socket, SO_RCVTIMEO, handover_timeout);
    auto address = socket_address(path);
    while (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        if (errno == ENOENT || errno == ECONNREFUSED) return std::nullopt;
        return std::unexpected(errno_text("the running instance cannot be reached"));
    }
    return socket;
}

std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    return arguments;
}

std::string own_working_folder() {
    std::error_code error;
    return fsys::current_path(error).string();
}

std::string handover_message() {
    nlohmann::json message{{"args", own_arguments()}, {"cwd", own_working_folder()}};
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool send_all(const Fd& socket, std::string_view bytes) {
    while (!bytes.empty()) {
        auto sent = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Sends the hand-over and waits until the running instance confirms it took it.
bool hand_over(const Fd& instance) {
    if (!send_all(instance, handover_message())) return false;
    ::shutdown(instance.get(), SHUT_WR);
    char answer = 0;
    ssize_t got;
    do {
        got = ::recv(instance.get(), &answer, 1, 0);
    } while (got < 0 && errno == EINTR);
    return got == 1 && answer == handover_taken;
}

bool from_same_user(const Fd& connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

std::optional<std::string> receive_all(const Fd& connection) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        auto got = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > max_handover_size) return std::nullopt;
    }
}

struct Handover {
    std::vector<std::string> arguments;
    std::string working_folder;
};

std::optional<Handover> parse_handover(const std::string& bytes) {
    auto message = nlohmann::json::parse(bytes, nullptr, false);
    if (!message.is_object() || !message.contains("args") || !message["args"].is_array() ||
        !message.contains("cwd") || !message["cwd"].is_string()) {
        return std::nullopt;
    }
    Handover handover{{}, message["cwd"].get<std::string>()};
    for (const auto& argument : message["args"]) {
        if (!argument.is_string()) return std::nullopt;
        handover.arguments.push_back(argument.get<std::string>());
    }
    return handover;
}

std::optional<Handover> receive_handover(const Fd& connection) {
    if (!from_same_user(connection)) return std::nullopt;
    set_timeout(connection, SO_RCVTIMEO, receive_timeout);
    set_timeout(connection, SO_SNDTIMEO, receive_timeout);
    auto bytes = receive_all(connection);
    if (!bytes) return std::nullopt;
    return parse_handover(*bytes);
}

// The listener thread: takes one hand-over at a time until the claim is given up.
void serve_handovers(std::shared_ptr<Fd> listener, AppHandle app, SecondLaunch on_second_launch) {
    for (;;) {
        Fd connection(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        auto handover = receive_handover(connection);
        if (!handover) continue;
        app->run_on_main([app, on_second_launch, handover = std::move(*handover)]() mutable {
            on_second_launch(app, std::move(handover.arguments), std::move(handover.working_folder));
        });
        send_all(connection, std::string_view(&handover_taken, 1));
    }
}

std::expected<Claim, std::string> listen_at(const InstancePaths& paths) {
    // The socket file is stale here: under the claim lock, nothing listened on it.
    if (::unlink(paths.socket.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(errno_text(fmt::format("cannot remove {}", paths.socket.string())));
    }
    auto listener = std::make_shared<Fd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!*listener) return std::unexpected(errno_text("cannot create a socket"));
    auto address = socket_address(paths.socket);
    if (::bind(listener->get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return std::unexpected(errno_text(fmt::format("cannot bind {}", paths.socket.string())));
    }
    if (::listen(listener->get(), SOMAXCONN) != 0) return std::unexpected(errno_text("cannot listen"));
    struct stat bound{};
    if (::stat(paths.socket.c_str(), &bound) != 0) return std::unexpected(errno_text("cannot stat the socket"));
    return Claim{std::move(listener), paths, bound.st_dev, bound.st_ino};
}

bool still_bound_by(const Claim& claim) {
    struct stat now{};
    return ::stat(claim.paths.socket.c_str(), &now) == 0 && now.st_dev == claim.device &&
           now.st_ino == claim.inode;
}

class SingleInstancePlugin final : public Plugin {
public:
    SingleInstancePlugin(std::string identifier, SecondLaunch on_second_launch)
        : identifier_(std::move(identifier)), on_second_launch_(std::move(on_second_launch)) {}

    std::string_view name() const override { return "single-instance"; }

    void initialize(const AppHandle& app) override {
        auto paths = instance_paths(identifier_);
        if (!paths) return start_alone(paths.error());
        hand_over_to_home_folder_instance(app, *paths);
        for (int round = 0; round < claim_rounds; ++round) {
            auto instance = claim_or_find_instance(app, *paths);
            if (!instance) return start_alone(instance.error());
            if (!*instance) return;
            if (hand_over(**instance)) app->exit_now(0);
        }
        start_alone("the running instance takes no hand-over");
    }

    void on_run_event(const AppHandle&, RunEvent& event) override {
        if (event.kind == RunEvent::Kind::Exit) release_single_instance();
    }

private:
    // An instance that started while the session's runtime folder could not be used listens in the
    // home folder's; other programs may have created the runtime folder since, so a later launch
    // that uses it looks there as well before it claims anything.
    void hand_over_to_home_folder_instance(const AppHandle& app, const InstancePaths& paths) {
        auto folder = home_runtime_folder();
        if (!folder) return;
        auto home = instance_paths_in(*folder, identifier_);
        if (!home || home->socket == paths.socket) return;
        auto instance = connect_to_instance(home->socket);
        if (instance && *instance && hand_over(**instance)) app->exit_now(0);
    }

    // Under the claim lock: a connection to the running instance, or nothing when this process has
    // become the instance. The hand-over itself happens after the lock is given back.
    std::expected<std::optional<Fd>, std::string> claim_or_find_instance(const AppHandle& app,
                                                                         const InstancePaths& paths) {
        auto lock = ClaimLock::take(paths.lock);
        if (!lock) return std::unexpected(lock.error());
        auto instance = connect_to_instance(paths.socket);
        if (!instance || *instance) return instance;
        auto claim = listen_at(paths);
        if (!claim) return std::unexpected(claim.error());
        spawn_thread("single-instance",
                     [listener = claim->listener, app, on_second_launch = on_second_launch_] {
                         serve_handovers(listener, app, on_second_launch);
                     });
        std::lock_guard guard(claim_mutex);
        held_claim = std::move(*claim);
        return std::nullopt;
    }

    // Without a claim the process runs on its own and takes no hand-overs.
    static void start_alone(std::string_view reason) {
        report(fmt::format("{}; starting without the single-instance claim", reason));
    }

    std::string identifier_;
    SecondLaunch on_second_launch_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(std::string identifier, SecondLaunch on_second_launch) {
    return std::make_unique<SingleInstancePlugin>(std::move(identifier), std::move(on_second_launch));
}

void release_single_instance() {
    std::lock_guard guard(claim_mutex);
    if (!held_claim) return;
    // Under the claim lock, so that a launch claiming at this moment never loses its fresh socket.
    auto lock = ClaimLock::take(held_claim->paths.lock);
    // Ends the listener thread's accept and refuses further connections.
    ::shutdown(held_claim->listener->get(), SHUT_RDWR);
    if (still_bound_by(*held_claim)) ::unlink(held_claim->paths.socket.c_str());
    held_claim.reset();
}

}  // namespace fw::plugins
