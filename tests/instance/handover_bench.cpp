// Benchmark of the single-instance hand-over with the real shell: for each second launch, the time
// from its start to its exit and to the running instance's window having the keyboard focus.
//
//   DISPLAY=:99 instance_handover_bench [launches]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instance/x11_windows.hpp"
#include "support/shell_harness.hpp"

// Times how long a second launch of the shell takes to hand over to an instance that is already
// running. One first instance is started with its own home and must show exactly one window. Each
// second launch then runs with its own home but the first instance's runtime directory, and it is
// timed at two points: when it exits, and when the first window gains the keyboard focus. The
// program exits with 1 if the first instance never comes up or if any launch misses its 30 s
// deadline. Otherwise it prints the median, min and max of both timings and ends the first
// instance with SIGTERM.
extern char** environ;

namespace {

using namespace quelda::testing;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct Sample {
    double exit_ms;
    double focus_ms;
};

// Copies this process's environment into a map so that each name in added replaces the inherited
// value; entries without '=' are dropped, and the result comes out sorted by name.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& added) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto eq = text.find('=');
        if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : added) merged[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
    return entries;
}

// Starts program with only its own name as argument and sends stdout and stderr to /dev/null;
// gives -1 when posix_spawn fails. envp points into environment's strings, so the vector must stay
// alive until the spawn returns.
pid_t spawn_quiet(const std::string& program, std::vector<std::string> environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Watches both ends of one second launch; the focus is polled each millisecond.
std::optional<Sample> measure(XDisplay& x, XWindowId window, const std::string& program,
                              const std::vector<std::string>& environment) {
    // The focus is cleared first, so the window gaining it later can be credited to this launch.
    x.clear_focus();
    auto start = Clock::now();
    pid_t pid = spawn_quiet(program, environment);
    if (pid < 0) return std::nullopt;
    std::optional<Clock::time_point> exited, focused;
    auto deadline = start + std::chrono::seconds(30);
    while ((!exited || !focused) && Clock::now() < deadline) {
        int status = 0;
        // WNOHANG keeps the loop from blocking on the child, so the focus is still polled while
        // the launch runs.
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = Clock::now();
        if (!focused && x.focus() == window) focused = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A launch that misses either point by the deadline gives no sample, even if the other point
    // was reached.
    if (!exited || !focused) return std::nullopt;
    return Sample{Milliseconds(*exited - start).count(), Milliseconds(*focused - start).count()};
}

// Takes the values by value so sorting leaves the caller's order alone; with an even count the
// upper middle is the median, e.g. 4 values give index 2, the third smallest.
void report(const char* what, std::vector<double> values) {
    std::ranges::sort(values);
    std::printf("%-32s median %7.1f ms   min %7.1f ms   max %7.1f ms\n", what, values[values.size() / 2],
                values.front(), values.back());
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument makes atoi give 0, which runs no launches.
    int launches = argc > 1 ? std::atoi(argv[1]) : 20;
    XDisplay x;
    if (!x.connected()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    AppInstall install;
    install.install_backend(FIXTURE_BACKEND);
    ShellHome first_home, second_home;
    auto first_environment = first_home.environment();
    ShellProcess first({install.executable(), first_home.home(), first_environment, {}});
    std::vector<XWindowId> shown;
    // The first instance counts as up only once its stderr reports a navigation and exactly one
    // window titled "Quelda" belongs to its pid; shown keeps that window.
    if (!first.wait_for_stderr("Navigated window to") ||
        !wait_until([&] { return (shown = x.windows(first.pid(), "Quelda")).size() == 1; }, 30s)) {
        std::fprintf(stderr, "the first instance did not come up:\n%s", first.stderr_text().c_str());
        return 1;
    }

    // A separate HOME, but the first instance's XDG_RUNTIME_DIR, so every second launch shares the
    // runtime directory of the running instance.
    auto environment = environment_with({{"HOME", second_home.home().string()},
                                         {"XDG_RUNTIME_DIR", first_environment["XDG_RUNTIME_DIR"]}});
    std::vector<double> exits, focuses;
    for (int i = 0; i < launches; ++i) {
        auto sample = measure(x, shown.front(), install.executable().string(), environment);
        if (!sample) {
            std::fprintf(stderr, "launch %d did not hand over within 30 s\n", i + 1);
            return 1;
        }
        exits.push_back(sample->exit_ms);
        focuses.push_back(sample->focus_ms);
    }
    std::printf("%d second launches\n", launches);
    report("start to exit of the launch", exits);
    report("start to focus of the window", focuses);
    first.signal(SIGTERM);
    first.wait_exit();
    return 0;
}
