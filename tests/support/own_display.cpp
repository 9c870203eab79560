// Runs a command on an X server of its own: a fresh Xvfb whose display the command and everything
// it starts see as DISPLAY, ended when the command ends. Web views on it paint on the CPU.
//
//     quelda_own_display COMMAND [ARGUMENT...]
//
// Window tests run side by side. On one shared display they meet each other's windows: a drag
// lands on a window of another test, another test's window takes the focus or the clipboard, or
// a window search by process finds nothing while the server is busy mapping others. On a display
// of its own a test sees only its own windows. The exit status is the command's (128 + signal
// when a signal ended it).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int ready_bound_ms = 60'000;

pid_t command_pid = -1;

void pass_on(int signal) {
    if (command_pid > 0) ::kill(command_pid, signal);
}

// Starts the server; it ends with this process even when this one is killed outright.
pid_t start_server(int ready_fd) {
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    ::dup2(ready_fd, 3);
    int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
}

// The server writes its display number and a line end once it accepts connections.
std::string display_number(int fd) {
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ready_bound_ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        pollfd ready{fd, POLLIN, 0};
        int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        char c = 0;
        if (polled != 1 || ::read(fd, &c, 1) != 1) return "";
        if (c == '\n') return number;
        number += c;
    }
}

int status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

void stop_server(pid_t server) {
    ::kill(server, SIGTERM);
    while (::waitpid(server, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    // Listing a test program's tests (which the build does) opens no window.
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--gtest_list_tests") {
            ::execvp(argv[1], argv + 1);
            return 127;
        }
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 1;
    pid_t server = start_server(fds[1]);
    ::close(fds[1]);
    auto number = server > 0 ? display_number(fds[0]) : "";
    ::close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "own display: Xvfb did not start\n");
        if (server > 0) stop_server(server);
        return 1;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    // The virtual server has no graphics card, so WebKit's GPU painting runs on Mesa's software GL,
    // which crashes now and then when WebKit's painting threads use it at once: the web process of a
    // window under test died that way mid-test. Painting on the CPU leaves GL to the one thread that
    // composites. A value set by the caller stays, for trying the GPU path on purpose.
    ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);

    struct sigaction forward {};
    forward.sa_handler = pass_on;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &forward, nullptr);
    command_pid = ::fork();
    if (command_pid == 0) {
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "own display: cannot run %s\n", argv[1]);
        ::_exit(127);
    }
    int status = 1;
    if (command_pid > 0) {
        while (::waitpid(command_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    stop_server(server);
    return command_pid > 0 ? status_of(status) : 1;
}
