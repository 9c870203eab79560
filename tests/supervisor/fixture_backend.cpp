// A stand-in for the backend program whose behaviour a test chooses. It reads "{argv[0]}.json"
// (beside the name it was started under) and writes "{argv[0]}.record.json" with its arguments,
// the environment the shell gave it and the descriptors it inherited, then:
//   "stdout_path" / "stderr_path": copies that file's bytes verbatim to the stream;
//   "listen": "http" (default) serves /api/readiness, "mute" accepts connections but never
//             answers, "none" never listens;
//   "ready_delay_ms": waits this long before listening;
//   "statuses": the readiness answers in order, the last one repeated (default [200]);
//   "gate_path": answers 503 until that file exists, then as "statuses" say;
//   "exit_after_ms" with "exit_code" or "exit_signal": ends itself after that time, counted from
//             its first 2xx answer with "exit_after_answer": true (however long the shell took to
//             ask), else from when it listens;
//   "chatter_count" / "chatter_ms": after the copies, writes "tick {i}" lines to standard output
//             and, after each write that succeeded, "wrote {i}" to standard error;
//   "worker": forks a worker (noting its pid in "{argv[0]}.worker") that does all of the above,
//             while the first process only waits, or ends with code 0 after "leader_exit_after_ms".
// It notes the wall-clock time (microseconds since 1970) of its first 2xx answer in
// "{argv[0]}.answered" and of its own end in "{argv[0]}.exiting".
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void copy_to(int fd, const json& config, const char* key) {
    if (!config.contains(key)) return;
    std::string bytes = read_file(config[key].get<std::string>());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void record(const std::string& path, int argc, char** argv) {
    json env = json::object();
    for (const char* name : {"HF_HUB_OFFLINE", "TRANSFORMERS_OFFLINE", "PYTHONUTF8", "QUELDA_API_TOKEN",
                             "QUELDA_FRONTEND_ORIGIN", "HF_HUB_DISABLE_SYMLINKS_WARNING", "FIXTURE_INHERITED"}) {
        if (const char* value = std::getenv(name)) env[name] = value;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Taken before this program opens anything itself: what it inherited.
    std::vector<int> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!target.starts_with("/proc/")) descriptors.push_back(std::stoi(entry.path().filename().string()));
    }
    std::sort(descriptors.begin(), descriptors.end());
    std::ofstream(path + ".tmp") << json{{"args", arguments}, {"env", env}, {"pid", ::getpid()}, {"fds", descriptors}}.dump();
    std::rename((path + ".tmp").c_str(), path.c_str());
}

int port_argument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--port") return std::atoi(argv[i + 1]);
    }
    return 0;
}

void listen_mute(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 64);
}

void note_time(const std::string& path) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::ofstream(path) << std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

std::atomic<bool> answered_success{false};

void serve_http(const std::string& self, int port, std::vector<int> statuses, std::string gate) {
    static httplib::Server server;
    static std::atomic<std::size_t> answered{0};
    static std::once_flag first_success;
    server.Get("/api/readiness", [self, statuses, gate](const httplib::Request&, httplib::Response& response) {
        if (!gate.empty() && !std::filesystem::exists(gate)) {
            response.status = 503;
            return;
        }
        std::size_t index = std::min(answered++, statuses.size() - 1);
        response.status = statuses[index];
        if (response.status / 100 == 2) {
            std::call_once(first_success, [&] {
                note_time(self + ".answered");
                answered_success = true;
                answered_success.notify_all();
            });
        }
        if (response.status != 204) response.set_content("{}", "application/json");
    });
    std::thread([port] { server.listen("127.0.0.1", port); }).detach();
}

}  // namespace

void write_line(int fd, const std::string& line) {
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(70);
}

void chatter(const json& config) {
    for (int i = 1; i <= config.value("chatter_count", 0); ++i) {
        write_line(STDOUT_FILENO, "tick " + std::to_string(i) + "\n");
        write_line(STDERR_FILENO, "wrote " + std::to_string(i) + "\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(config.value("chatter_ms", 0)));
    }
}

// The first process of a backend that works in a forked worker: it waits to be ended, or ends by
// itself and leaves the worker behind.
[[noreturn]] void lead(const json& config) {
    if (!config.contains("leader_exit_after_ms")) {
        for (;;) ::pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(config["leader_exit_after_ms"].get<int>()));
    std::_Exit(0);
}

int main(int argc, char** argv) {
    const std::string self = argv[0];
    json config = json::parse(read_file(self + ".json"), nullptr, false);
    if (!config.is_object()) config = json::object();
    record(self + ".record.json", argc, argv);
    if (config.value("worker", false)) {
        pid_t worker = ::fork();
        if (worker > 0) {
            std::ofstream(self + ".worker.tmp") << worker;
            std::rename((self + ".worker.tmp").c_str(), (self + ".worker").c_str());
            lead(config);
        }
    }
    copy_to(STDOUT_FILENO, config, "stdout_path");
    copy_to(STDERR_FILENO, config, "stderr_path");
    chatter(config);

    std::this_thread::sleep_for(std::chrono::milliseconds(config.value("ready_delay_ms", 0)));
    const std::string listen = config.value("listen", "http");
    if (listen == "http") serve_http(self, port_argument(argc, argv), config.value("statuses", std::vector<int>{200}),
                                       config.value("gate_path", ""));
    if (listen == "mute") listen_mute(port_argument(argc, argv));

    if (!config.contains("exit_after_ms")) {
        for (;;) ::pause();
    }
    if (config.value("exit_after_answer", false)) answered_success.wait(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(config["exit_after_ms"].get<int>()));
    note_time(self + ".exiting");
    if (config.contains("exit_signal")) {
        int signal = config["exit_signal"].get<int>();
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    std::_Exit(config.value("exit_code", 0));
}
