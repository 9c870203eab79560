// The platform commands in the real shell, judged by its own tables: what the front end calls
// passes, what it must not call is refused, the shell's events reach the page, and a restart stops
// the backend and starts the program afresh as the single instance. Also measures one judged round
// trip from the page.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include "support/page_driver.hpp"
#include "support/shell_harness.hpp"

namespace quelda::testing {
namespace {

std::string js_text(std::string_view text) { return json(text).dump(); }

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class PlatformShellTest : public ::testing::Test {
protected:
    void SetUp() override { start_shell({}); }

    void start_shell(std::map<std::string, std::string> environment) {
        install_.install_backend(QUELDA_STANDIN_BACKEND);
        environment.merge(home_.environment());
        environment.merge(target_.environment());
        shell_.emplace(ShellProcess::Options{install_.executable(), home_.home(), environment, target_.arguments()});
        auto attached = PageDriver::attach(target_);
        ASSERT_TRUE(attached) << attached.error() << "\n" << shell_->stderr_text();
        page_ = std::move(*attached);
        ASSERT_TRUE(shell_->wait_for_lasting_page(120s)) << shell_->host_log();
    }

    void TearDown() override {
        page_.reset();
        if (!shell_ || !shell_->running()) return;
        shell_->signal(SIGTERM);
        EXPECT_TRUE(shell_->wait_exit(120s)) << "the shell did not end on SIGTERM";
    }

    std::expected<json, std::string> invoke(std::string_view command, const json& args = json::object()) {
        return page_->eval(fmt::format("window.__QUELDA__.invoke({}, {})", js_text(command), args.dump()));
    }

    pid_t backend_pid() {
        auto file = shell_->data_dir() / "backend.pid";
        EXPECT_TRUE(wait_until([&] { return !read_text(file).empty(); }, 120s)) << "no PID file";
        return std::stoi(read_text(file));
    }

    AppInstall install_;
    ShellHome home_;
    AutomationTarget target_ = AutomationTarget::make();
    std::optional<ShellProcess> shell_;
    std::unique_ptr<PageDriver> page_;
};

TEST_F(PlatformShellTest, WhatTheFrontEndCallsPassesAndTheRestIsRefused) {
    EXPECT_TRUE(yields(invoke("plugin:app|version"), json("1.0.3")));
    auto home = home_.home().string();
    EXPECT_TRUE(yields(invoke("plugin:path|resolve_directory", {{"directory", "home"}}), json(home)));
    EXPECT_TRUE(yields(invoke("plugin:path|join", {{"paths", {home, ".quelda", "logs"}}}), json(home + "/.quelda/logs")));

    for (const char* command : {"plugin:fs|write_file", "plugin:process|exit", "plugin:updater|check"}) {
        auto refused = invoke(command, {{"path", home + "/x"}});
        ASSERT_FALSE(refused) << command;
        EXPECT_EQ(refused.error(), fmt::format("Command {} not allowed by ACL", command));
    }
    auto unread = invoke("plugin:fs|read_file", {{"path", home + "/.quelda/logs/host.log"}});
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error(), "forbidden path: " + home + "/.quelda/logs/host.log");
    auto outside = invoke("plugin:opener|open_path", {{"path", home}});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "Not allowed to open path " + home);
    auto file_url = invoke("plugin:opener|open_url", {{"url", "file:///etc/passwd"}});
    ASSERT_FALSE(file_url);
    EXPECT_EQ(file_url.error(), "Not allowed to open url file:///etc/passwd");
}

TEST_F(PlatformShellTest, TheShellsBackendDiedEventReachesTheListener) {
    pid_t backend = backend_pid();
    ASSERT_TRUE(succeeded(page_->eval(R"(new Promise((registered) => {
        window.diedHeard = new Promise((heard) => {
            window.__QUELDA__.listen("backend-died", heard).then(() => registered(true));
        });
    }))")));
    ASSERT_EQ(::kill(backend, SIGKILL), 0);
    auto event = page_->eval("window.diedHeard");
    ASSERT_TRUE(event) << event.error();
    EXPECT_EQ((*event)["event"], "backend-died");
    EXPECT_TRUE((*event)["payload"].is_null());
}

TEST_F(PlatformShellTest, RestartStopsTheBackendAndStartsAfreshAsTheSingleInstance) {
    pid_t first_backend = backend_pid();
    // The call goes out after the script's own answer, which the process might not live to send.
    ASSERT_TRUE(succeeded(page_->eval(
        "setTimeout(() => window.__QUELDA__.invoke('plugin:process|restart'), 0), true")));
    page_.reset();

    ASSERT_TRUE(wait_until([&] { return processes_in_group(first_backend).empty(); }, 120s))
        << "the old backend's group lives on";
    ASSERT_TRUE(wait_until([&] { return count_of(shell_->stderr_text(), "Serving frontend on") == 2; }, 120s))
        << shell_->stderr_text();
    // The same process, started afresh: it runs a backend of its own again.
    ASSERT_TRUE(wait_until(
        [&] {
            auto text = read_text(shell_->data_dir() / "backend.pid");
            return !text.empty() && std::stoi(text) != first_backend && process_alive(std::stoi(text));
        },
        120s))
        << shell_->host_log();
    EXPECT_TRUE(shell_->running());
    EXPECT_NE(shell_->stderr_text().find("Exit requested — killing backend"), std::string::npos)
        << shell_->stderr_text();

    // It holds the single-instance claim: a second launch hands over to it and ends with 0.
    ShellProcess second(ShellProcess::Options{install_.executable(), home_.home(), home_.environment(), {}});
    auto status = second.wait_exit(120s);
    ASSERT_TRUE(status) << second.stderr_text();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(shell_->running());
}

// The desktop's handlers for mail links and folders are a script that notes the file mask it runs
// with and what it was given (a folder as its path). The shell keeps its own files private (mask 077); a program it opens
// for the person runs with the mask the person started the shell with.
class OpenedProgramTest : public PlatformShellTest {
protected:
    void SetUp() override {
        auto data = home_.home() / ".local/share";
        auto config = home_.home() / ".config";
        write_text(reporter(), "#!/bin/sh\n{ umask; echo \"$1\"; } > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
        std::filesystem::permissions(reporter(), std::filesystem::perms::owner_all);
        write_text(data / "applications/quelda-test-reporter.desktop",
                   fmt::format("[Desktop Entry]\nType=Application\nName=Reporter\nExec={} %u\n"
                               "MimeType=x-scheme-handler/mailto;inode/directory;\n",
                               reporter().string()));
        write_text(config / "mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/mailto=quelda-test-reporter.desktop\n"
                   "inode/directory=quelda-test-reporter.desktop\n");
        // A mask unlike both the shell's own and the usual one.
        auto mask_before = ::umask(027);
        start_shell({{"XDG_DATA_HOME", data.string()}, {"XDG_CONFIG_HOME", config.string()}});
        ::umask(mask_before);
    }

    std::filesystem::path reporter() const { return home_.home() / "reporter"; }
};

TEST_F(OpenedProgramTest, GetsThePersonsFileMask) {
    const auto data_folder = (home_.home() / ".quelda").string();
    struct Case {
        std::string command;
        json args;
        std::string given;
    };
    const Case cases[] = {
        {"plugin:opener|open_url", {{"url", "mailto:support@example.com"}}, "mailto:support@example.com"},
        {"plugin:opener|open_path", {{"path", data_folder}}, data_folder},
    };
    for (const auto& c : cases) {
        auto report = reporter().string() + ".out";
        std::filesystem::remove(report);
        ASSERT_TRUE(succeeded(invoke(c.command, c.args))) << c.command;
        ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(report); }, 120s)) << c.command;
        EXPECT_EQ(read_text(report), "0027\n" + c.given + "\n") << c.command;
    }
    // The shell's own files stay private all the same.
    EXPECT_EQ(std::filesystem::status(shell_->data_dir() / "logs/host.log").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A benchmark more than a test: prints the time of one judged round trip (a granted module
// command) and of an unjudged one (a shell command) from the page, 1000 calls each one after the
// other. The page's clock is coarse, so the calls are timed in runs of 10: the median of the runs
// and the slowest run, per call.
TEST_F(PlatformShellTest, JudgedRoundTripFromThePage) {
    auto figures = page_->eval(R"((async () => {
        const measure = async (command) => {
          const runs = [];
          for (let run = 0; run < 100; run++) {
            const start = performance.now();
            for (let i = 0; i < 10; i++) await window.__QUELDA__.invoke(command);
            runs.push((performance.now() - start) / 10);
          }
          runs.sort((a, b) => a - b);
          return { median: (runs[49] + runs[50]) / 2, slowest: runs[99] };
        };
        return { judged: await measure("plugin:app|version"), shell: await measure("get_backend_port") };
      })())");
    ASSERT_TRUE(figures) << figures.error();
    std::printf("[ figure ] page round trip, 1000 calls: judged plugin:app|version median %.3f ms (slowest run "
                "%.3f ms); shell command get_backend_port median %.3f ms (slowest run %.3f ms)\n",
                (*figures)["judged"]["median"].get<double>(), (*figures)["judged"]["slowest"].get<double>(),
                (*figures)["shell"]["median"].get<double>(), (*figures)["shell"]["slowest"].get<double>());
}

}  // namespace
}  // namespace quelda::testing
