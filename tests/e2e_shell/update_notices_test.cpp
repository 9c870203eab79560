// Update notices in the real shell's window, against an update feed on loopback: the offered
// update, the install's progress in one toast, and on this platform the refusal to run a Windows
// setup program, which ends in the failure notice whose link the desktop is asked to open.
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "shell_window_test.hpp"
#include "support.hpp"

namespace quelda::testing {
namespace {

using update::testing::LocalServer;
using update::testing::SigningKey;
using update::testing::test_certificates;

constexpr std::size_t mib = 1024 * 1024;
constexpr std::size_t installer_size = 4 * mib;
constexpr std::size_t held_at = installer_size / 2;

// What the toasts say, top to bottom, and their buttons.
constexpr std::string_view read_toasts = R"((() => {
    // A closed toast stays a moment for its exit animation; it no longer counts.
    const toasts = [...document.querySelectorAll('[data-sonner-toast]:not([data-removed="true"])')];
    return toasts.map((toast) => ({
        text: toast.querySelector('[data-title]')?.textContent ?? '',
        buttons: [...toast.querySelectorAll('button[data-button]')].map((b) => b.textContent),
    }));
})())";

// The button with this text on a toast still shown, for the driver to click like a person would.
std::string toast_button(std::string_view text) {
    return fmt::format(
        R"([...document.querySelectorAll('[data-sonner-toast]:not([data-removed="true"]) button[data-button]')]
            .find((b) => b.textContent === {}) ?? null)",
        json(text).dump());
}

// Serves the first half of the download, then holds it until the test lets it go on.
class HeldDownload {
public:
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    bool wait_released() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

class UpdateNoticesTest : public ShellWindowTest {
protected:
    void SetUp() override {
        installer_ = "MZ" + std::string(installer_size - 2, 'q');
        // The feed names the download's address, known once the server listens.
        feed_.routes().Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(feed_body_, "application/json");
        });
        feed_.routes().Get("/Quelda-9.0.0-setup.exe", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(installer_.size(), "application/octet-stream",
                                          [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              if (offset == held_at && !held_.wait_released()) return false;
                                              auto end = offset < held_at ? held_at : installer_.size();
                                              auto piece = std::min(length, std::min<std::size_t>(64 * 1024, end - offset));
                                              return sink.write(installer_.data() + offset, piece);
                                          });
        });
        feed_.start();
        feed_body_ = json{
            {"version", "9.0.0"},
            {"notes", "Faster detection"},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"url", feed_.url("/Quelda-9.0.0-setup.exe")},
            {"signature", key_.sign(installer_)},
        }.dump();
        const json manifest_body = {{"version", "9.0.0"}, {"url", manual_download}, {"notes", nullptr}};
        manifest_.routes().Get("/manifest.json", [body = manifest_body.dump()](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        });
        manifest_.start();
        register_url_recorder();
    }

    void TearDown() override {
        held_.release();
        ShellWindowTest::TearDown();
    }

    // The desktop opens https links with a handler that writes the link into a file of the test's.
    void register_url_recorder() {
        auto applications = home_.home() / ".local/share/applications";
        std::filesystem::create_directories(applications);
        std::ofstream(applications / "quelda-e2e-url-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=URL recorder\nNoDisplay=true\n"
            // Field codes start with a per-cent sign, so the line holds none but the URL's own.
            << "Exec=sh -c 'echo \"$1\" > \"" << opened_urls_.string() << ".part\" && mv \"" << opened_urls_.string()
            << ".part\" \"" << opened_urls_.string() << "\"' recorder %u\n"
            << "MimeType=x-scheme-handler/https;\n";
        std::filesystem::create_directories(home_.home() / ".config");
        std::ofstream(home_.home() / ".config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=quelda-e2e-url-recorder.desktop\n";
    }

    std::map<std::string, std::string> update_environment() {
        return {
            {"QUELDA_UPDATER_URL", feed_.url("/latest.json")},
            {"QUELDA_UPDATE_URL", manifest_.url("/manifest.json")},
            {"QUELDA_TEST_CA_FILE", test_certificates().ca_certificate.string()},
            {"QUELDA_TEST_UPDATER_PUBKEY", key_.public_key_base64()},
            {"TMPDIR", temp_.path().string()},
            {"XDG_CONFIG_HOME", (home_.home() / ".config").string()},
            {"XDG_DATA_HOME", (home_.home() / ".local/share").string()},
        };
    }

    // The toasts once one of them shows what is awaited; each step needs the one before it, so
    // the test ends at the first that never comes.
    void wait_for_toast(const std::function<bool(const json&)>& shows, std::string_view what, json& toasts) {
        auto any_shows = [&](const json& seen) { return std::ranges::any_of(seen, shows); };
        toasts = wait_for_reading(read_toasts, any_shows, what);
        ASSERT_TRUE(any_shows(toasts));
    }

    void click_toast_button(std::string_view text) {
        ASSERT_TRUE(succeeded(page_->click_found(toast_button(text), within()))) << "toast button " << text;
    }

    // The tour and the one-time hints of a first start would cover the update's toast: they are
    // marked done and the page reloaded, which asks for the update afresh.
    void finish_onboarding() {
        // The first page, from the app's own scheme, gives way to the loopback page.
        constexpr std::string_view main_view = "location.href.startsWith('http://localhost:') && !!document.querySelector('[role=tab]')";
        ASSERT_TRUE(page_shows(main_view)) << "the main view never showed";
        ASSERT_TRUE(succeeded(page_->eval(R"((async () => {
            const shell = window.__QUELDA__;
            const [port, token] = await Promise.all([shell.invoke('get_backend_port'), shell.invoke('get_api_token')]);
            for (const key of ['onboarding_completed', 'key_backup_done', 'crash_hint_shown']) {
                const answer = await fetch(`http://localhost:${port}/api/settings`, {
                    method: 'PUT',
                    headers: { 'Content-Type': 'application/json', 'X-Quelda-Token': token },
                    body: JSON.stringify({ [key]: 'true' }),
                });
                if (!answer.ok) throw new Error(`settings answered ${answer.status}`);
            }
        })())")));
        ASSERT_NO_FATAL_FAILURE(reload());
        ASSERT_TRUE(page_shows(main_view)) << "the main view never came back";
    }

    static constexpr std::string_view manual_download = "https://download.quelda.example/Quelda-9.0.0-setup.exe";

    SigningKey key_;
    std::string installer_;
    std::string feed_body_;
    HeldDownload held_;
    TempDir temp_{"update-temp"};
    std::filesystem::path opened_urls_ = temp_.path() / "opened-url";
    LocalServer feed_{true};
    LocalServer manifest_{false};
};

TEST_F(UpdateNoticesTest, OfferedUpdateShowsItsProgressAndEndsInTheManualDownloadOnLinux) {
    install_.install_backend(QUELDA_STANDIN_BACKEND);
    ASSERT_NO_FATAL_FAILURE(start_shell(update_environment()));
    ASSERT_NO_FATAL_FAILURE(finish_onboarding());

    json offered;
    ASSERT_NO_FATAL_FAILURE(wait_for_toast(
        [](const json& toast) {
            return toast["text"] == "A new version of Quelda is available (v9.0.0)." &&
                   toast["buttons"] == json({"Install & restart"});
        },
        "the offered update", offered));
    EXPECT_EQ(offered.size(), 1u) << offered.dump();
    keep_picture("update-offered.png");
    ASSERT_NO_FATAL_FAILURE(click_toast_button("Install & restart"));

    // The download is held halfway: the toast shows the share that arrived.
    json downloading;
    ASSERT_NO_FATAL_FAILURE(wait_for_toast(
        [](const json& toast) {
            auto text = toast["text"].get<std::string>();
            return text.starts_with("Downloading update… ") && text != "Downloading update… 0%" &&
                   text != "Downloading update… 100%";
        },
        "the download's progress", downloading));
    EXPECT_EQ(downloading.size(), 1u) << "the progress is shown in one toast: " << downloading.dump();
    keep_picture("update-downloading.png");
    held_.release();

    json failed;
    ASSERT_NO_FATAL_FAILURE(wait_for_toast(
        [](const json& toast) {
            return toast["text"] == "The update could not be installed. You can download it manually.";
        },
        "the failure notice", failed));
    EXPECT_EQ(failed, json::array({{{"text", "The update could not be installed. You can download it manually."},
                                    {"buttons", {"Download"}}}}));
    keep_picture("update-failed.png");
    // The shell staged the setup program but did not start it; the backend is still running.
    EXPECT_TRUE(process_alive(backend_pid()));

    ASSERT_NO_FATAL_FAILURE(click_toast_button("Download"));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(opened_urls_); }, within()))
        << "the desktop was never asked to open the download link";
    EXPECT_EQ(read_text(opened_urls_), std::string(manual_download) + "\n");
}

}  // namespace
}  // namespace quelda::testing
