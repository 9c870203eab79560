/*
 * Test fixture for the updater: UpdateTestApp turns exit_now into a thrown ProcessExit, and
 * UpdaterFixture sets up an app as Quelda 1.0.3, bundle "deb", with an empty PendingUpdate state
 * and an https LocalServer whose logger records each request. A test adds routes with serve, or
 * with serve_feed, which also starts the server and configures it as the one endpoint. It then
 * calls check to run check_native_update and reads back the recorded steps, requests and pending
 * update. Requests and steps are written from server and hook threads, so every access locks
 * mutex.
 */
#pragma once
// A fake application configured with a test updater, and a loopback https update server.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "state.hpp"
#include "support.hpp"
#include "support/fake_app.hpp"
#include "update/available_update.hpp"
#include "update/updater.hpp"

namespace quelda::update::testing {

// Thrown by UpdateTestApp::exit_now in place of ending the test process.
struct ProcessExit {
    int code;
};

class UpdateTestApp : public quelda::testing::FakeApp {
public:
    // Throwing instead of exiting keeps the test process alive and lets a test catch the exit
    // code.
    [[noreturn]] void exit_now(int code) override { throw ProcessExit{code}; }
};

class UpdaterFixture : public ::testing::Test {
protected:
    UpdaterFixture() {
        app->context_.config.product_name = "Quelda";
        app->context_.config.version = "1.0.3";
        app->context_.package_version = fw::SemVer{1, 0, 3, "", ""};
        app->context_.config.bundle_type = "deb";
        app->state().emplace_state<PendingUpdate>();
        // The logger runs on the server's handler threads, hence the lock.
        server.routes().set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        });
    }

    void configure(fw::json endpoints, std::string pubkey = "") {
        app->context_.config.plugins["updater"] = {
            {"endpoints", std::move(endpoints)},
            {"pubkey", std::move(pubkey)},
            {"windows", {{"installMode", "passive"}}},
        };
    }

    // Serves the JSON at `path` and makes it the one configured endpoint.
    void serve_feed(const fw::json& feed, const std::string& path = "/latest.json") {
        // The server starts here, so every other serve call must come before serve_feed.
        serve(path, 200, feed.dump());
        server.start();
        configure({server.url(path)});
    }

    void serve(const std::string& path, int status, std::string body) {
        server.routes().Get(path, [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            // An empty body sets only the status, with no content.
            if (!body.empty()) response.set_content(body, "application/json");
        });
    }

    // Runs check_native_update; gives (resolved, value).
    std::pair<bool, fw::json> check() {
        quelda::testing::RecordedCall call("check_native_update");
        run_check_native_update(app, call.call, hooks());
        auto result = call.result();
        EXPECT_TRUE(result.has_value());
        // A call that never resolved fails the expectation above and reads as (false, "no
        // answer").
        return result.value_or(std::pair{false, fw::json("no answer")});
    }

    UpdaterHooks hooks() {
        return {
            [this](fw::App&) { record("pre-install"); },
            [this](std::string_view line) { record("log: " + std::string(line)); },
        };
    }

    void record(std::string step) {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(step));
    }

    // Null when no update is pending; the PendingUpdate state itself always exists, since the
    // constructor placed it.
    AvailableUpdate* pending() { return app->state().require_state<PendingUpdate>().update.get(); }

    std::vector<std::string> recorded_steps() {
        std::lock_guard lock(mutex);
        return steps;
    }

    std::vector<httplib::Request> recorded_requests() {
        std::lock_guard lock(mutex);
        return requests;
    }

    static fw::json feed(const std::string& version) {
        return {{"version", version}, {"url", "https://download.example/Quelda.exe"}, {"signature", "c2lnbmF0dXJl"}};
    }

    // Keys in extra replace those in base; for example, with(feed("2.0.0"), {{"version",
    // "3.0.0"}}) keeps the url and signature but gives version 3.0.0.
    static fw::json with(fw::json base, const fw::json& extra) {
        base.update(extra);
        return base;
    }

    // Initialized first, so the certificate files exist and QUELDA_TEST_CA_FILE is set before the
    // https server and any test code.
    const TestCertificates& certificates = test_certificates();
    std::shared_ptr<UpdateTestApp> app = std::make_shared<UpdateTestApp>();
    std::mutex mutex;
    std::vector<std::string> steps;
    std::vector<httplib::Request> requests;
    // Last, so that it stops, with its handler threads, before what the handlers record into goes.
    LocalServer server{true};
};

}  // namespace quelda::update::testing
