#pragma once
// Runs the real shell as a child process for integration tests: a private home and runtime
// folder, standard error captured to a file, and bounded waits for what can be observed.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_system.hpp"

namespace quelda::testing {

// A copy of the shell in a folder of its own, so that its resource folder ("backend" beside the
// executable) is the test's to fill.
class AppInstall {
public:
    AppInstall();
    const std::filesystem::path& executable() const { return executable_; }
    std::filesystem::path backend_dir() const { return dir_.path() / "backend"; }
    // Puts the program at backend/quelda-backend.
    void install_backend(const std::filesystem::path& program);

private:
    TempDir dir_;
    std::filesystem::path executable_;
};

class ShellProcess {
public:
    struct Options {
        std::filesystem::path executable;
        std::filesystem::path home;
        std::map<std::string, std::string> environment;  // added to (or replacing) the test's own
        std::vector<std::string> arguments;
    };

    explicit ShellProcess(Options options);
    ~ShellProcess();
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;

    // The default bounds are far beyond what an idle machine needs: they only end a wait for what
    // will not come, and a machine busy with other test runs must never reach them.
    static constexpr std::chrono::milliseconds default_bound = 120s;

    pid_t pid() const { return pid_; }
    std::string stderr_text() const;
    bool wait_for_stderr(std::string_view text, std::chrono::milliseconds bound = default_bound) const;
    std::string host_log() const;
    bool wait_for_host_log(std::string_view text, std::chrono::milliseconds bound = default_bound) const;
    // Waits until the page in the window is one the app keeps (see page_lasts): a test that holds
    // state in the page (a listener, typed text) starts from there.
    bool wait_for_lasting_page(std::chrono::milliseconds bound = default_bound) const;
    std::filesystem::path data_dir() const { return home_ / ".quelda"; }

    void signal(int sig) const;
    // The exit status (as waitpid gives it) once the process has ended within the bound.
    std::optional<int> wait_exit(std::chrono::milliseconds bound = default_bound);
    bool running();

private:
    pid_t pid_ = -1;
    std::filesystem::path home_;
    std::filesystem::path stderr_path_;
    std::optional<int> status_;
};

// Whether the host log shows a booted page that the white-window self-heal will not replace: a boot
// beacon with no heal line before it (the shell logs the two in the order it decides them), or a
// beacon after the heal has rebuilt the window. A page that boots while a heal is deciding is about
// to be destroyed.
bool page_lasts(std::string_view host_log);

// A private home with a runtime folder, as each shell under test gets.
struct ShellHome {
    TempDir dir{"home"};
    std::filesystem::path home() const { return dir.path(); }
    std::map<std::string, std::string> environment() const;
};

// The built shell, as CMake placed it.
std::filesystem::path built_shell();
// The pids of processes whose command name is the given one.
std::vector<pid_t> processes_named(std::string_view comm);
// The pids of the live processes of a process group.
std::vector<pid_t> processes_in_group(pid_t group);

}  // namespace quelda::testing
