/*
 * Tests the host logging helpers: how the home folder is chosen from HOME and USERPROFILE, where
 * the PID file and log files go under it, how appended lines end, when a log is rotated, and what
 * reaches standard error. Each test runs with the working folder moved into a fresh temporary
 * folder, which TearDown undoes.
 */
#include "host_log.hpp"

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/test_system.hpp"

namespace {

namespace fs = std::filesystem;
using quelda::testing::read_text;
using quelda::testing::ScopedEnv;
using quelda::testing::TempDir;

class HostLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old working folder is saved so TearDown can restore it; while a test runs, the
        // fallback home "." resolves inside the temporary folder.
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override { fs::current_path(old_cwd_); }

    TempDir dir_{"host-log"};
    // Declared after dir_, so it is initialised from the temporary folder that already exists.
    const fs::path root_ = dir_.path();
    fs::path old_cwd_;
};

struct HomeCase {
    const char* label;
    std::optional<std::string> home;
    std::optional<std::string> profile;
    std::string expected;
};

TEST_F(HostLogTest, HomeFolderRule) {
    const HomeCase cases[] = {
        {"HOME wins", "/h/home", "/h/profile", "/h/home"},
        {"USERPROFILE when HOME unset", std::nullopt, "/h/profile", "/h/profile"},
        {"working folder when neither", std::nullopt, std::nullopt, "."},
        {"empty HOME used unchanged", "", "/h/profile", ""},
        {"HOME not UTF-8 is skipped", "/h/\xff", "/h/profile", "/h/profile"},
    };
    // Both variables are set or unset for each case and restored when the two ScopedEnv objects
    // leave scope at the end of the iteration.
    for (const auto& c : cases) {
        ScopedEnv home("HOME", c.home);
        ScopedEnv profile("USERPROFILE", c.profile);
        EXPECT_EQ(quelda::home_dir(), fs::path(c.expected)) << c.label;
    }
    ScopedEnv home("HOME", "/h/home");
    EXPECT_EQ(quelda::backend_pid_path(), fs::path("/h/home/.quelda/backend.pid"));
    EXPECT_EQ(quelda::logs_dir(), fs::path("/h/home/.quelda/logs"));
}

TEST_F(HostLogTest, LinesGoToTheLogsFolderOfTheCurrentHome) {
    {
        ScopedEnv home("HOME", std::nullopt);
        ScopedEnv profile("USERPROFILE", (root_ / "profile").string());
        // The home is read at the time of each call, so this line goes under the profile folder,
        // and after both variables are unset the later lines fall back to the working folder.
        quelda::host_log("from profile");
    }
    EXPECT_EQ(read_text(root_ / "profile/.quelda/logs/host.log"), "from profile\n");

    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv profile("USERPROFILE", std::nullopt);
    // The message is written as given with one newline added, so "first\nsecond" and then an empty
    // message give "first\nsecond\n\n".
    quelda::append_log_line("sidecar-stdout.log", "first\nsecond");
    quelda::append_log_line("sidecar-stdout.log", "");
    EXPECT_EQ(read_text(root_ / ".quelda/logs/sidecar-stdout.log"), "first\nsecond\n\n");
}

TEST_F(HostLogTest, RotatesOnlyAFileLargerThanTwoMebibytes) {
    ScopedEnv home("HOME", root_.string());
    const auto log = root_ / ".quelda/logs/host.log";
    const auto older = root_ / ".quelda/logs/host.log.1";
    fs::create_directories(log.parent_path());

    // Exactly 2,097,152 bytes (2 MiB) is not over the limit, so the append leaves the file in
    // place and it grows by the 9 bytes of "at limit\n".
    std::ofstream(log, std::ios::binary) << std::string(2'097'152, 'a');
    quelda::append_log_line("host.log", "at limit");
    EXPECT_FALSE(fs::exists(older));
    EXPECT_EQ(fs::file_size(log), 2'097'152u + 9u);

    std::ofstream(older, std::ios::binary) << "oldest";
    // Now the file is over the limit, so this append first moves it to host.log.1, replacing
    // "oldest" as the size check shows, and then writes to a fresh host.log.
    quelda::append_log_line("host.log", "after limit");
    EXPECT_EQ(read_text(log), "after limit\n");
    EXPECT_EQ(fs::file_size(older), 2'097'152u + 9u);
}

TEST_F(HostLogTest, AFileNamedLogsSwallowsEverything) {
    ScopedEnv home("HOME", root_.string());
    fs::create_directories(root_ / ".quelda");
    std::ofstream(root_ / ".quelda/logs") << "not a folder";
    // With a plain file where the logs folder should be, the line is dropped without an error and
    // that file is left unchanged.
    quelda::host_log("dropped");
    EXPECT_EQ(read_text(root_ / ".quelda/logs"), "not a folder");
}

TEST_F(HostLogTest, NoticeAndHostLogPrintWithTheHostTag) {
    ScopedEnv home("HOME", root_.string());
    ::testing::internal::CaptureStderr();
    // notice prints only to standard error; host_log prints the same tagged line and also writes
    // the untagged text to host.log.
    quelda::notice("only on stderr");
    quelda::host_log("also in file");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[host] only on stderr\n[host] also in file\n");
    EXPECT_EQ(read_text(root_ / ".quelda/logs/host.log"), "also in file\n");
}

}  // namespace
