// The supervisor in the real shell, in a real window (under the display the test run provides),
// with the fixture backend installed beside a copy of the shell.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/shell_harness.hpp"
#include "window_close.hpp"

namespace quelda::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A copy of the shell with the fixture backend beside it, behaving as the config says.
struct Installed {
    // The config is written beside the installed program as <program>.json, which sets how the
    // fixture behaves once started.
    explicit Installed(const json& config) {
        install.install_backend(FIXTURE_BACKEND);
        write_text(program().string() + ".json", config.dump());
    }
    fs::path program() const { return install.backend_dir() / "quelda-backend"; }
    // Waits up to bound for the record file and parses it; when the file never appears the result
    // is JSON null, so callers check for null before indexing it.
    json record(std::chrono::milliseconds bound = 120s) const {
        auto file = program().string() + ".record.json";
        if (!wait_until([&] { return fs::exists(file); }, bound)) return nullptr;
        return json::parse(read_text(file));
    }
    pid_t backend_pid() const {
        auto found = record();
        // 0 is returned when no record appeared in time.
        return found.is_null() ? 0 : found["pid"].get<pid_t>();
    }
    // The worker the fixture forked ("worker": true).
    pid_t worker_pid(std::chrono::milliseconds bound = 120s) const {
        auto file = program().string() + ".worker";
        // 0 is returned when the worker file did not appear within the bound.
        if (!wait_until([&] { return fs::exists(file); }, bound)) return 0;
        return std::stoi(read_text(file));
    }
    // A time the fixture noted ("answered", "exiting"), in microseconds since 1970.
    std::int64_t noted(const char* what) const { return std::stoll(read_text(program().string() + "." + what)); }

    AppInstall install;
};

std::int64_t now_micros() {
    // system_clock rather than steady_clock, so the value can be compared with the times the
    // fixture notes in another process.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The port the shell told its backend to listen on.
std::string backend_port(const Installed& installed) { return installed.record()["args"][4].get<std::string>(); }

// After an orderly exit: the shell ended by itself, its backend is gone and so is the PID file.
void expect_orderly_exit(ShellProcess& shell, pid_t backend) {
    // The wait is bounded, so a shell that never exits fails the test instead of hanging it.
    auto status = shell.wait_exit(120s);
    ASSERT_TRUE(status) << shell.stderr_text();
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_FALSE(process_alive(backend));
    EXPECT_FALSE(fs::exists(shell.data_dir() / "backend.pid"));
    auto printed = shell.stderr_text();
    // Both messages must be adjacent and in this order: the kill is reported before the reap.
    EXPECT_NE(printed.find("[host] Killing backend process...\n[host] Backend process killed and reaped\n"),
              std::string::npos)
        << printed;
}

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions(); }

TEST(ShellSupervisor, ReadyBackendThenSigtermLeavesNothingBehind) {
    ShellHome home;
    TempDir output("output");
    write_text(output.path() / "err.txt", "loading model\n");
    Installed installed(json{{"ready_delay_ms", 300}, {"stderr_path", (output.path() / "err.txt").string()}});
    // The usual umask, which leaves what is made readable by everyone unless asked otherwise.
    auto umask_before = ::umask(022);
    // The shell is started while the umask of 022 is in force and inherits it; the old umask is
    // put back right after.
    ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});
    ::umask(umask_before);

    ASSERT_TRUE(shell.wait_for_host_log("Backend ready on port", 120s)) << shell.stderr_text();
    auto logs = shell.data_dir() / "logs";
    ASSERT_TRUE(wait_until([&] { return fs::exists(logs / "sidecar-stderr.log"); }, 120s));
    // Despite that umask, the data and logs folders must be owner-only (0700) and the log files
    // owner read and write only.
    for (const auto& folder : {shell.data_dir(), logs}) EXPECT_EQ(mode_of(folder), fs::perms::owner_all) << folder;
    for (const auto& file : {logs / "host.log", logs / "sidecar-stderr.log"}) {
        EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write) << file;
    }
    auto backend = installed.backend_pid();
    auto port = backend_port(installed);
    EXPECT_EQ(read_text(shell.data_dir() / "backend.pid"), std::to_string(backend));
    EXPECT_TRUE(process_alive(backend));
    EXPECT_NE(shell.host_log().find(fmt::format("Spawning backend: {}\n", installed.program().string())),
              std::string::npos);
    EXPECT_NE(shell.host_log().find(fmt::format("Backend spawned (pid {}), waiting for readiness on port {}\n",
                                                backend, port)),
              std::string::npos);
    auto record = installed.record();
    // The token passed to the backend in its environment is 36 characters long and must never
    // appear in the host log.
    EXPECT_EQ(record["env"]["QUELDA_API_TOKEN"].get<std::string>().size(), 36u);
    EXPECT_EQ(shell.host_log().find(record["env"]["QUELDA_API_TOKEN"].get<std::string>()), std::string::npos);
    // The frontend origin is a localhost URL with a numeric port.
    EXPECT_TRUE(std::regex_match(record["env"]["QUELDA_FRONTEND_ORIGIN"].get<std::string>(),
                                 std::regex("http://localhost:[0-9]+")));

    // An orderly exit on SIGTERM kills and reaps the backend and removes the PID file.
    shell.signal(SIGTERM);
    expect_orderly_exit(shell, backend);
}

TEST(ShellSupervisor, ClosingTheWindowStopsTheBackend) {
    ShellHome home;
    Installed installed(json::object());
    ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});
    ASSERT_TRUE(shell.wait_for_host_log("Backend ready on port", 120s)) << shell.stderr_text();
    auto backend = installed.backend_pid();

    // Closing the shell's window must lead to the same orderly exit as SIGTERM.
    ASSERT_TRUE(close_window_of(shell.pid(), 120s)) << shell.stderr_text();
    expect_orderly_exit(shell, backend);
}

TEST(ShellSupervisor, AShellKilledOutrightTakesItsBackendAlong) {
    ShellHome home;
    Installed installed(json::object());
    ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});
    ASSERT_TRUE(shell.wait_for_host_log("Backend ready on port", 120s)) << shell.stderr_text();
    auto backend = installed.backend_pid();

    // SIGKILL gives the shell no chance to clean up, so only the backend's end is checked; it must
    // still end once its shell is gone.
    shell.signal(SIGKILL);
    ASSERT_TRUE(shell.wait_exit());
    EXPECT_TRUE(wait_until([&] { return !process_alive(backend); }, 120s));
    // Nothing could delete it; the next start's stale check deals with it.
    EXPECT_EQ(read_text(shell.data_dir() / "backend.pid"), std::to_string(backend));
}

// A backend that serves from a forked worker: the worker goes with it, however the shell ends.
TEST(ShellSupervisor, TheBackendsWorkerEndsWithTheShell) {
    // Each ending gets its own home and install, so one run leaves nothing for the next.
    for (int ending : {SIGTERM, SIGKILL}) {
        ShellHome home;
        Installed installed(json{{"worker", true}});
        ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});
        ASSERT_TRUE(shell.wait_for_host_log("Backend ready on port", 120s)) << shell.stderr_text();
        auto backend = installed.backend_pid();
        // worker_pid waits for the worker file, so the worker is already running before the shell
        // is signalled.
        auto worker = installed.worker_pid();
        ASSERT_NE(worker, 0);
        EXPECT_TRUE(process_alive(worker));

        shell.signal(ending);
        ASSERT_TRUE(shell.wait_exit(120s)) << ending;
        // The worker and the guard that watched the shell for the group included.
        EXPECT_TRUE(wait_until([&] { return processes_in_group(backend).empty(); }, 120s)) << "signal " << ending;
        EXPECT_FALSE(process_alive(worker));
    }
}

// The launcher ends at once and leaves its worker answering on the port: that answer is not the
// supervised backend's, the start has failed, and the worker goes when the end is noticed.
TEST(ShellSupervisor, ReadinessAfterTheBackendsEndIsNoReadiness) {
    ShellHome home;
    // The launcher exits at once while its worker answers readiness only after 300 ms, so any
    // ready answer comes after the supervised process has ended.
    Installed installed(json{{"worker", true}, {"leader_exit_after_ms", 0}, {"ready_delay_ms", 300}});
    ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});

    ASSERT_TRUE(shell.wait_for_host_log("Backend ended before it became ready — the start failed\n", 120s))
        << shell.stderr_text();
    // The end is reported as an unexpected exit with code 0, and neither the ready message nor the
    // readiness timeout message may appear.
    EXPECT_NE(shell.host_log().find("Backend exited unexpectedly (exit code: 0)"), std::string::npos);
    EXPECT_EQ(shell.host_log().find("Backend ready"), std::string::npos) << shell.host_log();
    EXPECT_EQ(shell.host_log().find("Backend failed to become ready"), std::string::npos) << shell.host_log();
    auto worker = installed.worker_pid();
    // The worker left answering on the port must be ended once the shell notices the launcher's
    // end.
    EXPECT_TRUE(wait_until([&] { return !process_alive(worker); }, 120s));
    shell.signal(SIGTERM);
    ASSERT_TRUE(shell.wait_exit(120s));
}

// A file name with a Latin-1 byte in a log line: the copying stops, the backend lives on.
TEST(ShellSupervisor, ALineThatIsNotUtf8DoesNotEndTheBackend) {
    ShellHome home;
    TempDir output("output");
    // The stdout file holds one line whose file name contains a byte that is not valid UTF-8.
    write_text(output.path() / "out.txt", "opened caf\xe9.txt\n");
    Installed installed(json{{"stdout_path", (output.path() / "out.txt").string()},
                             {"chatter_count", 40}, {"chatter_ms", 5}});
    ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});

    ASSERT_TRUE(shell.wait_for_host_log("Backend ready on port", 120s)) << shell.stderr_text();
    auto logs = shell.data_dir() / "logs";
    // Reaching "wrote 40" in the stderr log shows the backend kept running and its stderr copy
    // kept working after the stdout copy stopped.
    EXPECT_TRUE(wait_until([&] { return read_text(logs / "sidecar-stderr.log").contains("wrote 40\n"); }, 120s))
        << read_text(logs / "sidecar-stderr.log");
    EXPECT_TRUE(process_alive(installed.backend_pid()));
    // The invalid line was the first, so nothing at all reached the stdout log.
    EXPECT_EQ(read_text(logs / "sidecar-stdout.log"), "");
    shell.signal(SIGTERM);
    expect_orderly_exit(shell, installed.backend_pid());
    // A stopped pump must not be taken for the backend's death.
    EXPECT_EQ(shell.host_log().find("Backend exited unexpectedly"), std::string::npos);
}

TEST(ShellSupervisor, ANeverReadyBackendIsReportedWithTheFixedBudget) {
    ShellHome home;
    Installed installed(json{{"listen", "none"}});
    auto environment = home.environment();
    // Fewer attempts keep the test short, while the reported budget stays 180 s.
    environment["QUELDA_TEST_READINESS_ATTEMPTS"] = "4";
    ShellProcess shell({installed.install.executable(), home.home(), environment, {}});

    ASSERT_TRUE(shell.wait_for_host_log("Backend failed to become ready", 120s)) << shell.stderr_text();
    EXPECT_NE(shell.host_log().find(fmt::format(
                  "Backend failed to become ready within 180s on port {} — see sidecar-stderr.log\n",
                  backend_port(installed))),
              std::string::npos);
    shell.signal(SIGTERM);
    expect_orderly_exit(shell, installed.backend_pid());
}

TEST(ShellSupervisor, ADeathIsReportedWithinTwoSecondsWithACrashReport) {
    ShellHome home;
    write_text(home.home() / ".quelda/crash-reports/.enabled", "");
    Installed installed(json{{"exit_after_ms", 1000}, {"exit_code", 3}});
    ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});

    const std::string line = "Backend exited unexpectedly (exit code: 3) — see sidecar-stderr.log\n";
    ASSERT_TRUE(shell.wait_for_host_log(line, 120s)) << shell.stderr_text();
    // One look every 2 s; what a busy machine adds to that is allowed for, a rarer look is not.
    auto noticed = now_micros();
    // The bound of 4,000,000 µs is two look intervals, counted from the time the fixture noted as
    // it was exiting.
    EXPECT_LE(noticed - installed.noted("exiting"), 4'000'000);

    // The report is written after the line, and appears whole under its name.
    std::vector<json> reports;
    // Collects every .json file in the reports folder; other files, such as the .enabled marker,
    // are skipped.
    auto read_reports = [&] {
        reports.clear();
        for (const auto& entry : fs::directory_iterator(home.home() / ".quelda/crash-reports")) {
            if (entry.path().extension() == ".json") reports.push_back(json::parse(read_text(entry.path())));
        }
        return !reports.empty();
    };
    ASSERT_TRUE(wait_until(read_reports, 120s));
    // Waiting until a report can be read and then requiring exactly one shows a single death
    // yields a single report.
    ASSERT_EQ(reports.size(), 1u);
    for (const auto& entry : fs::directory_iterator(home.home() / ".quelda/crash-reports")) {
        if (entry.path().extension() == ".json") {
            // Each report file must be readable and writable only by its owner.
            EXPECT_EQ(entry.status().permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    const auto& report = reports[0]["report"];
    EXPECT_EQ(report["error_type"], "sidecar_died");
    EXPECT_EQ(report["context"]["exit_code"], 3);
    // An exit with a code has no signal, so the signal field is JSON null.
    EXPECT_EQ(report["context"]["signal"], nullptr);
    // The first look comes 2 s after the start, so the death a second in counts 2 whole seconds
    // (more only when a busy machine held the start or the looks back).
    EXPECT_GE(report["context"]["uptime_secs"].get<int>(), 2);
    EXPECT_LE(report["context"]["uptime_secs"].get<int>(), 10);

    shell.signal(SIGTERM);
    auto status = shell.wait_exit(120s);
    ASSERT_TRUE(status);
    EXPECT_FALSE(fs::exists(shell.data_dir() / "backend.pid"));
    // The backend had already ended, so shutdown has nothing to kill, yet the PID file is still
    // removed.
    EXPECT_EQ(shell.stderr_text().find("Killing backend process"), std::string::npos);
}

TEST(ShellSupervisor, AStalePidOfAForeignProcessIsLeftAlone) {
    ShellHome home;
    // The child execs sleep, giving a live process whose PID is not a backend; _exit(127) ends the
    // child if the exec fails.
    pid_t foreign = ::fork();
    if (foreign == 0) {
        ::execl("/bin/sleep", "sleep", "120", nullptr);
        ::_exit(127);
    }
    // The PID is written with a trailing newline, which must still be read as that PID.
    write_text(home.home() / ".quelda/backend.pid", std::to_string(foreign) + "\n");
    Installed installed(json::object());
    ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});

    ASSERT_TRUE(shell.wait_for_host_log("Backend ready on port", 120s)) << shell.stderr_text();
    EXPECT_NE(shell.stderr_text().find(fmt::format("[host] Stale PID {} is not a quelda backend — not killing\n", foreign)),
              std::string::npos);
    EXPECT_TRUE(process_alive(foreign));
    // The stale entry is replaced by the new backend's PID.
    EXPECT_EQ(read_text(shell.data_dir() / "backend.pid"), std::to_string(installed.backend_pid()));

    shell.signal(SIGTERM);
    expect_orderly_exit(shell, installed.backend_pid());
    // It outlives the whole shell run; the test then kills and reaps it, being its parent.
    EXPECT_TRUE(process_alive(foreign));
    ::kill(foreign, SIGKILL);
    ::waitpid(foreign, nullptr, 0);
}

TEST(ShellSupervisor, AStaleLeftoverBackendIsKilled) {
    ShellHome home;
    TempDir old_install("old");
    // A separate copy with its own config, so its record and worker files stay apart from the new
    // install's.
    fs::copy_file(FIXTURE_BACKEND, old_install.path() / "quelda-backend");
    write_text(old_install.path() / "quelda-backend.json", json{{"listen", "none"}, {"worker", true}}.dump());
    // As an earlier shell left it: leading a group of its own, with a worker in it.
    pid_t leftover = ::fork();
    if (leftover == 0) {
        ::setpgid(0, 0);
        auto program = (old_install.path() / "quelda-backend").string();
        ::execl(program.c_str(), program.c_str(), nullptr);
        ::_exit(127);
    }
    // The comm name becomes the program's name only once the exec has happened, so the PID file is
    // not written while the child is still a plain fork.
    ASSERT_TRUE(wait_until([&] { return read_text(fmt::format("/proc/{}/comm", leftover)) == "quelda-backend\n"; }, 120s));
    auto worker_file = (old_install.path() / "quelda-backend.worker").string();
    ASSERT_TRUE(wait_until([&] { return fs::exists(worker_file); }, 120s));
    pid_t worker = std::stoi(read_text(worker_file));
    // No trailing newline this time.
    write_text(home.home() / ".quelda/backend.pid", std::to_string(leftover));
    Installed installed(json::object());
    ShellProcess shell({installed.install.executable(), home.home(), home.environment(), {}});

    ASSERT_TRUE(shell.wait_for_host_log("Backend ready on port", 120s)) << shell.stderr_text();
    EXPECT_NE(shell.stderr_text().find(fmt::format("[host] Killing stale backend PID {}\n", leftover)), std::string::npos);
    int status = 0;
    // The test is the leftover's parent, so it can reap it here and see it ended by SIGKILL.
    ASSERT_EQ(::waitpid(leftover, &status, 0), leftover);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The worker in the leftover's group must end too.
    EXPECT_TRUE(wait_until([&] { return !process_alive(worker); }, 120s));

    shell.signal(SIGTERM);
    expect_orderly_exit(shell, installed.backend_pid());
}

TEST(ShellSupervisor, AMissingProgramIsReportedWithTheFolderListing) {
    ShellHome home;
    AppInstall install;
    // The backend folder exists but holds only README, which the error lists as its contents.
    write_text(install.backend_dir() / "README", "");
    ShellProcess shell({install.executable(), home.home(), home.environment(), {}});

    const auto program = (install.backend_dir() / "quelda-backend").string();
    ASSERT_TRUE(shell.wait_for_host_log("Failed to spawn backend", 120s)) << shell.stderr_text();
    // Three lines in this order: the missing binary, the folder listing, then the spawn error with
    // its OS error.
    EXPECT_NE(shell.host_log().find(fmt::format("ERROR: backend binary not found at {}\nContents of {}: [\"README\"]\n"
                                                "Failed to spawn backend {}: No such file or directory (os error 2)\n",
                                                program, install.backend_dir().string(), program)),
              std::string::npos)
        << shell.host_log();
    // A failed spawn still leaves the window navigated to the frontend.
    EXPECT_TRUE(shell.wait_for_stderr("[host] Navigated window to http://localhost:"));
    EXPECT_FALSE(fs::exists(shell.data_dir() / "backend.pid"));

    shell.signal(SIGTERM);
    ASSERT_TRUE(shell.wait_exit(120s));
    // With no backend spawned, shutdown reports no kill.
    EXPECT_EQ(shell.stderr_text().find("Killing backend process"), std::string::npos);
}

}  // namespace
}  // namespace quelda::testing
