/*
 * Tests the plain update manifest check: read_update_manifest parses a body into version, url and
 * notes, manifest_json gives the shape sent back, and manifest_address takes the address from
 * QUELDA_UPDATE_URL or a default. check_for_update fetches that address on a FakeApp and resolves
 * with the manifest, or with null for a status outside 2xx, an unreachable or empty address, or a
 * server slower than five seconds. It also checks that a proxy named in the environment is not
 * used.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support.hpp"
#include "support/fake_app.hpp"
#include "update/manifest.hpp"
#include "update/update_commands.hpp"

namespace quelda::update {
namespace {

using fw::json;
using testing::LocalServer;
using testing::ScopedEnv;

// What check_for_update resolved with; it never rejects.
json check_result() {
    // Each check uses a fresh FakeApp, so no state carries over between checks in one test.
    auto app = std::make_shared<quelda::testing::FakeApp>();
    quelda::testing::RecordedCall call("check_for_update");
    check_for_update(app, call.call);
    auto result = call.result();
    // A check must resolve successfully; if the call got no answer, the text "no answer" is
    // returned so the comparison fails visibly.
    EXPECT_TRUE(result && result->first);
    return result ? result->second : json("no answer");
}

class ManifestCheck : public ::testing::Test {
protected:
    // Serves `body` with `status` at /version.json and points QUELDA_UPDATE_URL at it.
    void serve(int status, std::string body) {
        // The handler copies status and body, so it still has them after serve returns.
        server.routes().Get("/version.json", [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "application/json");
        });
        server.start();
        address.emplace("QUELDA_UPDATE_URL", server.url("/version.json").c_str());
    }

    LocalServer server{false};
    std::optional<ScopedEnv> address;
};

TEST(ManifestReading, ReshapesTheManifest) {
    const std::string page = "https://quelda.example/#download";
    // The version must be a string and is kept as written, spaces included; a url or notes that is
    // not a string falls back to the download page and null; extra keys are dropped; a non-object,
    // trailing text or an empty body gives no manifest.
    const std::pair<std::string, json> cases[] = {
        {R"({"version":"2.0.0"})", {{"version", "2.0.0"}, {"url", page}, {"notes", nullptr}}},
        {R"({"version":"2.0.0","url":5,"notes":["a"]})", {{"version", "2.0.0"}, {"url", page}, {"notes", nullptr}}},
        {R"({"version":" 0.1 ","url":"http://x/","notes":"n","extra":1})",
         {{"version", " 0.1 "}, {"url", "http://x/"}, {"notes", "n"}}},
        {R"({"version":2})", nullptr},
        {R"(["2.0.0"])", nullptr},
        {R"({"url":"http://x/"})", nullptr},
        {R"({"version":"2.0.0"} trailing)", nullptr},
        {"", nullptr},
    };
    for (const auto& [body, expected] : cases) {
        auto manifest = read_update_manifest(body);
        EXPECT_EQ(manifest ? manifest_json(*manifest) : json(nullptr), expected) << body;
    }
}

// The variable is returned untrimmed; when it is unset or not valid UTF-8, the default address is
// used.
TEST(ManifestAddress, TheVariableIsUsedUnchangedAndOnlyWhenItIsUtf8) {
    {
        ScopedEnv unset("QUELDA_UPDATE_URL", std::nullopt);
        EXPECT_EQ(manifest_address(), "https://quelda.example/version.json");
    }
    {
        ScopedEnv set("QUELDA_UPDATE_URL", " http://127.0.0.1:1/x ");
        EXPECT_EQ(manifest_address(), " http://127.0.0.1:1/x ");
    }
    {
        ScopedEnv not_utf8("QUELDA_UPDATE_URL", "http://\xff/");
        EXPECT_EQ(manifest_address(), "https://quelda.example/version.json");
    }
}

TEST_F(ManifestCheck, ResolvesWithTheManifestFromAPlainHttpAddress) {
    serve(200, R"({"version":"1.0.0","notes":"Old but returned"})");
    EXPECT_EQ(check_result(), (json{{"version", "1.0.0"}, {"url", "https://quelda.example/#download"}, {"notes", "Old but returned"}}));
}

// 302 gives null as well, so the redirect is not followed even though /elsewhere.json would
// answer.
TEST_F(ManifestCheck, StatusesOutside2xxGiveNull) {
    for (int status : {302, 404, 500}) {
        LocalServer local(false);
        local.routes().Get("/version.json", [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_header("Location", "/elsewhere.json");
            response.set_content(R"({"version":"2.0.0"})", "application/json");
        });
        local.routes().Get("/elsewhere.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"version":"2.0.0"})", "application/json");
        });
        local.start();
        ScopedEnv env("QUELDA_UPDATE_URL", local.url("/version.json").c_str());
        EXPECT_EQ(check_result(), json(nullptr)) << status;
    }
}

// A 204 with an empty body gives null, and an empty variable gives null rather than falling back
// to the default as an unset one does.
TEST_F(ManifestCheck, A204OrAnUnreachableOrEmptyAddressGivesNull) {
    serve(204, "");
    EXPECT_EQ(check_result(), json(nullptr));
    auto unreachable = "http://127.0.0.1:" + std::to_string(testing::free_loopback_port()) + "/version.json";
    ScopedEnv closed("QUELDA_UPDATE_URL", unreachable.c_str());
    EXPECT_EQ(check_result(), json(nullptr));
    ScopedEnv empty("QUELDA_UPDATE_URL", "");
    EXPECT_EQ(check_result(), json(nullptr));
}

// Both proxies point at loopback ports taken from free_loopback_port, so a successful check shows
// the request went straight to the server.
TEST_F(ManifestCheck, NoProxyIsUsedEvenWhenTheEnvironmentNamesOne) {
    ScopedEnv proxy("http_proxy", ("http://127.0.0.1:" + std::to_string(testing::free_loopback_port())).c_str());
    ScopedEnv all_proxy("ALL_PROXY", ("http://127.0.0.1:" + std::to_string(testing::free_loopback_port())).c_str());
    serve(200, R"({"version":"2.0.0"})");
    EXPECT_EQ(check_result()["version"], "2.0.0");
}

// Waits the whole five-second limit once by design.
TEST_F(ManifestCheck, AServerSlowerThanFiveSecondsGivesNull) {
    // Shared with the handler, which may still be waking up when the test body has ended.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    // The shared_ptr keeps the gate alive for a handler that wakes after the test body ends.
    auto gate = std::make_shared<Gate>();
    server.routes().Get("/version.json", [gate](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(gate->mutex);
        // The handler blocks until the test opens the gate, which happens only after the check has
        // given up.
        gate->opened.wait(lock, [&] { return gate->open; });
        response.set_content(R"({"version":"2.0.0"})", "application/json");
    });
    server.start();
    ScopedEnv env("QUELDA_UPDATE_URL", server.url("/version.json").c_str());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check_result(), json(nullptr));
    // The check must have waited close to the full five-second limit before giving null.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4900));
    {
        // Opening the gate lets the blocked handler finish its response.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
}

}  // namespace
}  // namespace quelda::update
