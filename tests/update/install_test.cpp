/*
 * Drives run_install_native_update end to end against a local HTTP server: a pending
 * AvailableUpdate is put in the app state, its signed body is downloaded, checked against the test
 * key, staged in a folder under TMPDIR and handed to an InstallerLauncher. The NativeInstall
 * fixture records the steps taken (the pre-install hook, then the launcher start), the progress
 * and finished events, and how the call ended, either as an answer or as a ProcessExit carrying an
 * exit code. Tests cover the success path, progress pacing with and without a length, failed
 * downloads, bad signatures, archives, MSI packages, the real launcher refusing, and an update
 * found by check.
 */
#include <gtest/gtest.h>

#include "updater_fixture.hpp"

namespace quelda::update {
namespace {

namespace fs = std::filesystem;
using fw::json;
using testing::ProcessExit;
using testing::ScopedEnv;
using testing::SigningKey;
using testing::TempDir;

constexpr std::uint64_t mib = 1024 * 1024;
// libcurl hands the body over in pieces of at most this size.
constexpr std::uint64_t largest_piece = 16 * 1024;

// Builds size bytes starting with "MZ", which installer staging treats as an Nsis setup program,
// followed by a repeating run of 23 letters; setup_program(1000) gives "MZ" plus 998 letters.
std::string setup_program(std::size_t size) {
    std::string bytes = "MZ";
    for (std::size_t i = 2; i < size; ++i) bytes += static_cast<char>('a' + i % 23);
    return bytes;
}

class NativeInstall : public testing::UpdaterFixture {
protected:
    // Records the start instead of running a Windows installer.
    class RecordingLauncher final : public InstallerLauncher {
    public:
        explicit RecordingLauncher(NativeInstall& test) : test_(test) {}
        // Never refuses, so the install always goes on to start whatever kind was staged.
        std::expected<void, std::string> can_start(InstallerKind) const override { return {}; }
        // Logs "start" after any earlier step, such as pre-install, and keeps the command so the
        // test can check the program and parameters.
        void start(const InstallerCommand& command) override {
            test_.record("start");
            test_.started = command;
        }

    private:
        NativeInstall& test_;
    };

    // answer is set only if the call was resolved and exit_code only if the install ended the
    // program with ProcessExit; a successful install leaves the answer empty.
    struct Outcome {
        std::optional<std::pair<bool, json>> answer;
        std::optional<int> exit_code;
    };

    // The server runs for the whole test, and each test adds its own routes.
    NativeInstall() { server.start(); }

    // With announce_length the body is sent whole with its length; otherwise it is sent chunked,
    // at most 64 KiB per write and with no length, so the client cannot know the total.
    void serve_download(const std::string& path, std::string body, bool announce_length = true) {
        // Both handlers capture the shared body, so it outlives this call for as long as the
        // server keeps the routes.
        auto shared = std::make_shared<std::string>(std::move(body));
        if (announce_length) {
            server.routes().Get(path, [shared](const httplib::Request&, httplib::Response& response) {
                response.set_content(*shared, "application/octet-stream");
            });
            return;
        }
        server.routes().Get(path, [shared](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [shared](std::size_t offset, httplib::DataSink& sink) {
                // The provider is called again with the offset reached so far; once it equals the
                // size, the stream is closed.
                if (offset == shared->size()) {
                    sink.done();
                } else {
                    sink.write(shared->data() + offset, std::min<std::size_t>(64 * 1024, shared->size() - offset));
                }
                return true;
            });
        });
    }

    // Replaces any pending update with one pointing at path on the test server; the signature is
    // stored as given, so tests can plant a wrong one, and pre_install logs "pre-install" so its
    // order against "start" can be checked.
    void put_pending(const std::string& path, const std::string& signature) {
        app->state().require_state<PendingUpdate>().update = std::make_unique<AvailableUpdate>(AvailableUpdate{
            .version = "1.2.0",
            .download_url = server.url(path),
            .signature = signature,
            .product_name = "Quelda",
            .pubkey = key.public_key_base64(),
            .install_mode = InstallMode::Passive,
            .relaunch_args = {"--minimized", "/home/a user/doc.txt"},
            .user_agent = "quelda-updater/1.0.3",
            .pre_install = [this] { record("pre-install"); },
        });
    }

    // Serves `body` signed with the test key and makes it the pending update.
    void offer(const std::string& body, bool announce_length = true) {
        // Each offer gets a new path, so bodies offered earlier in the same test are never served
        // again.
        auto path = "/download/" + std::to_string(++downloads);
        serve_download(path, body, announce_length);
        put_pending(path, key.sign(body));
    }

    // A ProcessExit thrown by the command becomes exit_code; the answer is read either way, so an
    // install that ended the program shows as no answer.
    Outcome install(InstallerLauncher& launcher) {
        quelda::testing::RecordedCall call("install_native_update");
        Outcome outcome;
        try {
            run_install_native_update(app, call.call, launcher);
        } catch (const ProcessExit& exit) {
            outcome.exit_code = exit.code;
        }
        outcome.answer = call.result();
        return outcome;
    }

    Outcome install() {
        RecordingLauncher launcher(*this);
        return install(launcher);
    }

    std::vector<json> progress_events() const {
        std::vector<json> payloads;
        for (const auto& [name, payload] : app->events()) {
            if (name == "update-download-progress") payloads.push_back(payload);
        }
        return payloads;
    }

    // True only when the very last event is update-download-finished with a null payload, so any
    // event sent after it makes this false.
    bool finished() const {
        auto events = app->events();
        return !events.empty() && events.back() == std::pair<std::string, json>{"update-download-finished", nullptr};
    }

    // TMPDIR should hold exactly the one update folder; if it is empty, the failed expectation is
    // recorded and an empty path is returned.
    fs::path only_update_folder() const {
        auto entries = testing::list_folder(temp.path());
        EXPECT_EQ(entries.size(), 1u);
        return entries.empty() ? fs::path() : entries.front();
    }

    static std::pair<bool, json> rejected(const std::string& text) { return {false, json(text)}; }

    SigningKey key;
    TempDir temp;
    // TMPDIR points at temp, so update folders are made where the tests can list them.
    ScopedEnv tmpdir{"TMPDIR", temp.path().c_str()};
    std::optional<InstallerCommand> started;
    int downloads = 0;
};

// The pending update is taken even when the download fails: after the 404, a second install again
// finds none, and neither failure sends an event or runs a step.
TEST_F(NativeInstall, WithoutAPendingUpdateItRejects) {
    auto outcome = install();
    EXPECT_EQ(outcome.answer, rejected("no pending update — call check_native_update first"));
    put_pending("/missing", "unused");
    EXPECT_EQ(install().answer, rejected("Download request failed with status: 404 Not Found"));
    EXPECT_EQ(install().answer, rejected("no pending update — call check_native_update first"));
    EXPECT_TRUE(app->events().empty());
    EXPECT_TRUE(recorded_steps().empty());
}

// For 2.5 MiB the full path runs: pre-install, then start, then exit code 0, with the file written
// as downloaded and the pending update cleared.
TEST_F(NativeInstall, DownloadsVerifiesStopsTheBackendStartsTheSetupProgramAndExits) {
    const std::string program = setup_program(2 * mib + mib / 2);
    offer(program);
    auto outcome = install();

    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_FALSE(outcome.answer) << "the call is left unanswered when the program ends";
    EXPECT_EQ(recorded_steps(), (std::vector<std::string>{"pre-install", "start"}));
    auto folder = only_update_folder();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, (folder / "Quelda-1.2.0-installer.exe").string());
    // Passive mode gives /P /R, /UPDATE follows, and the relaunch arguments come after /ARGS, with
    // the one holding a space quoted.
    EXPECT_EQ(started->parameters, R"(/P /R /UPDATE /ARGS --minimized "/home/a user/doc.txt")");
    EXPECT_EQ(testing::read_text(started->program), program);
    EXPECT_EQ(app->state().require_state<PendingUpdate>().update, nullptr);

    // The download request must ask for octet-stream and carry the pending update's user agent.
    auto request = recorded_requests().back();
    EXPECT_EQ(request.get_header_value("Accept"), "application/octet-stream");
    EXPECT_EQ(request.get_header_value("User-Agent"), "quelda-updater/1.0.3");
}

// With a known length of 2.5 MiB, there is one event after each full MiB and one at the end, three
// in all; since pieces are at most largest_piece, a MiB event can land up to one piece past the
// MiB.
TEST_F(NativeInstall, ProgressComesEveryMibAndAtTheAnnouncedEnd) {
    const std::uint64_t size = 2 * mib + mib / 2;
    offer(setup_program(size));
    install();
    auto events = progress_events();
    ASSERT_EQ(events.size(), 3u);
    // total is the announced length in every event.
    for (const auto& event : events) EXPECT_EQ(event["total"], size);
    auto first = events[0]["downloaded"].get<std::uint64_t>(), second = events[1]["downloaded"].get<std::uint64_t>();
    EXPECT_GE(first, mib);
    EXPECT_LT(first, mib + largest_piece);
    EXPECT_GE(second - first, mib);
    EXPECT_LT(second - first, mib + largest_piece);
    // The last event reports the whole size, so the end is always reported when the length is
    // known.
    EXPECT_EQ(events[2]["downloaded"], size);
    EXPECT_EQ(events[2].begin().key(), "downloaded");
    EXPECT_TRUE(finished());
}

// Without a length, total is null and only full MiBs send events: 2.5 MiB gives events near 1 and
// 2 MiB, the last half MiB sends none, and the finished event still comes.
TEST_F(NativeInstall, WithoutALengthTheLastPartialMibSendsNoProgress) {
    offer(setup_program(2 * mib + mib / 2), false);
    auto outcome = install();
    EXPECT_EQ(outcome.exit_code, 0);
    auto events = progress_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["total"], nullptr);
    EXPECT_GE(events[1]["downloaded"].get<std::uint64_t>(), 2 * mib);
    EXPECT_LT(events[1]["downloaded"].get<std::uint64_t>(), 2 * mib + mib / 2);
    EXPECT_TRUE(finished());
}

// Neither a 404 nor a refused connection sends progress or a finished event; the connection error
// is only checked for the "Failed to connect" part.
TEST_F(NativeInstall, AFailedDownloadSendsNoFinishedEvent) {
    put_pending("/missing", "unused");
    EXPECT_EQ(install().answer, rejected("Download request failed with status: 404 Not Found"));
    EXPECT_TRUE(app->events().empty());

    // The route only sets up a pending update; its URL is then swapped for a loopback port taken
    // from free_loopback_port, so the connection is expected to be refused.
    put_pending("/", "unused");
    auto unreachable = "http://127.0.0.1:" + std::to_string(testing::free_loopback_port()) + "/setup.exe";
    app->state().require_state<PendingUpdate>().update->download_url = unreachable;
    auto outcome = install();
    ASSERT_TRUE(outcome.answer);
    EXPECT_FALSE(outcome.answer->first);
    EXPECT_NE(outcome.answer->second.get<std::string>().find("Failed to connect"), std::string::npos);
    EXPECT_TRUE(app->events().empty());
}

// Both signature failures come after the download, so finished is still sent, but before staging,
// so no Quelda- folder exists and no step runs.
TEST_F(NativeInstall, ABadSignatureRejectsAfterTheDownloadAndBeforeAnythingIsWritten) {
    const std::string program = setup_program(1000);
    serve_download("/download", program);
    SigningKey other;
    const std::pair<std::string, std::string> cases[] = {
        {other.sign(program), "The signature was created with a different key than the one provided"},
        {key.sign(program + "x"), "The signature verification failed"},
    };
    // The same served body is reused with each signature, so only the signature differs between
    // cases.
    for (const auto& [signature, message] : cases) {
        put_pending("/download", signature);
        EXPECT_EQ(install().answer, rejected(message));
        EXPECT_TRUE(finished());
    }
    for (const auto& entry : testing::list_folder(temp.path())) {
        EXPECT_FALSE(entry.filename().string().starts_with("Quelda-")) << entry;
    }
    EXPECT_TRUE(recorded_steps().empty());
}

// The real launcher for this platform refuses the Nsis program after staging: the file stays,
// pre-install never runs, the program does not exit, and the pending update is gone.
TEST_F(NativeInstall, OnThisPlatformTheSetupProgramIsRefusedBeforeTheBackendIsStopped) {
    offer(setup_program(1000));
    auto launcher = platform_installer_launcher();
    auto outcome = install(*launcher);
    EXPECT_EQ(outcome.answer, rejected("an NSIS setup program cannot be started on Linux; please install the update manually"));
    EXPECT_FALSE(outcome.exit_code);
    EXPECT_TRUE(recorded_steps().empty());
    EXPECT_TRUE(fs::exists(only_update_folder() / "Quelda-1.2.0-installer.exe"));
    EXPECT_EQ(install().answer, rejected("no pending update — call check_native_update first"));
}

// The started program is the archive's own setup entry in the update folder, not a name built from
// product and version.
TEST_F(NativeInstall, AnArchiveIsExtractedAndItsSetupProgramStarted) {
    offer(testing::zip_archive({{"readme.txt", "read me"}, {"Quelda-setup.exe", "MZ inside"}}));
    auto outcome = install();
    EXPECT_EQ(outcome.exit_code, 0);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, (only_update_folder() / "Quelda-setup.exe").string());
    EXPECT_TRUE(started->parameters.starts_with("/P /R /UPDATE /ARGS ")) << started->parameters;
}

// An archive without an installer, one with an escaping entry, and bytes of no known kind are each
// refused with their own message and run no step.
TEST_F(NativeInstall, ArchivesWithoutAnInstallerOrWithEscapingEntriesAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {testing::zip_archive({{"readme.txt", "read me"}}), "binary for the current target not found in the archive"},
        {testing::zip_archive({{"setup.exe", "MZ"}, {"../x", "out"}}), "archive entry escapes the update folder: ../x"},
        {"#!/bin/sh\necho not an installer\n", "invalid updater binary format"},
    };
    for (const auto& [body, message] : cases) {
        offer(body);
        EXPECT_EQ(install().answer, rejected(message));
    }
    // ../x would land in temp itself, next to the update folder, so its absence shows nothing was
    // written.
    EXPECT_FALSE(fs::exists(temp.path() / "x"));
    EXPECT_TRUE(recorded_steps().empty());
}

// SYSTEMROOT decides the msiexec path, and the relaunch arguments go into LAUNCHAPPARGS with their
// inner quotes doubled.
TEST_F(NativeInstall, AnMsiPackageRunsThroughMsiexec) {
    ScopedEnv systemroot("SYSTEMROOT", "C:\\Windows");
    offer("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package");
    auto outcome = install();
    EXPECT_EQ(outcome.exit_code, 0);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, "C:\\Windows\\System32\\msiexec.exe");
    auto package = only_update_folder() / "Quelda-1.2.0-installer.msi";
    EXPECT_EQ(started->parameters, "/i \"" + package.string() +
                                       "\" /passive /promptrestart AUTOLAUNCHAPP=True "
                                       "LAUNCHAPPARGS=\"--minimized \"\"/home/a user/doc.txt\"\"\"");
}

// An update found by check becomes the pending one that install then downloads, and pre-install
// runs before start as it does after a direct offer.
TEST_F(NativeInstall, ACheckedUpdateInstallsWithTheSupervisorsHook) {
    const std::string program = setup_program(5000);
    serve_download("/Quelda-2.0.0.exe", program);
    serve("/latest.json", 200,
          json{{"version", "2.0.0"}, {"url", server.url("/Quelda-2.0.0.exe")}, {"signature", key.sign(program)}}.dump());
    configure({server.url("/latest.json")}, key.public_key_base64());
    ScopedEnv no_override("QUELDA_UPDATER_URL", std::nullopt);
    // The check answers with the version and null notes, since the feed gives none.
    ASSERT_EQ(check(), (std::pair{true, json{{"version", "2.0.0"}, {"notes", nullptr}}}));
    auto outcome = install();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(recorded_steps(), (std::vector<std::string>{"pre-install", "start"}));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, (only_update_folder() / "Quelda-2.0.0-installer.exe").string());
    EXPECT_TRUE(started->parameters.starts_with("/P /R /UPDATE /ARGS")) << started->parameters;
}

}  // namespace
}  // namespace quelda::update
