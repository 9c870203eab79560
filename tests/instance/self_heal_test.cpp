// The white-window self-heal after its boot wait, against windows that record what is done to them.
// Destroying the last window raises the exit request the runtime would raise, through the real
// run-loop callback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.hpp"
#include "quelda/app_config.hpp"
#include "state.hpp"
#include "supervisor/run_events.hpp"
#include "support/fake_app.hpp"
#include "support/shell_harness.hpp"
#include "support/test_system.hpp"
#include "window/page_lost.hpp"
#include "window/self_heal.hpp"

namespace {

using quelda::testing::FakeApp;
using namespace std::chrono_literals;

// Declared ahead because each recording window keeps a reference to the application, and its
// destroy, defined after the application, calls the application's close.
class WindowedApp;

// A window that does nothing but remember: the config it was built with, every address it was sent
// to and the two backgrounds last set. Unminimize and focus always succeed and change nothing.
class RecordingWindow final : public fw::Window {
public:
    RecordingWindow(WindowedApp& app, fw::WindowConfig config, std::optional<fw::Theme> theme)
        : app_(app), config_(std::move(config)), theme_(theme) {}

    const std::string& label() const override { return config_.label; }
    // The new address replaces the config's, so url() reports the last navigation, while
    // navigations keeps all of them in order; the page-lost test counts reloads by that list's
    // size.
    std::expected<void, std::string> navigate(const std::string& url) override {
        config_.url = url;
        navigations.push_back(url);
        return {};
    }
    std::string url() const override { return config_.url; }
    std::optional<fw::Theme> theme() const override { return theme_; }
    std::expected<void, std::string> set_background(fw::Rgba colour) override {
        background = colour;
        return {};
    }
    std::expected<void, std::string> set_webview_background(fw::Rgba colour) override {
        webview_background = colour;
        return {};
    }
    std::expected<void, std::string> unminimize() override { return {}; }
    std::expected<void, std::string> set_focus() override { return {}; }
    std::expected<void, std::string> destroy() override;
    std::string title() const override { return config_.title; }
    std::pair<int, int> inner_size() const override { return {config_.width, config_.height}; }

    const fw::WindowConfig& config() const { return config_; }
    std::vector<std::string> navigations;
    std::optional<fw::Rgba> background;
    std::optional<fw::Rgba> webview_background;

private:
    WindowedApp& app_;
    fw::WindowConfig config_;
    std::optional<fw::Theme> theme_;
};

// A window-less application with windows that only record: creating one can be made to fail, and
// closing the last one asks the run-loop callback whether the application ends, as the runtime does.
class WindowedApp final : public FakeApp {
public:
    fw::Window* get_window(std::string_view label) override {
        auto it = windows_.find(std::string(label));
        return it == windows_.end() ? nullptr : it->second.get();
    }

    // A set build_error fails the build before anything is recorded, so created lists only windows
    // that were built. The window takes the application's theme as it is at build time. A second
    // build under the same label replaces the stored window without going through close.
    std::expected<fw::Window*, std::string> create_window(const fw::WindowConfig& config) override {
        if (build_error) return std::unexpected(*build_error);
        created.push_back(config);
        auto& window = windows_[config.label];
        window = std::make_unique<RecordingWindow>(*this, config, theme);
        return window.get();
    }

    // Moving the window into closed_windows, rather than dropping it, keeps it alive while its own
    // destroy is still running. Only the close that empties the map raises the exit request. The
    // flag the run-loop callback leaves on the event is kept, so a test can tell a suppressed exit
    // (true) from an allowed one (false) and from no last close at all (empty).
    void close(const std::string& label) {
        closed_windows.push_back(std::move(windows_.extract(label).mapped()));
        if (!windows_.empty()) return;
        fw::RunEvent event{fw::RunEvent::Kind::ExitRequested, std::nullopt};
        // self must already be set, as SetUp does; the callback gets the shared application, as
        // the runtime would hand it over.
        quelda::on_run_event(self.lock(), event);
        last_close_prevented = event.prevent_exit;
    }

    // The cast holds because create_window is the only place windows are stored, and it stores
    // RecordingWindows; an absent main window gives nullptr.
    RecordingWindow* main() { return static_cast<RecordingWindow*>(get_window("main")); }

    // Weak, so the application does not keep itself alive; close locks it to get the shared
    // pointer the callback needs.
    std::weak_ptr<WindowedApp> self;
    std::optional<fw::Theme> theme = fw::Theme::Dark;
    std::optional<std::string> build_error;
    std::vector<fw::WindowConfig> created;
    std::vector<std::unique_ptr<RecordingWindow>> closed_windows;
    // Empty until a close leaves no window open.
    std::optional<bool> last_close_prevented;

private:
    std::map<std::string, std::unique_ptr<RecordingWindow>> windows_;
};

// Goes through the application so the window leaves the open map and, when it was the last, the
// exit request is raised, as destroying a real last window does.
std::expected<void, std::string> RecordingWindow::destroy() {
    app_.close(config_.label);
    return {};
}

class SelfHeal : public ::testing::Test {
protected:
    // HOME points at a temporary folder so the host log the heal writes can be read back from
    // there. The three states are put in place before any heal, because the heal and the run-loop
    // callback look them up; self is set before any window can close.
    void SetUp() override {
        setenv("HOME", home_.c_str(), 1);
        app_->self = app_;
        app_->state().emplace_state<quelda::FrontendBooted>();
        app_->state().emplace_state<quelda::HealInFlight>();
        app_->state().emplace_state<quelda::SidecarChild>();
    }
    // The build list is cleared so a test counts only the windows the heal itself builds.
    void open_main_window() {
        auto config = quelda::main_window_config();
        config.url = "http://localhost:15123";
        ASSERT_TRUE(app_->create_window(config));
        app_->created.clear();
    }

    void heal(std::optional<std::string> origin = "http://localhost:15123") {
        quelda::heal_unbooted_window({app_, std::move(origin)});
    }

    // Empty text when nothing was logged, which is how the booted case checks that the heal stayed
    // silent.
    std::string host_log() const { return quelda::testing::read_text(home_ / ".quelda" / "logs" / "host.log"); }

    bool heal_in_flight() { return app_->state().require_state<quelda::HealInFlight>().value; }

    std::shared_ptr<WindowedApp> app_ = std::make_shared<WindowedApp>();
    quelda::testing::TempDir home_dir_{"self-heal"};
    const std::filesystem::path home_ = home_dir_.path();
};

constexpr std::string_view not_booted_line =
    "Frontend did not signal boot within 10s — recreating main window (white-window self-heal)\n";
constexpr std::string_view suppressed_line =
    "Exit request during white-window self-heal — suppressed (rebuild in flight)\n";
constexpr std::string_view recreated_line = "Main window recreated after white-window self-heal\n";

TEST(SelfHealWindow, HasTheRebuiltWindowsAttributes) {
    auto config = quelda::healed_window_config("http://localhost:15123");
    EXPECT_EQ(config.label, "main");
    EXPECT_EQ(config.title, "Quelda");
    EXPECT_EQ(config.width, 1280);
    EXPECT_EQ(config.height, 800);
    EXPECT_EQ(config.min_size, std::pair(1024, 600));
    EXPECT_EQ(config.background, quelda::dark_background);
    EXPECT_FALSE(config.center);
    EXPECT_TRUE(config.resizable);
}

// Only an origin that parses is loaded, with a trailing slash added; no origin, an empty one, a
// port above 65535 and a host containing a space all fall back to the bundled page.
TEST(SelfHealWindow, LoadsTheFrontendOriginOnlyWhenItParses) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"http://localhost:15123", "http://localhost:15123/"},
        {std::nullopt, "index.html"},
        {"", "index.html"},
        {"http://localhost:99999", "index.html"},
        {"http://local host:15123", "index.html"},
    };
    for (const auto& [origin, page] : cases) {
        EXPECT_EQ(quelda::healed_window_config(origin).url, page) << origin.value_or("<absent>");
    }
}

// With the boot flag set, the heal returns before logging, destroying or building anything.
TEST_F(SelfHeal, LeavesTheWindowAloneWhenTheFrontEndBooted) {
    open_main_window();
    app_->state().require_state<quelda::FrontendBooted>().value = true;
    heal();
    EXPECT_NE(app_->main(), nullptr);
    EXPECT_TRUE(app_->closed_windows.empty());
    EXPECT_TRUE(app_->created.empty());
    EXPECT_EQ(host_log(), "");
}

// The old window's destroy is the last close, so the run-loop callback sees the heal in flight and
// prevents the exit; by the end the flag is cleared, no exit was asked for and the three lines
// appear in this order.
TEST_F(SelfHeal, ReplacesTheMainWindowAndKeepsTheAppRunningMeanwhile) {
    open_main_window();
    heal();

    ASSERT_EQ(app_->closed_windows.size(), 1u);
    EXPECT_EQ(app_->last_close_prevented, true);
    ASSERT_EQ(app_->created.size(), 1u);
    EXPECT_EQ(app_->created[0].url, "http://localhost:15123/");
    ASSERT_NE(app_->main(), nullptr);
    EXPECT_EQ(app_->main()->title(), "Quelda");
    EXPECT_FALSE(heal_in_flight());
    EXPECT_TRUE(app_->exit_requests().empty());
    EXPECT_EQ(host_log(), std::string(not_booted_line) + std::string(suppressed_line) +
                              std::string(recreated_line));
}

// With no window to destroy there is no last close and no suppressed line; an absent origin loads
// the bundled page.
TEST_F(SelfHeal, BuildsAWindowWhenThereIsNoneToDestroy) {
    heal(std::nullopt);
    ASSERT_EQ(app_->created.size(), 1u);
    EXPECT_EQ(app_->created[0].url, "index.html");
    EXPECT_FALSE(app_->last_close_prevented.has_value());
    EXPECT_EQ(host_log(), std::string(not_booted_line) + std::string(recreated_line));
}

TEST_F(SelfHeal, GivesTheNewWindowTheBackgroundOfItsTheme) {
    const std::pair<std::optional<fw::Theme>, fw::Rgba> cases[] = {
        {fw::Theme::Light, quelda::light_background},
        {fw::Theme::Dark, quelda::dark_background},
        {std::nullopt, quelda::dark_background},
    };
    // One application serves every case, so from the second case on the heal replaces the window
    // the previous case built; each new window gets the background of the theme current at its
    // build, and no theme counts as dark.
    for (const auto& [theme, colour] : cases) {
        app_->theme = theme;
        heal();
        ASSERT_NE(app_->main(), nullptr);
        EXPECT_EQ(app_->main()->background, colour);
        EXPECT_EQ(app_->main()->webview_background, colour);
    }
}

// The old window is already gone when the build fails, so the application is left with none and
// asks to exit with 1; the heal flag is cleared on this path too.
TEST_F(SelfHeal, AFailedBuildEndsTheAppWithExitCode1) {
    open_main_window();
    app_->build_error = "window system gone";
    heal();

    EXPECT_EQ(app_->main(), nullptr);
    EXPECT_EQ(app_->last_close_prevented, true);
    EXPECT_FALSE(heal_in_flight());
    EXPECT_EQ(app_->exit_requests(), std::vector<int>{1});
    EXPECT_EQ(host_log(), std::string(not_booted_line) + std::string(suppressed_line) +
                              "Failed to recreate main window: window system gone\n");
}

// Tests that hold state in the page wait for a page that lasts: the heal's log lines and the
// beacon's, in the order the shell wrote them, tell whether the booted page is the one that stays.
TEST(SelfHealLog, APageLastsWhenItBootedOutsideAHeal) {
    const std::string beacon = "Frontend boot beacon received\n";
    const std::string not_booted(not_booted_line), suppressed(suppressed_line), recreated(recreated_line);
    // A page lasts only when a beacon comes after every heal decision has been followed by its
    // recreation: a beacon between the not-booted line and the recreated line belongs to the page
    // being destroyed.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {beacon, true},
        {beacon + beacon, true},
        // The heal decided first: the page that booted meanwhile is about to be destroyed.
        {not_booted + beacon, false},
        {not_booted + beacon + suppressed + recreated, false},
        {not_booted + suppressed + recreated, false},
        {not_booted + suppressed + recreated + beacon, true},
        {not_booted + beacon + suppressed + recreated + beacon, true},
    };
    for (const auto& [log, lasts] : cases) {
        EXPECT_EQ(quelda::testing::page_lasts(log), lasts) << log;
    }
}

// The main window's page process ended: the page is loaded again, as the heal loads it, and the log
// says so once per end; a page that keeps ending is loaded again once the span allows it, never
// left as a window without a page.
TEST_F(SelfHeal, APageWhoseProcessEndedIsLoadedAgainAFewTimesASpan) {
    open_main_window();
    std::vector<std::pair<quelda::LostPageReloader::Clock::duration, std::function<void()>>> waiting;
    // The scheduler argument only stores each wait with its work, so the test decides when
    // deferred work runs and can read how long it was told to wait.
    quelda::LostPageReloader reloader("http://localhost:15123", [&](auto wait, std::function<void()> work) {
        waiting.emplace_back(wait, std::move(work));
    });
    // An instant an hour past the clock's zero; every later end is given as an offset from it.
    const auto start = quelda::LostPageReloader::Clock::time_point{} + std::chrono::hours(1);
    const std::string reloaded = "The main window's page ended (crashed) — loading it again\n";

    reloader.page_ended(app_, "main", "crashed", start);
    EXPECT_EQ(app_->main()->navigations, std::vector<std::string>{"http://localhost:15123/"});
    EXPECT_EQ(host_log(), reloaded);

    // Ends at +0 s, +10 s and +20 s are each loaded at once, making three loads within 60 s. The
    // end at +30 s is not loaded; its load is handed to the scheduler with a 30 s wait and logged
    // with "again".
    reloader.page_ended(app_, "main", "crashed", start + 10s);
    reloader.page_ended(app_, "main", "exceeded the memory limit", start + 20s);
    reloader.page_ended(app_, "main", "crashed", start + 30s);
    EXPECT_EQ(app_->main()->navigations.size(), 3u);
    EXPECT_EQ(host_log(), reloaded + reloaded +
                              "The main window's page ended (exceeded the memory limit) — loading it again\n"
                              "The main window's page ended (crashed) again — loading it again in 30 s, after 3 "
                              "loads within 60 s\n");
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].first, 30s);

    // The window has no page process meanwhile, so no end is reported before the load.
    waiting[0].second();
    EXPECT_EQ(app_->main()->navigations.size(), 4u);

    // Once the span has passed, an end is answered at once again.
    reloader.page_ended(app_, "main", "crashed", start + 90s);
    EXPECT_EQ(app_->main()->navigations.size(), 5u);
    EXPECT_EQ(waiting.size(), 1u);

    // An end reported for a label other than main neither loads the main window nor builds or
    // closes any window.
    reloader.page_ended(app_, "other", "crashed", start + 200s);
    EXPECT_EQ(app_->main()->navigations.size(), 5u);
    EXPECT_TRUE(app_->created.empty());
    EXPECT_TRUE(app_->closed_windows.empty());
}

}  // namespace
