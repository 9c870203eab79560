#include "support/test_system.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quelda::testing {

namespace fs = std::filesystem;

namespace {

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds bound,
                std::chrono::milliseconds interval) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir(std::string_view label) {
    // mkdtemp picks a name that is free and creates the folder in one step.
    auto pattern = (fs::temp_directory_path() / ("quelda-" + std::string(label) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

bool process_alive(pid_t pid) {
    auto stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A port found free and handed to another program is only free until that program binds it, which
// under load is seconds later. Two things could take it in between: any loopback connection, whose
// local port comes from the ephemeral range, and another test that found the same port free. So the
// port comes from below the ephemeral range, and a lock file held for the rest of this process keeps
// every other test process from choosing it as well.
std::uint16_t free_loopback_port() {
    static std::mutex choosing;
    static std::vector<int> held_locks;
    std::lock_guard lock(choosing);

    std::uint16_t ephemeral_low = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> ephemeral_low;
    // The Node tests choose theirs from 26000 up to the ephemeral range.
    const std::uint16_t low = 20000;
    const std::uint16_t high = std::min<std::uint16_t>(26000, ephemeral_low > low + 1000 ? ephemeral_low : 26000);
    auto locks = fs::temp_directory_path() / "quelda-test-ports";
    std::error_code ignored;
    fs::create_directories(locks, ignored);

    static std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> in_range(low, high - 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        auto port = static_cast<std::uint16_t>(in_range(pick));
        auto lock_path = locks / std::to_string(port);
        int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_fd < 0) continue;
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock_fd);
            continue;
        }
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (!bound) {
            ::close(lock_fd);
            continue;
        }
        held_locks.push_back(lock_fd);
        return port;
    }
    throw std::runtime_error("no free loopback port below the ephemeral range");
}

}  // namespace quelda::testing
