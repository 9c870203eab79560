// The front end's start screens and main view in the real shell's window: the start screen while
// the backend starts, the failed screen when there is no backend to wait for, the stopped screen when
// the backend dies, and the main view in both themes and both languages. Every screen is kept as a
// picture in test-artifacts/shell/ for people to look at.
#include <csignal>
#include <optional>

#include <fmt/format.h>

#include "shell_window_test.hpp"

namespace quelda::testing {
namespace {

// What the window shows as a user reads it, and whether it is painted dark.
constexpr std::string_view read_screen = R"((() => {
    const texts = (selector) =>
        [...document.querySelectorAll(selector)].map((element) => element.textContent.trim());
    return {
        loopback: location.href.startsWith('http://localhost:'),
        headings: texts('h1, h2'),
        lines: texts('p'),
        buttons: texts('button'),
        tabs: texts('[role=tab]'),
        badge: document.querySelector('header span')?.textContent ?? null,
        dark: document.documentElement.classList.contains('dark'),
    };
})())";

bool lists(const json& screen, std::string_view field, std::string_view text) {
    return std::ranges::find(screen[field], json(text)) != screen[field].end();
}

const json english_tabs = {"Anonymize", "De-Anonymize", "Settings"};
const json german_tabs = {"Anonymisieren", "De-Anonymisieren", "Einstellungen"};

constexpr std::string_view starting = "Starting…";

class BootScreensTest : public ShellWindowTest {
protected:
    // The first page, from the app's own scheme, boots the front end too; the screens that count
    // are those of the loopback page that the set-up hook moves the window to.
    json wait_for_screen(const std::function<bool(const json&)>& shows, std::string_view what,
                         std::chrono::milliseconds bound = 120s) {
        return wait_for_reading(
            read_screen, [&](const json& screen) { return screen["loopback"] == true && shows(screen); }, what, bound);
    }

    // The version badge comes with the shell's answer, a moment after the header.
    json wait_for_main_view(const json& tabs = english_tabs) {
        return wait_for_screen(
            [&](const json& screen) { return screen["tabs"] == tabs && screen["badge"].is_string(); },
            "the main view with the tabs " + tabs.dump() + " and the version badge");
    }
};

TEST_F(BootScreensTest, StartScreenWhileTheBackendStartsThenTheMainView) {
    TempDir gate_folder("gate");
    install_.install_backend(gated_backend(gate_folder.path()));
    ASSERT_NO_FATAL_FAILURE(start_shell());

    auto start = wait_for_screen([](const json& screen) { return lists(screen, "lines", starting); },
                                 "the start screen");
    EXPECT_EQ(start["headings"], json({"Quelda"}));
    EXPECT_EQ(start["tabs"], json::array());
    EXPECT_EQ(start["dark"], false);
    keep_picture("start-screen.png");

    // Before the backend's settings exist, the stored theme and language decide.
    ASSERT_TRUE(succeeded(page_->eval(
        "localStorage.setItem('quelda_theme', 'dark'), localStorage.setItem('quelda_language', 'de')")));
    ASSERT_NO_FATAL_FAILURE(reload());
    auto german = wait_for_screen(
        [](const json& screen) { return lists(screen, "lines", "Wird gestartet…"); },
        "the German start screen");
    EXPECT_EQ(german["dark"], true);
    keep_picture("start-screen-dark-de.png");

    std::ofstream(gate_folder.path() / "gate") << "open\n";
    // Once loaded, the backend's language setting (English here) wins over the stored one.
    auto main_view = wait_for_main_view(english_tabs);
    EXPECT_FALSE(lists(main_view, "lines", starting));
    EXPECT_EQ(main_view["dark"], true);
    // The version badge shows the shell's own version, not the fallback of a page outside it.
    auto version = page_->eval("window.__QUELDA__.invoke('plugin:app|version')");
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ(main_view["badge"], "v" + version->get<std::string>());
}

struct FailedStart {
    std::string name;
    std::string host_log;                 // the shell's line about the failed start
    std::optional<std::string> program;   // the backend program's text; none: no program at all
    std::filesystem::perms mode;
    std::string picture;
};

void PrintTo(const FailedStart& start, std::ostream* out) { *out << start.name; }

class FailedStartTest : public BootScreensTest, public ::testing::WithParamInterface<FailedStart> {};

// The shell reports the failed start, often before the page exists, so the page never hears the
// event; its first question for readiness tells it, and the failed screen follows within seconds
// instead of when the page's own wait runs out after three minutes, and without blaming a time-out.
TEST_P(FailedStartTest, ShowsTheFailedScreenWithinSeconds) {
    const auto& start = GetParam();
    if (start.program) {
        std::filesystem::create_directories(install_.backend_dir());
        std::ofstream(install_.backend_dir() / "quelda-backend") << *start.program;
        std::filesystem::permissions(install_.backend_dir() / "quelda-backend", start.mode);
    }
    ASSERT_NO_FATAL_FAILURE(start_shell());
    ASSERT_TRUE(shell_->wait_for_host_log(start.host_log, 120s)) << shell_->host_log();
    auto reported = std::chrono::steady_clock::now();

    auto failed = wait_for_screen(
        [](const json& screen) { return lists(screen, "headings", "Quelda couldn't start"); },
        "the failed screen long before the page's own three-minute wait ends", 90s);
    std::cout << "failed screen " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - reported)
                                          .count()
              << " ms after the failed start was logged\n";
    EXPECT_TRUE(lists(failed, "lines",
                      "The background service could not be started. Relaunch the app. If this "
                      "keeps happening, the logs help us find the cause."));
    EXPECT_FALSE(lists(failed, "lines", starting));
    EXPECT_EQ(failed["buttons"], json({"Retry", "Open Logs Folder", "Contact Support"}));
    keep_picture(start.picture);
}

constexpr auto read_write = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

INSTANTIATE_TEST_SUITE_P(
    NoBackendToWaitFor, FailedStartTest,
    ::testing::Values(
        FailedStart{"Missing", "ERROR: backend binary not found at", std::nullopt, read_write, "failed-screen.png"},
        FailedStart{"NotExecutable", "Permission denied", "#!/bin/sh\n", read_write,
                    "failed-screen-not-executable.png"},
        // A backend that crashes on start: it runs, and is gone before its port ever answers.
        FailedStart{"EndsAtOnce", "Backend ended before it became ready", "#!/bin/sh\necho 'no models' >&2\nexit 3\n",
                    read_write | std::filesystem::perms::owner_exec, "failed-screen-ended-at-once.png"}),
    [](const auto& info) { return info.param.name; });

TEST_F(BootScreensTest, StoppedScreenWhenTheBackendIsKilled) {
    install_.install_backend(QUELDA_STANDIN_BACKEND);
    ASSERT_NO_FATAL_FAILURE(start_shell());
    wait_for_main_view();

    ASSERT_EQ(::kill(backend_pid(), SIGKILL), 0);
    auto died = wait_for_screen(
        [](const json& screen) { return lists(screen, "headings", "Quelda stopped unexpectedly"); },
        "the stopped screen");
    EXPECT_TRUE(lists(died, "lines",
                      "The background service stopped. Restart the app to continue. If this keeps "
                      "happening, the logs help us find the cause."));
    EXPECT_EQ(died["buttons"], json({"Restart", "Open Logs Folder", "Contact Support"}));
    EXPECT_EQ(died["tabs"], json::array());
    keep_picture("stopped-screen.png");
}

struct Appearance {
    std::string name;
    std::string picture;
    std::string theme;
    std::string language;
    bool dark;
    json tabs;
};

void PrintTo(const Appearance& appearance, std::ostream* out) { *out << appearance.name; }

class MainViewAppearanceTest : public BootScreensTest,
                               public ::testing::WithParamInterface<Appearance> {};

// The theme lives in the web view's storage; the language in the backend's settings, which win
// over the stored one once loaded, so both are set before the reload. The onboarding tour is
// marked done, so that the pictures show the main view itself.
TEST_P(MainViewAppearanceTest, ComesBackAfterAReloadAsChosen) {
    const auto& appearance = GetParam();
    install_.install_backend(QUELDA_STANDIN_BACKEND);
    ASSERT_NO_FATAL_FAILURE(start_shell());
    wait_for_main_view();

    constexpr std::string_view choose = R"((async () => {{
        const shell = window.__QUELDA__;
        const [port, token] = await Promise.all(
            [shell.invoke('get_backend_port'), shell.invoke('get_api_token')]);
        for (const change of [{{ ui_language: '{1}' }}, {{ onboarding_completed: 'true' }}]) {{
            const answer = await fetch(`http://localhost:${{port}}/api/settings`, {{
                method: 'PUT',
                headers: {{ 'Content-Type': 'application/json', 'X-Quelda-Token': token }},
                body: JSON.stringify(change),
            }});
            if (!answer.ok) throw new Error(`settings answered ${{answer.status}}`);
        }}
        localStorage.setItem('quelda_theme', '{0}');
        localStorage.setItem('quelda_language', '{1}');
    }})())";
    ASSERT_TRUE(succeeded(page_->eval(fmt::format(choose, appearance.theme, appearance.language))));
    ASSERT_NO_FATAL_FAILURE(reload());

    auto main_view = wait_for_main_view(appearance.tabs);
    EXPECT_EQ(main_view["dark"], appearance.dark);
    keep_picture(appearance.picture);
}

INSTANTIATE_TEST_SUITE_P(
    ThemesAndLanguages, MainViewAppearanceTest,
    ::testing::Values(
        Appearance{"LightEnglish", "main-view-light-en.png", "light", "en", false, english_tabs},
        Appearance{"DarkEnglish", "main-view-dark-en.png", "dark", "en", true, english_tabs},
        Appearance{"LightGerman", "main-view-light-de.png", "light", "de", false, german_tabs},
        Appearance{"DarkGerman", "main-view-dark-de.png", "dark", "de", true, german_tabs}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quelda::testing
