/*
 * Exercises platform::ChildProcess and ExitStatus with real children running a program that
 * install_fixture places in a temporary folder, its JSON config choosing the behaviour; the
 * program writes a record of its arguments, environment and inherited descriptors that wait_record
 * reads back. Spawn yields a handle or an error text, and the tests follow a child through piped
 * output, try_wait, kill_and_reap and force_kill to its exit status. Other tests check that a
 * forked worker in the child's process group never outlives it, even when the parent is killed
 * outright.
 */
#include "platform/child_process.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quelda::testing {
namespace {

using platform::ChildProcess;
using platform::ExitStatus;

// Waits until the pid is gone, then asks try_wait once; its outer layer says whether the query
// worked and the inner optional holds the status, empty while running. Both fold into one optional
// here, empty on timeout or failure.
std::optional<ExitStatus> wait_ended(ChildProcess& child) {
    if (!wait_process_gone(child.pid())) return std::nullopt;
    auto ended = child.try_wait();
    return ended ? *ended : std::nullopt;
}

struct StatusCase {
    ExitStatus status;
    std::string text;
    std::int32_t reported;
    std::optional<int> signal;
};

// Codes above INT_MAX print in hex and report as the same 32 bits read as signed, so 0xc0000005
// gives 3221225477 − 4294967296 = −1073741819; a signal reports as 128 plus its number, 137 for
// SIGKILL (9) and 139 for SIGSEGV (11), and only then does signal() hold a value.
TEST(ExitStatus, TextAndReportedCode) {
    const StatusCase cases[] = {
        {ExitStatus::exited(0), "exit code: 0", 0, std::nullopt},
        {ExitStatus::exited(3), "exit code: 3", 3, std::nullopt},
        {ExitStatus::exited(0x7fffffff), "exit code: 2147483647", INT_MAX, std::nullopt},
        {ExitStatus::exited(0xc0000005), "exit code: 0xc0000005", -1073741819, std::nullopt},
        {ExitStatus::exited(0x80000000), "exit code: 0x80000000", INT_MIN, std::nullopt},
        {ExitStatus::killed_by(SIGKILL), "signal: 9", 137, SIGKILL},
        {ExitStatus::killed_by(SIGSEGV), "signal: 11", 139, SIGSEGV},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.text(), c.text);
        EXPECT_EQ(c.status.reported_code(), c.reported) << c.text;
        EXPECT_EQ(c.status.signal(), c.signal) << c.text;
    }
}

TEST(ChildProcess, PassesArgumentsAndAddedEnvironment) {
    TempDir dir("args");
    auto program = install_fixture(dir.path(), {{"exit_after_ms", 0}});
    ::setenv("FIXTURE_INHERITED", "kept", 1);
    ::setenv("PYTHONUTF8", "0", 1);
    // FIXTURE_INHERITED must pass through, the added PYTHONUTF8=1 must win over the inherited 0,
    // and a spaced or empty argument must each arrive as one argument.
    auto child = ChildProcess::spawn({program, {"serve", "two words", ""}, {{"PYTHONUTF8", "1"}, {"QUELDA_API_TOKEN", "t"}}});
    ::unsetenv("FIXTURE_INHERITED");
    ::unsetenv("PYTHONUTF8");
    // Both variables were removed before the first assertion that could end the test, so later
    // tests never inherit them.
    ASSERT_TRUE(child) << child.error();

    auto record = wait_record(program);
    EXPECT_EQ(record["args"], nlohmann::json::array({"serve", "two words", ""}));
    EXPECT_EQ(record["env"]["FIXTURE_INHERITED"], "kept");
    EXPECT_EQ(record["env"]["PYTHONUTF8"], "1");
    EXPECT_EQ(record["env"]["QUELDA_API_TOKEN"], "t");
    EXPECT_EQ(record["pid"], (*child)->pid());
    auto ended = wait_ended(**child);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->text(), "exit code: 0");
}

TEST(ChildProcess, AProgramThatCannotRunIsAFailedStart) {
    TempDir dir("cannot-run");
    auto not_executable = dir.path() / "quelda-backend";
    write_text(not_executable, "#!/bin/sh\n");
    // A missing path fails with ENOENT, a file without execute permission or a directory with
    // EACCES, each as "<message> (os error N)".
    const std::pair<fs::path, std::string> cases[] = {
        {dir.path() / "missing", "No such file or directory (os error 2)"},
        {not_executable, "Permission denied (os error 13)"},
        {dir.path(), "Permission denied (os error 13)"},
    };
    for (const auto& [program, error] : cases) {
        auto child = ChildProcess::spawn({program, {}, {}});
        ASSERT_FALSE(child) << program;
        EXPECT_EQ(child.error(), error) << program;
    }
    // The failed child was reaped where the failure was seen: no zombie is left for anyone.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means this test process has no children left at all, reaped or not.
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, OutputIsPipedAndNoOtherDescriptorLeaksIn) {
    TempDir dir("pipes");
    write_text(dir.path() / "out.txt", "to stdout\n");
    write_text(dir.path() / "err.txt", "to stderr\n");
    auto program = install_fixture(dir.path(), {{"exit_after_ms", 0},
                                                {"stdout_path", (dir.path() / "out.txt").string()},
                                                {"stderr_path", (dir.path() / "err.txt").string()}});
    auto child = ChildProcess::spawn({program, {}, {}});
    ASSERT_TRUE(child) << child.error();
    auto out = (*child)->take_stdout();
    auto err = (*child)->take_stderr();
    // Each stream is handed out once; a second take gets nothing.
    EXPECT_FALSE((*child)->take_stdout());

    auto drain = [](const platform::UniqueFd& fd) {
        std::string text;
        char buffer[256];
        // Reads until end of file, which arrives only once every write end of the pipe is closed.
        for (ssize_t got; (got = ::read(fd.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        return text;
    };
    // Only the standard streams: no pipe end of the shell's, which would keep a stream from ending.
    for (int fd : wait_record(program)["fds"]) EXPECT_LE(fd, 2);
    EXPECT_EQ(drain(out), "to stdout\n");
    EXPECT_EQ(drain(err), "to stderr\n");
    ASSERT_TRUE(wait_ended(**child));
}

TEST(ChildProcess, TryWaitReportsExitCodeOrSignalOnce) {
    TempDir dir("try-wait");
    const std::pair<nlohmann::json, std::string> cases[] = {
        {{{"exit_after_ms", 0}, {"exit_code", 7}}, "exit code: 7"},
        {{{"exit_after_ms", 0}, {"exit_signal", SIGTERM}}, "signal: 15"},
    };
    for (const auto& [config, text] : cases) {
        TempDir folder("case");
        auto program = install_fixture(folder.path(), config);
        auto child = ChildProcess::spawn({program, {}, {}});
        ASSERT_TRUE(child) << child.error();
        auto ended = wait_ended(**child);
        ASSERT_TRUE(ended) << text;
        EXPECT_EQ(ended->text(), text);
        auto again = (*child)->try_wait();
        // A second try_wait after the end still reports the same status rather than an empty one.
        ASSERT_TRUE(again && *again);
        EXPECT_EQ((*again)->text(), text);
    }
}

TEST(ChildProcess, KillAndReapEndsARunningProcess) {
    TempDir dir("kill");
    auto program = install_fixture(dir.path(), {{"listen", "none"}});
    auto child = ChildProcess::spawn({program, {}, {}});
    ASSERT_TRUE(child) << child.error();
    auto running = (*child)->try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
    auto pid = (*child)->pid();
    (*child)->kill_and_reap();
    EXPECT_FALSE(process_alive(pid));
    // Once reaped, the status reads as SIGKILL; the second kill_and_reap below must then be
    // harmless on an ended child.
    EXPECT_EQ((*(*child)->try_wait())->text(), "signal: 9");
    (*child)->kill_and_reap();
}

pid_t wait_worker(const fs::path& program) {
    auto file = program.string() + ".worker";
    // The program writes the worker pid by renaming a temporary file, so the file is complete once
    // it exists; 0 means it never appeared within 120 seconds.
    if (!wait_until([&] { return fs::exists(file); }, 120s)) return 0;
    return std::stoi(read_text(file));
}

// A backend that works in a forked worker: whichever way its end comes, the worker goes with it.
TEST(ChildProcess, TheWholeGroupEndsWithTheChild) {
    const std::pair<nlohmann::json, const char*> cases[] = {
        {{{"listen", "none"}, {"worker", true}}, "killed"},
        {{{"listen", "none"}, {"worker", true}, {"leader_exit_after_ms", 0}}, "ended by itself"},
    };
    for (const auto& [config, label] : cases) {
        TempDir dir("group");
        auto program = install_fixture(dir.path(), config);
        auto child = ChildProcess::spawn({program, {}, {}});
        ASSERT_TRUE(child) << child.error();
        auto worker = wait_worker(program);
        ASSERT_NE(worker, 0) << label;
        // The worker's process group id is the child's pid, so the worker belongs to the group the
        // child leads.
        EXPECT_EQ(::getpgid(worker), static_cast<pid_t>((*child)->pid())) << label;
        // In the second case the first process ends by itself with code 0 and leaves its worker
        // behind, which must still end.
        if (config.contains("leader_exit_after_ms")) {
            ASSERT_TRUE(wait_ended(**child)) << label;
        } else {
            (*child)->kill_and_reap();
        }
        EXPECT_TRUE(wait_until([&] { return !process_alive(worker); }, 120s)) << label;
    }
}

// The backend must not outlive a shell that is killed outright, nor must its worker.
TEST(ChildProcess, DiesWithAShellKilledOutright) {
    TempDir dir("orphan");
    auto program = install_fixture(dir.path(), {{"listen", "none"}, {"worker", true}});
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The forked process plays the shell: it spawns the backend, sends its pid through the pipe (0
    // if spawn failed) and then pauses until killed.
    pid_t shell = ::fork();
    if (shell == 0) {
        auto child = ChildProcess::spawn({program, {}, {}});
        std::uint32_t pid = child ? (*child)->pid() : 0;
        (void)!::write(report[1], &pid, sizeof pid);
        for (;;) ::pause();
    }
    ::close(report[1]);
    std::uint32_t backend = 0;
    // With the write end closed here, a shell that dies without writing gives end of file, and
    // this read fails instead of blocking.
    ASSERT_EQ(::read(report[0], &backend, sizeof backend), static_cast<ssize_t>(sizeof backend));
    ::close(report[0]);
    ASSERT_NE(backend, 0u);
    EXPECT_TRUE(process_alive(backend));

    auto worker = wait_worker(program);
    ASSERT_NE(worker, 0);

    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    // SIGKILL leaves the shell no chance to run cleanup, so the backend and worker must end
    // without any help from its code.
    EXPECT_TRUE(wait_process_gone(backend));
    EXPECT_TRUE(wait_until([&] { return !process_alive(worker); }, 120s));
}

TEST(ProcessTable, ImageNameAndForceKill) {
    TempDir dir("table");
    auto program = install_fixture(dir.path(), {{"listen", "none"}});
    auto child = ChildProcess::spawn({program, {}, {}});
    ASSERT_TRUE(child) << child.error();
    auto pid = (*child)->pid();
    EXPECT_EQ(platform::process_image_name(pid), "quelda-backend");
    // Pid 0 and UINT32_MAX name no process, so no image name is returned.
    EXPECT_EQ(platform::process_image_name(0), std::nullopt);
    EXPECT_EQ(platform::process_image_name(UINT32_MAX), std::nullopt);

    // Numbers that kill() would read as process groups are refused; this test would not survive them.
    platform::force_kill(0);
    platform::force_kill(UINT32_MAX);
    // As a pid_t, 0 means the caller's own group, UINT32_MAX becomes −1 (every process it may
    // signal) and INT_MAX + 1 becomes INT_MIN, a negative group number.
    platform::force_kill(static_cast<std::uint32_t>(INT_MAX) + 1);
    EXPECT_TRUE(process_alive(pid));

    platform::force_kill(pid);
    auto ended = wait_ended(**child);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->text(), "signal: 9");
}

}  // namespace
}  // namespace quelda::testing
