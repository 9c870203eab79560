// The Data & Privacy settings in the real shell's window: the encryption key backup lands in the
// download folder readable by its owner only (a folder that refuses it is said so, in the person's
// language), and destroying a mapping waits for the native question, which the test answers on
// the X display as a person would.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "shell_window_test.hpp"

namespace quelda::testing {
namespace {

// Page helpers: the backend as the front end reaches it, and buttons found by their visible text.
constexpr std::string_view page_helpers = R"((() => {
    window.backend = async (path, init = {}) => {
        const port = await window.__QUELDA__.invoke('get_backend_port');
        const token = await window.__QUELDA__.invoke('get_api_token');
        const response = await fetch(`http://localhost:${port}/api${path}`, {
            ...init,
            headers: { 'Content-Type': 'application/json', 'X-Quelda-Token': token },
        });
        if (!response.ok) throw new Error(`${path} answered ${response.status}`);
        return response.json();
    };
    window.button = (text) =>
        [...document.querySelectorAll('button')].reverse().find((b) => b.textContent.trim() === text) ?? null;
    window.press = (text) => {
        const target = window.button(text);
        if (!target || target.disabled) return false;
        target.click();
        return true;
    };
    return true;
})())";

// The visible top-level windows of a process on the test's X display.
std::set<std::string> windows_of(pid_t pid) {
    std::set<std::string> windows;
    auto command = fmt::format("xdotool search --onlyvisible --pid {} 2>/dev/null", pid);
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, out)) {
            std::string id(line);
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
            if (!id.empty()) windows.insert(id);
        }
        ::pclose(out);
    }
    return windows;
}

class PrivacyShellTest : public ShellWindowTest {
protected:
    void SetUp() override {
        install_.install_backend(QUELDA_STANDIN_BACKEND);
        ASSERT_NO_FATAL_FAILURE(start_shell());
        ASSERT_TRUE(wait_until(
            [&] {
                auto url = page_->url();
                return url && url->starts_with("http://localhost:");
            },
            within()));
        ASSERT_TRUE(shell_->wait_for_host_log("Backend ready on port", within())) << shell_->host_log();
        ASSERT_NO_FATAL_FAILURE(install_helpers());
        // The tour and the one-time hints stay away, so the test meets the settings alone.
        for (auto key : {"onboarding_completed", "key_backup_done", "crash_hint_shown"}) {
            ASSERT_TRUE(succeeded(page_->eval(fmt::format(
                R"(window.backend('/settings', {{ method: 'PUT', body: JSON.stringify({{ {}: 'true' }}) }}))", key))));
        }
        ASSERT_NO_FATAL_FAILURE(reload());
    }

    void install_helpers() { ASSERT_TRUE(yields(page_->eval(page_helpers), json(true))); }

    // Reloading ends the script that asks for it, so its outcome says nothing; the helpers are
    // gone on the new page, which tells it from the old one.
    void reload() {
        (void)page_->eval("location.reload()");
        ASSERT_TRUE(wait_until(
            [&] {
                auto fresh = page_->eval("window.press === undefined && document.querySelector('[role=tab]') !== null");
                return fresh && *fresh == true;
            },
            within()));
        ASSERT_NO_FATAL_FAILURE(install_helpers());
    }

    bool press(std::string_view text, std::chrono::milliseconds bound = 120s) {
        return wait_until(
            [&] {
                auto pressed = page_->eval(fmt::format("window.press({})", json(text).dump()));
                return pressed && *pressed == true;
            },
            within(bound));
    }

    void open_privacy_settings() {
        // Tabs switch on a real press of the pointer, not on a script's click.
        ASSERT_TRUE(succeeded(page_->click("[role=tab]:nth-child(3)", within())));
        ASSERT_TRUE(press("Data & Privacy")) << "no Data & Privacy group";
    }

    json backend(std::string_view path) {
        auto answer = page_->eval(fmt::format("window.backend({})", json(path).dump()));
        EXPECT_TRUE(succeeded(answer));
        return answer ? *answer : json();
    }

    // Waits for one window more than `before`, the native question, and answers it with keys.
    void answer_question(const std::set<std::string>& before, std::string_view keys) {
        std::string question;
        ASSERT_TRUE(wait_until(
            [&] {
                for (const auto& id : windows_of(shell_->pid())) {
                    if (!before.contains(id)) question = id;
                }
                return !question.empty();
            },
            within()))
            << "no native question appeared";
        // Keys as a person types them: the toolkit ignores key events sent to a window directly, so
        // the question gets the input focus first.
        auto command = fmt::format("xdotool windowfocus --sync {} key {}", question, keys);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_TRUE(wait_until([&] { return !windows_of(shell_->pid()).contains(question); }, within()))
            << "the question stayed open after " << keys;
    }
};

TEST_F(PrivacyShellTest, TheKeyBackupIsSavedReadableByItsOwnerOnly) {
    ASSERT_NO_FATAL_FAILURE(open_privacy_settings());
    ASSERT_TRUE(press("Back up encryption key"));
    auto file = home_.home() / "Downloads" / "quelda-encryption-key.txt";
    std::string key = backend("/security/key")["key_base64"].get<std::string>();
    ASSERT_TRUE(wait_until([&] { return read_text(file) == key; }, within())) << "no key file at " << file;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << std::oct << (info.st_mode & 0777);
    EXPECT_EQ(backend("/settings")["key_backup_done"], "true");
}

TEST_F(PrivacyShellTest, AKeyBackupTheDownloadFolderRefusesSaysSoInGermanAndAnotherTrySavesIt) {
    // Where the download folder should be there is a file: the shell refuses the download.
    auto folder = home_.home() / "Downloads";
    std::filesystem::remove_all(folder);
    { std::ofstream(folder) << "not a folder"; }
    ASSERT_TRUE(succeeded(page_->eval(R"(window.backend('/settings', { method: 'PUT', body: JSON.stringify({ ui_language: 'de' }) }))")));
    ASSERT_NO_FATAL_FAILURE(reload());
    // Set after the page started, so that the one-time hint stays away and the flag can be watched.
    ASSERT_TRUE(succeeded(page_->eval(R"(window.backend('/settings', { method: 'PUT', body: JSON.stringify({ key_backup_done: 'false' }) }))")));
    ASSERT_TRUE(succeeded(page_->click("[role=tab]:nth-child(3)", within())));
    ASSERT_TRUE(press("Daten & Datenschutz"));
    ASSERT_TRUE(press("Verschlüsselungsschlüssel sichern"));
    auto toasts = [&] {
        auto shown = page_->eval(
            "[...document.querySelectorAll('[data-sonner-toast]')].map((t) => `${t.getAttribute('data-type')}: ${t.textContent}`)");
        return shown ? shown->dump() : std::string();
    };
    const std::string failed = "error: Die Schlüsseldatei konnte nicht gespeichert werden. Bitte versuchen Sie es erneut.";
    ASSERT_TRUE(wait_until([&] { return toasts().find(failed) != std::string::npos; }, within())) << toasts();
    EXPECT_EQ(toasts().find("Verschlüsselungsschlüssel gespeichert"), std::string::npos) << toasts();
    EXPECT_EQ(backend("/settings")["key_backup_done"], "false");
    // The picture shows the toast once it has slid in.
    ASSERT_TRUE(wait_until(
        [&] {
            auto resting = page_->eval(
                "[...document.querySelectorAll('[data-sonner-toast]')].every((t) => t.getAnimations({ subtree: true }).length === 0)");
            return resting && *resting == true;
        },
        within()));
    ASSERT_TRUE(succeeded(page_->screenshot(test_artifact("shell") / "privacy-key-backup-refused-de.png")));

    std::filesystem::remove(folder);
    ASSERT_TRUE(press("Verschlüsselungsschlüssel sichern"));
    std::string key = backend("/security/key")["key_base64"].get<std::string>();
    ASSERT_TRUE(wait_until([&] { return read_text(folder / "quelda-encryption-key.txt") == key; }, within()));
    ASSERT_TRUE(wait_until([&] { return toasts().find("success: Verschlüsselungsschlüssel gespeichert") != std::string::npos; }, within()))
        << toasts();
    EXPECT_EQ(backend("/settings")["key_backup_done"], "true");
}

TEST_F(PrivacyShellTest, DestroyingAMappingWaitsForTheNativeQuestion) {
    ASSERT_TRUE(succeeded(page_->eval(R"((async () => {
        const doc = await window.backend('/documents/paste', {
            method: 'POST',
            body: JSON.stringify({ text: 'Anna Schmidt, anna@example.com', filename: 'a.txt', project_id: 'default' }),
        });
        const port = await window.__QUELDA__.invoke('get_backend_port');
        const token = await window.__QUELDA__.invoke('get_api_token');
        await (await fetch(`http://localhost:${port}/api/documents/${doc.id}/detect`, {
            method: 'POST', headers: { 'X-Quelda-Token': token } })).text();
        return window.backend(`/documents/${doc.id}/anonymize`, { method: 'POST', body: '{}' });
    })())")));
    // The project list the page holds learns of the new mapping on a fresh start.
    ASSERT_NO_FATAL_FAILURE(reload());
    ASSERT_NO_FATAL_FAILURE(open_privacy_settings());
    ASSERT_TRUE(press("Destroy mapping"));
    // The confirmation is enabled only once the project's name is typed.
    ASSERT_TRUE(succeeded(page_->click("[role=dialog] input", within())));
    ASSERT_TRUE(succeeded(page_->eval(R"((() => {
        const input = document.querySelector('[role=dialog] input');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Default Project');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
    })())")));

    std::set<std::string> before;
    ASSERT_TRUE(wait_until([&] { return !(before = windows_of(shell_->pid())).empty(); }, within()))
        << "the main window is not visible to xdotool";
    ASSERT_TRUE(press("Destroy mapping"));
    ASSERT_NO_FATAL_FAILURE(answer_question(before, "Escape"));
    // Declined: nothing was destroyed and the dialog still asks.
    EXPECT_EQ(backend("/projects/default")["has_mapping"], true);
    ASSERT_TRUE(yields(page_->eval("window.button('Destroy mapping') !== null"), json(true)));

    ASSERT_TRUE(press("Destroy mapping"));
    ASSERT_NO_FATAL_FAILURE(answer_question(before, "alt+o"));
    ASSERT_TRUE(wait_until([&] { return backend("/projects/default")["has_mapping"] == false; }, within()));
    ASSERT_TRUE(succeeded(page_->wait_for_selector("[role=dialog]", within())));
    ASSERT_TRUE(wait_until(
        [&] {
            auto title = page_->eval("document.querySelector('[role=dialog] h2')?.textContent ?? ''");
            return title && *title == "Mapping destroyed";
        },
        within()));
    ASSERT_TRUE(succeeded(page_->screenshot(test_artifact("shell") / "privacy-mapping-destroyed.png")));
}

}  // namespace
}  // namespace quelda::testing
