// The panic hook: clean_frame_path as a table, and fatal errors of a real child process on the main
// thread, on named and unnamed threads and through uncaught exceptions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "crash/panic_hook.hpp"
#include "test_support.hpp"

// The test's own environment is copied into the child's, with the data folder and reporting switch
// overridden.
extern char** environ;

namespace {

using namespace quelda::crash;
using namespace crash_test;
namespace fs = std::filesystem;
using nlohmann::json;

// Backslashes count as separators, and "." and empty parts are dropped. The result starts at the
// last part named exactly src, or is the last two parts when there is none. For example,
// "/home/ana/quelda/src-shell/src/main.rs" gives "src/main.rs", because src-shell is not src. A
// ".." after src stays, as in "src/../a.cpp". A path with no usable part, such as "/" or a bare
// "C:", gives "<unknown>".
TEST(CleanFramePath, KeepsTheProjectTreeFromTheLastSrcPart) {
    struct Case {
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\Users\\ana\\quelda\\src\\lib.rs", "src/lib.rs"},
        {"/home/ana/quelda/src-shell/src/main.rs", "src/main.rs"},
        {"C:\\Users\\ana\\.pkg\\registry\\src\\index\\some-pkg-1.2.0\\src\\lib.rs", "src/lib.rs"},
        {"/home/ana/quelda/src-shell/build.rs", "src-shell/build.rs"},
        {"a/b/c.rs", "b/c.rs"},
        {"c.rs", "c.rs"},
        {"/", "<unknown>"},
        {"", "<unknown>"},
        {"././/./", "<unknown>"},
        {"C:", "<unknown>"},
        {"x:/y/./z//src/../a.cpp", "src/../a.cpp"},
        {"../../lib/a.cpp", "lib/a.cpp"},
        {"/w/SRC/Src/a.cpp", "Src/a.cpp"},
        {"/w/sources/a.cpp", "sources/a.cpp"},
        {"/w/src/", "src"},
        {"/w/main/framework/src/fatal.cpp", "src/fatal.cpp"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_frame_path(c.file), c.expected) << c.file;
}

TEST(CleanFramePath, CutsTheResultToTwoHundredFiftySixCharacters) {
    std::string long_part;
    // Each é is two UTF-8 bytes. "src/" plus 300 of them is 304 characters, cut to 256: 4 ASCII
    // bytes plus 252 × 2 bytes, which is 508 bytes.
    for (int i = 0; i < 300; ++i) long_part += "é";
    auto cleaned = clean_frame_path("/home/src/" + long_part + ".cpp");
    EXPECT_EQ(cleaned, truncate_chars("src/" + long_part, 256));
    EXPECT_EQ(cleaned.size(), 4 + 252 * 2);
}

struct ChildResult {
    // Stays at -1 when the child cannot be started and the empty result is returned.
    int exit_code = -1;
    std::string output;  // standard output then standard error
    // The child's standard error, read from its own file; output holds only standard output.
    std::string err;
};

// Runs the fatal child with the given mode; crash reporting points at data_dir.
ChildResult run_child(const std::vector<std::string>& args, const fs::path& data_dir, bool reporting_on) {
    // A map lets the overrides below replace an inherited entry by name; entries without "=" are
    // dropped.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["QUELDA_DATA_DIR"] = data_dir.string();
    // Reporting on removes the switch entirely, because any value but exactly "0" still counts as
    // on (see the writer tests).
    if (reporting_on) {
        env.erase("QUELDA_CRASH_REPORTING_SURFACE");
    } else {
        env["QUELDA_CRASH_REPORTING_SURFACE"] = "0";
    }
    std::vector<std::string> env_entries;
    for (const auto& [name, value] : env) env_entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_text{CRASH_FATAL_CHILD};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    auto out_path = data_dir / "child.out";
    auto err_path = data_dir / "child.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both files are truncated on open, so a fixture that runs the child twice, as the
    // named-thread test does, reads only the latest run.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno; a failure gives the empty
    // ChildResult.
    int spawned = posix_spawn(&pid, CRASH_FATAL_CHILD, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start the child: " << spawned;
        return {};
    }

    // Waits for the child's end with a bound; a child that hangs is killed and fails the test.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd ready{.fd = pidfd, .events = POLLIN};
    // The pidfd becomes readable when the child exits. A failed pidfd_open or a poll that runs out
    // its 30 s bound both kill the child, and waitpid then reaps it.
    if (pidfd < 0 || poll(&ready, 1, 30'000) != 1) {
        ADD_FAILURE() << "the child did not end in time";
        kill(pid, SIGKILL);
    }
    if (pidfd >= 0) close(pidfd);
    int status = 0;
    waitpid(pid, &status, 0);

    ChildResult result;
    // A child ended by a signal is reported shell-style as 128 plus the signal, so SIGKILL (9)
    // gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = read_text(out_path);
    result.err = read_text(err_path);
    return result;
}

class FatalChild : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(reports_dir());
        // The empty .enabled marker file is what lets the writer produce a report at all.
        write_text(reports_dir() / ".enabled", "");
    }

    fs::path reports_dir() const { return data_dir_.path() / "crash-reports"; }

    // The one report the child left, parsed.
    json only_report() const {
        auto reports = report_files(reports_dir());
        EXPECT_EQ(reports.size(), 1u);
        // Returning early avoids indexing an empty list after the count check has already failed.
        if (reports.size() != 1) return json();
        auto text = read_text(reports[0]);
        // The fatal message printed on standard error must never reach the report file.
        EXPECT_EQ(text.find("the message the report must not hold"), std::string::npos);
        return json::parse(text);
    }

    // The location the child printed before its fatal error: {file, line}.
    static std::pair<std::string, int> printed_location(const std::string& output) {
        // For "location /w/fatal_child.cpp:42\n", the 9 skips "location ", and rfind takes the
        // last colon, so a colon inside the path stays in the file part; the result is
        // {"/w/fatal_child.cpp", 42}.
        auto start = output.find("location ");
        auto end = output.find('\n', start);
        auto location = output.substr(start + 9, end - start - 9);
        auto colon = location.rfind(':');
        return {location.substr(0, colon), std::stoi(location.substr(colon + 1))};
    }

    static void expect_panic_report(const json& report, const std::string& thread, const std::string& file,
                                    int line) {
        const auto& inner = report.at("report");
        EXPECT_EQ(report.at("attempts"), 0);
        EXPECT_EQ(inner.at("error_type"), "panic");
        EXPECT_EQ(inner.at("app_version"), "1.0.3");
        EXPECT_EQ(inner.at("context"), json({{"thread", thread}}));
        EXPECT_EQ(inner.at("frames"), json::array({{{"file", file}, {"function", "panic"}, {"line", line}}}));
        // created_at is rounded down to a whole minute, so it is always a multiple of 60.
        EXPECT_EQ(inner.at("created_at").get<std::uint64_t>() % 60, 0u);
    }

    TempDir data_dir_;
};

TEST_F(FatalChild, OnTheMainThreadTheReportSaysMainAndTheProcessEndsWith101) {
    auto child = run_child({"main"}, data_dir_.path(), true);
    EXPECT_EQ(child.exit_code, 101) << child.err;
    auto [file, line] = printed_location(child.output);
    EXPECT_NE(child.err.find(fmt::format("thread 'main' panicked at {}:{}:", file, line)), std::string::npos)
        << child.err;
    EXPECT_NE(child.err.find("the message the report must not hold\n"), std::string::npos);
    expect_panic_report(only_report(), "main", clean_frame_path(file), line);
    // This also checks that the cleaned frame path keeps the child's source file name and not some
    // other frame.
    EXPECT_TRUE(clean_frame_path(file).ends_with("fatal_child.cpp"));
}

// Only the faulting thread ends: the main thread waits for the hook, then for the unwind, and
// exits with 0. The 70-character name appears in full on standard error but only its first 64
// characters in the report.
TEST_F(FatalChild, OnANamedThreadOnlyThatThreadEndsAfterUnwinding) {
    const std::string long_name(70, 'w');
    struct Case {
        std::string name;
        std::string reported;
    };
    for (const auto& c : {Case{"backend-death-watcher", "backend-death-watcher"}, Case{long_name, long_name.substr(0, 64)}}) {
        // Reports from the previous case are removed, because only_report expects exactly one
        // file.
        for (const auto& report : report_files(reports_dir())) fs::remove(report);
        auto child = run_child({"named", c.name}, data_dir_.path(), true);
        EXPECT_EQ(child.exit_code, 0) << child.err;
        EXPECT_NE(child.output.find("hook done\nthread unwound\nprocess still running\n"), std::string::npos)
            << child.output;
        EXPECT_NE(child.err.find("thread '" + c.name + "' panicked at "), std::string::npos) << child.err;
        auto [file, line] = printed_location(child.output);
        expect_panic_report(only_report(), c.reported, clean_frame_path(file), line);
    }
}

TEST_F(FatalChild, OnAnUnnamedThreadTheReportSaysUnnamedAndTheThreadCanBeJoined) {
    auto child = run_child({"unnamed"}, data_dir_.path(), true);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    // "joined" comes before "hook done" because join() returns once the thread has ended, and
    // wait_and_report runs only after that.
    EXPECT_NE(child.output.find("joined\nhook done\nthread unwound\n"), std::string::npos) << child.output;
    EXPECT_NE(child.err.find("thread '<unnamed>' panicked at "), std::string::npos) << child.err;
    auto [file, line] = printed_location(child.output);
    // Standard error writes "<unnamed>" in angle brackets while the report context holds plain
    // "unnamed".
    expect_panic_report(only_report(), "unnamed", clean_frame_path(file), line);
}

TEST_F(FatalChild, AnExceptionEscapingAThreadBodyIsThatThreadsFatalError) {
    auto child = run_child({"uncaught-thread"}, data_dir_.path(), true);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_NE(child.output.find("thread unwound\nprocess still running\n"), std::string::npos) << child.output;
    EXPECT_NE(child.err.find("thread 'pump' panicked at "), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("pump broke\n"), std::string::npos) << child.err;
    auto report = only_report();
    EXPECT_EQ(report["report"]["context"], json({{"thread", "pump"}}));
    // No location is printed in this mode; the frame is the framework's own fatal source, cleaned
    // to src/fatal.cpp.
    EXPECT_EQ(report["report"]["frames"][0]["file"], "src/fatal.cpp");
}

// The thread is not unwound but parked in pause(); the child checks for that before waiting for
// the hook, and passes no unwound future.
TEST_F(FatalChild, TerminateOnAThreadStopsOnlyThatThread) {
    auto child = run_child({"terminate-thread"}, data_dir_.path(), true);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_NE(child.output.find("thread parked\nhook done\nprocess still running\n"), std::string::npos)
        << child.output;
    EXPECT_NE(child.err.find("escaped a noexcept function\n"), std::string::npos) << child.err;
    EXPECT_EQ(only_report()["report"]["context"], json({{"thread", "unnamed"}}));
}

TEST_F(FatalChild, AnUncaughtExceptionOnTheMainThreadEndsTheProcessWith101) {
    auto child = run_child({"uncaught-main"}, data_dir_.path(), true);
    // An exception nobody catches on the main thread ends the process with the same 101 as a
    // direct fatal error there.
    EXPECT_EQ(child.exit_code, 101) << child.err;
    EXPECT_NE(child.err.find("thread 'main' panicked at "), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("nobody catches this\n"), std::string::npos) << child.err;
    EXPECT_EQ(only_report()["report"]["context"], json({{"thread", "main"}}));
}

TEST_F(FatalChild, WithReportingOffNoFileIsWrittenAndTheMessageIsStillPrinted) {
    auto child = run_child({"main"}, data_dir_.path(), false);
    EXPECT_EQ(child.exit_code, 101);
    EXPECT_NE(child.err.find("the message the report must not hold\n"), std::string::npos) << child.err;
    // With reporting off, the marker still exists but no report file is written.
    EXPECT_TRUE(report_files(reports_dir()).empty());
}

TEST(AppVersionCell, IsWrittenOnce) {
    set_app_version("1.0.3");
    // Only the first value sticks; a second call leaves "1.0.3" in place.
    set_app_version("9.9.9");
    EXPECT_EQ(app_version(), "1.0.3");
}

}  // namespace
