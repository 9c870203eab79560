#include "host_log.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sets or unsets one environment variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class HostLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("host-log-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        fs::remove_all(root_);
    }
    fs::path root_;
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
    for (const auto& c : cases) {
        EnvGuard home("HOME", c.home);
        EnvGuard profile("USERPROFILE", c.profile);
        EXPECT_EQ(quelda::home_dir(), fs::path(c.expected)) << c.label;
    }
    EnvGuard home("HOME", "/h/home");
    EXPECT_EQ(quelda::backend_pid_path(), fs::path("/h/home/.quelda/backend.pid"));
    EXPECT_EQ(quelda::logs_dir(), fs::path("/h/home/.quelda/logs"));
}

TEST_F(HostLogTest, LinesGoToTheLogsFolderOfTheCurrentHome) {
    {
        EnvGuard home("HOME", std::nullopt);
        EnvGuard profile("USERPROFILE", (root_ / "profile").string());
        quelda::host_log("from profile");
    }
    EXPECT_EQ(read_file(root_ / "profile/.quelda/logs/host.log"), "from profile\n");

    EnvGuard home("HOME", std::nullopt);
    EnvGuard profile("USERPROFILE", std::nullopt);
    quelda::append_log_line("sidecar-stdout.log", "first\nsecond");
    quelda::append_log_line("sidecar-stdout.log", "");
    EXPECT_EQ(read_file(root_ / ".quelda/logs/sidecar-stdout.log"), "first\nsecond\n\n");
}

TEST_F(HostLogTest, RotatesOnlyAFileLargerThanTwoMebibytes) {
    EnvGuard home("HOME", root_.string());
    const auto log = root_ / ".quelda/logs/host.log";
    const auto older = root_ / ".quelda/logs/host.log.1";
    fs::create_directories(log.parent_path());

    std::ofstream(log, std::ios::binary) << std::string(2'097'152, 'a');
    quelda::append_log_line("host.log", "at limit");
    EXPECT_FALSE(fs::exists(older));
    EXPECT_EQ(fs::file_size(log), 2'097'152u + 9u);

    std::ofstream(older, std::ios::binary) << "oldest";
    quelda::append_log_line("host.log", "after limit");
    EXPECT_EQ(read_file(log), "after limit\n");
    EXPECT_EQ(fs::file_size(older), 2'097'152u + 9u);
}

TEST_F(HostLogTest, AFileNamedLogsSwallowsEverything) {
    EnvGuard home("HOME", root_.string());
    fs::create_directories(root_ / ".quelda");
    std::ofstream(root_ / ".quelda/logs") << "not a folder";
    quelda::host_log("dropped");
    EXPECT_EQ(read_file(root_ / ".quelda/logs"), "not a folder");
}

TEST_F(HostLogTest, NoticeAndHostLogPrintWithTheHostTag) {
    EnvGuard home("HOME", root_.string());
    ::testing::internal::CaptureStderr();
    quelda::notice("only on stderr");
    quelda::host_log("also in file");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[host] only on stderr\n[host] also in file\n");
    EXPECT_EQ(read_file(root_ / ".quelda/logs/host.log"), "also in file\n");
}

}  // namespace
