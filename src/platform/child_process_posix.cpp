#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

    out->write.reset();
    err->write.reset();
    status->write.reset();
    if (auto error = read_exec_failure(status->read)) {
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(os_error_text(*error));
    }
    return std::unique_ptr<ChildProcess>(
        new ChildProcess(static_cast<std::uint32_t>(pid), std::move(out->read), std::move(err->read)));
}

ChildProcess::ChildProcess(std::uint32_t pid, UniqueFd out, UniqueFd err)
    : pid_(pid), stdout_(std::move(out)), stderr_(std::move(err)) {}

ChildProcess::~ChildProcess() = default;

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
    if (ended_) return ended_;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(os_error_text(errno));
    if (got == 0) return std::nullopt;
    ended_ = decode(status);
    return ended_;
}

void ChildProcess::kill_and_reap() {
    if (ended_) return;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(static_cast<pid_t>(pid_), &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got > 0) ended_ = decode(status);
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
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace quelda::platform
