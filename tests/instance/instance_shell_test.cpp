// The real shell under the test run's display: launches of one user share a runtime folder (and so
// the single-instance identity) while each has a home of its own, so whatever a launch starts, logs
// or writes is its own to inspect.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "instance/x11_windows.hpp"
#include "support/shell_harness.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelda::testing;

constexpr std::string_view title = "Quelda";

bool exited_with_0(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// True when the parts occur in the text in this order, whatever lies between them.
bool in_order(const std::string& text, std::initializer_list<std::string_view> parts) {
    std::size_t at = 0;
    for (auto part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class Launches : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.connected()) << "no X display";
        install_.install_backend(FIXTURE_BACKEND);
        fs::permissions(runtime_.path(), fs::perms::owner_all);
    }

    void TearDown() override {
        for (auto& shell : shells_) stop(*shell);
    }

    ShellProcess& launch(std::vector<std::string> arguments = {},
                         std::map<std::string, std::string> environment = {}) {
        auto& home = homes_.emplace_back(std::make_unique<ShellHome>());
        return launch_in(*home, std::move(arguments), std::move(environment));
    }

    // A launch by the same user into the same home as an earlier one.
    ShellProcess& launch_in(const ShellHome& home, std::vector<std::string> arguments = {},
                            std::map<std::string, std::string> environment = {}) {
        auto merged = home.environment();
        merged["XDG_RUNTIME_DIR"] = runtime_.path().string();
        for (auto& [name, value] : environment) merged[name] = value;
        return *shells_.emplace_back(std::make_unique<ShellProcess>(
            ShellProcess::Options{install_.executable(), home.home(), merged, std::move(arguments)}));
    }

    // The shell's window once it has set up: the backend is spawned, the window navigated and,
    // unless the test keeps the front end from it, the front end has booted. Before that boot the
    // window is not settled: on a busy machine a boot that takes over 10 s has the self-heal build
    // a new main window in its place.
    XWindowId wait_running(ShellProcess& shell, bool boots = true) {
        EXPECT_TRUE(shell.wait_for_host_log("Backend spawned")) << shell.stderr_text();
        EXPECT_TRUE(shell.wait_for_stderr("Navigated window to")) << shell.stderr_text();
        if (boots) EXPECT_TRUE(shell.wait_for_host_log("Frontend boot beacon received")) << shell.host_log();
        std::vector<XWindowId> shown;
        EXPECT_TRUE(wait_until([&] { return (shown = x_.windows(shell.pid(), title)).size() == 1; }, 120s));
        return shown.empty() ? 0 : shown.front();
    }

    // The exit request kills the backend, so that none outlives the test.
    static void stop(ShellProcess& shell) {
        if (!shell.running()) return;
        shell.signal(SIGTERM);
        shell.wait_exit();
    }

    static std::optional<pid_t> backend_pid(const ShellProcess& shell) {
        auto text = read_text(shell.data_dir() / "backend.pid");
        if (text.empty()) return std::nullopt;
        return std::stoi(text);
    }

    // A second launch leaves no backend, no PID file and no host log of its own.
    static void expect_nothing_started(const ShellProcess& shell) {
        EXPECT_FALSE(fs::exists(shell.data_dir() / "backend.pid"));
        EXPECT_FALSE(fs::exists(shell.data_dir() / "logs" / "host.log"));
        EXPECT_EQ(shell.stderr_text().find("Spawning backend"), std::string::npos) << shell.stderr_text();
    }

    fs::path socket() const { return runtime_.path() / "io.quelda.desktop.sock"; }

    XDisplay x_;
    AppInstall install_;
    TempDir runtime_{"run"};
    std::vector<std::unique_ptr<ShellHome>> homes_;
    std::vector<std::unique_ptr<ShellProcess>> shells_;
};

TEST_F(Launches, SecondAndLaterLaunchesHandOverFocusTheWindowAndEndWith0) {
    auto& first = launch();
    auto window = wait_running(first);
    ASSERT_NE(window, 0u);
    auto size = x_.size(window);
    auto backend = backend_pid(first);
    ASSERT_TRUE(backend);

    for (int launch_number = 2; launch_number <= 10; ++launch_number) {
        x_.clear_focus();
        auto& later = launch({"--open", "/etc/hostname", std::to_string(launch_number)});
        EXPECT_TRUE(exited_with_0(later.wait_exit())) << later.stderr_text();
        EXPECT_TRUE(wait_until([&] { return x_.focus() == window; }, 30s)) << "launch " << launch_number;
        expect_nothing_started(later);
    }

    EXPECT_TRUE(first.running());
    EXPECT_EQ(x_.windows(first.pid(), title), std::vector{window});
    EXPECT_EQ(x_.size(window), size);
    EXPECT_EQ(backend_pid(first), backend);
    EXPECT_TRUE(process_alive(*backend));
    EXPECT_EQ(count_of(first.host_log(), "Backend spawned"), 1u) << first.host_log();
}

TEST_F(Launches, ASocketLeftByAKilledInstanceDoesNotStopTheNextLaunch) {
    auto& killed = launch();
    wait_running(killed);
    auto orphan = backend_pid(killed);
    killed.signal(SIGKILL);
    ASSERT_TRUE(killed.wait_exit());
    if (orphan) ::kill(*orphan, SIGKILL);
    ASSERT_TRUE(fs::is_socket(socket()));

    auto& next = launch();
    EXPECT_NE(wait_running(next), 0u);

    auto& later = launch();
    EXPECT_TRUE(exited_with_0(later.wait_exit())) << later.stderr_text();
    expect_nothing_started(later);
    EXPECT_TRUE(next.running());
}

// A runtime folder that is gone (a stale session variable) leaves the home folder's socket to meet
// at. Libraries of the first instance create the folder meanwhile, so the second launch finds a
// usable one; it still hands over.
TEST_F(Launches, AnUnusableRuntimeFolderStillHandsOver) {
    const std::map<std::string, std::string> gone{{"XDG_RUNTIME_DIR", (runtime_.path() / "gone").string()}};
    auto& first = launch({}, gone);
    ASSERT_NE(wait_running(first), 0u);
    auto backend = backend_pid(first);
    ASSERT_TRUE(backend);

    auto& second = launch_in(*homes_.front(), {}, gone);
    EXPECT_TRUE(exited_with_0(second.wait_exit())) << second.stderr_text();
    EXPECT_EQ(second.stderr_text().find("Spawning backend"), std::string::npos) << second.stderr_text();
    EXPECT_TRUE(process_alive(*backend));
    EXPECT_EQ(backend_pid(first), backend);
}

// A first instance that cannot answer (stopped here) lets the second one run on its own, as one
// that cannot be reached does; its stale check leaves the first one's live backend alone.
TEST_F(Launches, ASecondLaunchThatRunsAloneLeavesTheFirstInstancesBackendAlone) {
    auto& first = launch();
    ASSERT_NE(wait_running(first), 0u);
    auto backend = backend_pid(first);
    ASSERT_TRUE(backend);
    first.signal(SIGSTOP);

    // The two share a home, and so the host log: the second one's own words are on its standard error.
    auto& second = launch_in(*homes_.front());
    EXPECT_TRUE(second.wait_for_stderr("Backend spawned")) << second.stderr_text();
    EXPECT_NE(second.stderr_text().find(fmt::format("[host] PID {} is the backend of the running quelda PID {} — not "
                                                    "killing\n",
                                                    *backend, first.pid())),
              std::string::npos)
        << second.stderr_text();
    EXPECT_TRUE(process_alive(*backend));
    first.signal(SIGCONT);
}

TEST_F(Launches, SimultaneousLaunchesMakeExactlyOneInstance) {
    constexpr std::size_t count = 5;
    for (std::size_t i = 0; i < count; ++i) launch();

    auto still_running = [&] {
        return std::ranges::count_if(shells_, [](auto& shell) { return shell->running(); });
    };
    ASSERT_TRUE(wait_until([&] { return still_running() <= 1; }, 120s));
    ASSERT_EQ(still_running(), 1);

    for (auto& shell : shells_) {
        if (shell->running()) {
            EXPECT_NE(wait_running(*shell), 0u);
        } else {
            EXPECT_TRUE(exited_with_0(shell->wait_exit())) << shell->stderr_text();
            expect_nothing_started(*shell);
        }
    }
}

// The self-heal's ten seconds run from the shell's setup, not from anything the test sees: on a
// busy machine they can end before the test first sees the window, and before the first page has
// sent its (ignored) beacon. The test knows the old window only when it saw it before the heal
// began, and it counts only the beacon of the page that came after the old window was gone.
TEST_F(Launches, AFrontEndThatNeverBootsGetsOneNewWindow) {
    auto& shell = launch({}, {{"QUELDA_TEST_IGNORE_BOOT_BEACON", "1"}});
    auto first_seen = wait_running(shell, false);
    // The heal logs its start before it destroys the window: without that line, the window seen
    // was the first one.
    std::optional<XWindowId> old_window;
    if (!shell.host_log().contains("Frontend did not signal boot")) old_window = first_seen;
    auto backend = backend_pid(shell);

    ASSERT_TRUE(shell.wait_for_host_log("Main window recreated after white-window self-heal"))
        << shell.stderr_text();
    // Other threads may log between these lines (the backend's readiness on a slow start).
    EXPECT_TRUE(in_order(shell.host_log(), {"Frontend did not signal boot within 10s — recreating main window "
                                            "(white-window self-heal)\n",
                                            "Exit request during white-window self-heal — suppressed (rebuild in "
                                            "flight)\n",
                                            "Main window recreated after white-window self-heal\n"}))
        << shell.host_log();

    std::vector<XWindowId> shown;
    ASSERT_TRUE(wait_until([&] { return (shown = x_.windows(shell.pid(), title)).size() == 1; }, 120s));
    if (old_window) EXPECT_NE(shown.front(), *old_window);
    EXPECT_EQ(x_.size(shown.front()), std::pair(1280, 800));
    EXPECT_TRUE(shell.running());
    EXPECT_EQ(backend_pid(shell), backend);
    // The page of the new window boots too (its beacon ignored like the first one's). The close of
    // the old window is logged on the main thread, where beacons are answered: a beacon after
    // that line is the new page's.
    constexpr std::string_view closed = "Exit request during white-window self-heal";
    EXPECT_TRUE(wait_until(
        [&] {
            auto text = shell.stderr_text();
            auto at = text.find(closed);
            return at != std::string::npos && text.find("Frontend boot beacon ignored", at) != std::string::npos;
        },
        120s))
        << shell.stderr_text();
}

}  // namespace
