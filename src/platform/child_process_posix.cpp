#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/child_process.hpp"
#include "platform/file_io.hpp"

extern char** environ;

namespace quelda::platform {
namespace {

std::string os_error_text(int error) {
    return fmt::format("{} (os error {})", std::system_category().message(error), error);
}

// A close-on-exec descriptor numbered above the three standard streams, so that moving a pipe end
// onto standard output or standard error in the child never lands on another pipe end.
UniqueFd above_standard_streams(int fd) {
    if (fd > STDERR_FILENO) return UniqueFd(fd);
    UniqueFd original(fd);
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

std::expected<Pipe, int> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
    Pipe pipe{above_standard_streams(fds[0]), above_standard_streams(fds[1])};
    if (!pipe.read || !pipe.write) return std::unexpected(errno);
    return pipe;
}

// argv and envp are built before the fork: between fork and exec only async-signal-safe calls.
class ExecImage {
public:
    explicit ExecImage(const SpawnOptions& options) : program_(options.program.string()) {
        arguments_.push_back(program_);
        arguments_.insert(arguments_.end(), options.arguments.begin(), options.arguments.end());
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view text(*entry);
            if (!is_overridden(text.substr(0, text.find('=')), options)) environment_.emplace_back(text);
        }
        for (const auto& [name, value] : options.environment) environment_.push_back(name + "=" + value);
        argv_ = pointers(arguments_);
        envp_ = pointers(environment_);
    }

    const char* program() const { return program_.c_str(); }
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    static bool is_overridden(std::string_view name, const SpawnOptions& options) {
        for (const auto& entry : options.environment) {
            if (entry.first == name) return true;
        }
        return false;
    }
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (auto& text : texts) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }

    std::string program_;
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// Waits for the end of its standard input, then kills its process group, itself included.
constexpr const char* guard_script = "while read -r _; do :; done; kill -s KILL -- \"-$1\" 2>/dev/null";

[[noreturn]] void report_exec_failure(int status) {
    int error = errno;
    (void)!write(status, &error, sizeof error);
    _exit(127);
}

// Runs in the forked child. Reports the failing errno through the status pipe; exec closes the
// pipe (close-on-exec), which tells the parent that the program started.
[[noreturn]] void exec_child(const ExecImage& image, pid_t parent, int out, int err, int status) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);

    // The backend must not outlive a shell that is killed outright. The check after the prctl
    // covers a shell that died before it took effect.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_exec_failure(status);
    if (getppid() != parent) _exit(127);
    // A group of its own, so that ending the backend ends every process it started.
    if (setpgid(0, 0) != 0) report_exec_failure(status);
    if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) report_exec_failure(status);
    // Libraries may hold descriptors opened without close-on-exec (the loopback server's accepted
    // connections among them): none of them reaches the backend.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(image.program(), image.argv(), image.envp());
    report_exec_failure(status);
}

// The errno the child reported before it could exec, or nothing when exec succeeded.
std::optional<int> read_exec_failure(const UniqueFd& status) {
    int error = 0;
    ssize_t got;
    do {
        got = ::read(status.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) return error;
    return std::nullopt;
}

bool reap(pid_t pid, int* status = nullptr) {
    pid_t got;
    do {
        got = ::waitpid(pid, status, 0);
    } while (got < 0 && errno == EINTR);
    return got == pid;
}

ExitStatus decode(int status) {
    if (WIFSIGNALED(status)) return ExitStatus::killed_by(WTERMSIG(status));
    return ExitStatus::exited(static_cast<std::uint32_t>(WEXITSTATUS(status)));
}

}  // namespace

std::expected<std::unique_ptr<ChildProcess>, std::string> ChildProcess::spawn(const SpawnOptions& options) {
    auto out = make_pipe();
    if (!out) return std::unexpected(os_error_text(out.error()));
    auto err = make_pipe();
    if (!err) return std::unexpected(os_error_text(err.error()));
    auto status = make_pipe();
    if (!status) return std::unexpected(os_error_text(status.error()));

    const ExecImage image(options);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(os_error_text(errno));
    if (pid == 0) exec_child(image, parent, out->write.get(), err->write.get(), status->write.get());
    // Both sides set the group, so that it exists whichever runs first.
    ::setpgid(pid, pid);

    out->write.reset();
    err->write.reset();
    status->write.reset();
    if (auto error = read_exec_failure(status->read)) {
        reap(pid);
        return std::unexpected(os_error_text(*error));
    }
    std::unique_ptr<ChildProcess> child(
        new ChildProcess(static_cast<std::uint32_t>(pid), std::move(out->read), std::move(err->read)));
    child->start_guard();
    return child;
}

ChildProcess::ChildProcess(std::uint32_t pid, UniqueFd out, UniqueFd err)
    : pid_(pid), stdout_(std::move(out)), stderr_(std::move(err)) {}

ChildProcess::~ChildProcess() { kill_and_reap(); }

// posix_spawn starts the guard without copying the shell's address space, resets its signals and
// closes every descriptor but the pipe's reading end, which becomes its standard input. Without a
// guard the child still runs; only a shell killed outright would then leave its workers behind.
void ChildProcess::start_guard() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, read_end.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, static_cast<pid_t>(pid_));
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    auto group = std::to_string(pid_);
    const char* argv[] = {"/bin/sh", "-c", guard_script, "quelda-guard", group.c_str(), nullptr};
    char* const no_environment[] = {nullptr};
    pid_t guard = 0;
    int error = ::posix_spawn(&guard, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv),
                              no_environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return;
    guard_ = guard;
    guard_pipe_ = std::move(write_end);
}

void ChildProcess::end_group_and_guard() {
    ::kill(-static_cast<pid_t>(pid_), SIGKILL);
    if (guard_) {
        // Still our unreaped child, so the number cannot name anyone else; it may not have joined
        // the group yet when the end comes right after the start.
        ::kill(*guard_, SIGKILL);
        reap(*guard_);
        guard_.reset();
    }
    guard_pipe_.reset();
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
    if (ended_) return ended_;
    // Looked at without reaping: until it is reaped, the leader keeps its group's number from
    // being given to anyone else, so the group can be ended safely.
    siginfo_t info{};
    int result;
    do {
        result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return std::unexpected(os_error_text(errno));
    if (info.si_pid == 0) return std::nullopt;
    end_group_and_guard();
    int status = 0;
    if (!reap(static_cast<pid_t>(pid_), &status)) return std::unexpected(os_error_text(errno));
    ended_ = decode(status);
    return ended_;
}

void ChildProcess::kill_and_reap() {
    if (ended_) return;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    end_group_and_guard();
    int status = 0;
    if (reap(static_cast<pid_t>(pid_), &status)) ended_ = decode(status);
}

std::optional<std::string> process_image_name(std::uint32_t pid) {
    auto comm = read_whole_file(fmt::format("/proc/{}/comm", pid));
    if (!comm) return std::nullopt;
    if (comm->ends_with('\n')) comm->pop_back();
    return *comm;
}

void force_kill(std::uint32_t pid) {
    // kill() reads 0 and negative numbers as process groups; a stale PID file must never name one.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return;
    const auto process = static_cast<pid_t>(pid);
    // Only a group this process leads: one it merely belongs to may be anyone's.
    if (::getpgid(process) == process) ::kill(-process, SIGKILL);
    ::kill(process, SIGKILL);
}

std::optional<std::uint32_t> parent_of(std::uint32_t pid) {
    auto stat = read_whole_file(fmt::format("/proc/{}/stat", pid));
    if (!stat) return std::nullopt;
    // "pid (comm) state ppid ...": the command name may hold spaces and parentheses.
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::uint32_t parent = 0;
    if (std::sscanf(stat->c_str() + close + 1, " %*c %u", &parent) != 1) return std::nullopt;
    return parent;
}

}  // namespace quelda::platform
