/*
 * Starts the built shell as a child process for integration tests and watches what it leaves
 * behind. AppInstall gives the executable a folder of its own and puts a backend program beside
 * it. ShellHome gives a home with a private runtime folder. ShellProcess lays the test's
 * environment over the inherited one, forks and execs the shell with stdout and stderr sent to one
 * file, and then polls that file or the host log under the home with bounded waits. The exit
 * status is reaped by wait_exit, running or the destructor and kept, so it is only collected once;
 * the free functions scan /proc for live processes.
 */
#include "support/shell_harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

extern char** environ;

namespace quelda::testing {

AppInstall::AppInstall() : dir_("app") {
    executable_ = dir_.path() / "quelda";
    std::error_code error;
    // A hard link is tried first; if it cannot be made, for example because the temporary folder
    // is on another file system, the file is copied instead.
    std::filesystem::create_hard_link(built_shell(), executable_, error);
    if (error) std::filesystem::copy_file(built_shell(), executable_);
}

// Overwrites an earlier backend, so this can be called again within one test; the mode gives the
// owner rwx, the group r-x and others nothing.
void AppInstall::install_backend(const std::filesystem::path& program) {
    std::filesystem::create_directories(backend_dir());
    std::filesystem::copy_file(program, backend_dir() / "quelda-backend",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(backend_dir() / "quelda-backend",
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec);
}

// Creates the run folder on each call with owner-only access, as XDG_RUNTIME_DIR requires, and
// returns the two variables to pass as Options::environment.
std::map<std::string, std::string> ShellHome::environment() const {
    std::filesystem::create_directories(home() / "run");
    std::filesystem::permissions(home() / "run", std::filesystem::perms::owner_all);
    return {{"HOME", home().string()}, {"XDG_RUNTIME_DIR", (home() / "run").string()}};
}

// The environment is built in three layers, each overriding the one before: inherited variables,
// then options.environment, then HOME. For example, with HOME=/root inherited, options {FOO=1} and
// home /tmp/h, the child gets HOME=/tmp/h and FOO=1. The map keeps one value per name.
ShellProcess::ShellProcess(Options options) : home_(options.home) {
    stderr_path_ = options.home / "shell-stderr.txt";
    std::map<std::string, std::string> env;
    // Entries without '=' are dropped.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (auto& [k, v] : options.environment) env[k] = v;
    env["HOME"] = options.home.string();

    // envp and argv point into env_entries and args, so those vectors must outlive the execve. All
    // of this is built before fork, so the child allocates nothing before it execs.
    std::vector<std::string> env_entries;
    for (auto& [k, v] : env) env_entries.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = options.executable.string();
    std::vector<std::string> args{exe};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // O_CLOEXEC keeps this descriptor out of other children. The dup2 copies do not carry the
    // flag, so they survive execve as stdout and stderr. O_TRUNC gives each process an empty file.
    int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = ::fork();
    // setpgid(0, 0) makes the shell lead its own group, with the group id equal to pid(), for
    // processes_in_group. Exit status 127 reports an execve failure to wait_exit.
    if (pid_ == 0) {
        ::dup2(err, STDERR_FILENO);
        ::dup2(err, STDOUT_FILENO);
        ::setpgid(0, 0);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(err);
}

// Kills only a process that has not been reaped yet, and only the pid, not its group, then reaps
// it so no zombie is left.
ShellProcess::~ShellProcess() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string ShellProcess::stderr_text() const { return read_text(stderr_path_); }

// Rereads the whole file on every poll, so the text may appear in either stdout or stderr output.
bool ShellProcess::wait_for_stderr(std::string_view text, std::chrono::milliseconds bound) const {
    return wait_until([&] { return stderr_text().find(text) != std::string::npos; }, bound);
}

// Only the first heal line is looked at. "beacon" alone gives true. "beacon … heal" gives false,
// because the earlier beacon does not count. "heal … rebuilt … beacon" gives true, while "heal …
// beacon … rebuilt" gives false.
bool page_lasts(std::string_view host_log) {
    constexpr std::string_view beacon = "Frontend boot beacon received";
    constexpr std::string_view heal = "Frontend did not signal boot";
    constexpr std::string_view rebuilt = "Main window recreated after white-window self-heal";
    auto healed_at = host_log.find(heal);
    if (healed_at == std::string_view::npos) return host_log.contains(beacon);
    auto rebuilt_at = host_log.find(rebuilt, healed_at);
    return rebuilt_at != std::string_view::npos && host_log.find(beacon, rebuilt_at) != std::string_view::npos;
}

bool ShellProcess::wait_for_lasting_page(std::chrono::milliseconds bound) const {
    return wait_until([&] { return page_lasts(host_log()); }, bound);
}

// Empty until the shell has written the file, because read_text gives an empty string for an
// unreadable file.
std::string ShellProcess::host_log() const { return read_text(data_dir() / "logs" / "host.log"); }

bool ShellProcess::wait_for_host_log(std::string_view text, std::chrono::milliseconds bound) const {
    return wait_until([&] { return host_log().find(text) != std::string::npos; }, bound);
}

void ShellProcess::signal(int sig) const { ::kill(pid_, sig); }

// Polls waitpid with WNOHANG until it reaps or the bound passes, and gives nullopt on timeout. A
// kept status is returned without waiting.
std::optional<int> ShellProcess::wait_exit(std::chrono::milliseconds bound) {
    if (status_) return status_;
    wait_until(
        [&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            return status_.has_value();
        },
        bound);
    return status_;
}

// Reaping here also fills status_, so a later wait_exit returns at once.
bool ShellProcess::running() {
    if (status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

std::filesystem::path built_shell() { return QUELDA_BUILT_SHELL; }

namespace {

// The numeric entries of /proc are pids; "1234" is kept, while "self" and "sys" are skipped.
// process_alive then leaves out zombies.
std::vector<pid_t> live_processes_where(const std::function<bool(pid_t)>& wanted) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = std::stoi(name);
        if (wanted(pid) && process_alive(pid)) found.push_back(pid);
    }
    return found;
}

}  // namespace

// Trailing newline removed; the kernel truncates comm to 15 characters, so a longer name never
// matches.
std::vector<pid_t> processes_named(std::string_view comm) {
    return live_processes_where([comm](pid_t pid) {
        auto text = read_text("/proc/" + std::to_string(pid) + "/comm");
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text == comm;
    });
}

// A process that has gone gets -1 from getpgid and so never matches a real group id.
std::vector<pid_t> processes_in_group(pid_t group) {
    return live_processes_where([group](pid_t pid) { return ::getpgid(pid) == group; });
}

}  // namespace quelda::testing
