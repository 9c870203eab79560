/*
 * Tests the native update check against a local server run by UpdaterFixture. Each test sets the
 * endpoints with configure, optionally plants an earlier pending update, calls check() and
 * inspects the result and pending(). check() gives a pair: whether the check resolved, and then an
 * offered update's version and notes, null for none, or an error message. The tests pin down
 * version comparison, the platform fallback, template filling, the order in which endpoints are
 * tried, and the rules for the QUELDA_UPDATER_URL override.
 */
#include <gtest/gtest.h>

#include "updater_fixture.hpp"

namespace quelda::update {
namespace {

using fw::json;
using testing::LocalServer;
using testing::ScopedEnv;

// no_override unsets QUELDA_UPDATER_URL for each test, so the configured endpoints are used, and
// restores it afterwards.
class NativeCheck : public testing::UpdaterFixture {
protected:
    ScopedEnv no_override{"QUELDA_UPDATER_URL", std::nullopt};

    // Plants a 0.9.0 update, so a test can tell whether a check cleared it, replaced it or kept
    // it.
    void keep_an_earlier_update() {
        app->state().require_state<PendingUpdate>().update =
            std::make_unique<AvailableUpdate>(AvailableUpdate{.version = "0.9.0"});
    }
};

// The running version is 1.0.3, as the template test shows. Equal, lower and 1.0.3-rc.1 are not
// offered, since a pre-release sorts below its release. 1.0.4-beta.1 is newer, and a leading "v"
// is stripped from the offered version.
TEST_F(NativeCheck, OffersOnlyAStrictlyNewerVersion) {
    const std::pair<json, json> cases[] = {
        {feed("1.0.3"), nullptr},
        {feed("1.0.2"), nullptr},
        {feed("1.0.3-rc.1"), nullptr},
        {feed("1.0.4-beta.1"), {{"version", "1.0.4-beta.1"}, {"notes", nullptr}}},
        {feed("v1.2.0"), {{"version", "1.2.0"}, {"notes", nullptr}}},
        {with(feed("2.0.0"), {{"notes", "Faster"}}), {{"version", "2.0.0"}, {"notes", "Faster"}}},
    };
    int served = 0;
    // The index in the path picks the case, so one server serves them all; served proves each case
    // made exactly one request.
    server.routes().Get(R"(/feed/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(cases[std::stoi(request.matches[1])].first.dump(), "application/json");
        ++served;
    });
    server.start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        configure({server.url("/feed/" + std::to_string(i))});
        auto [resolved, value] = check();
        EXPECT_TRUE(resolved) << value;
        EXPECT_EQ(value, cases[i].second) << cases[i].first;
        // An update is stored exactly when one is offered. The cases that offer none come first,
        // so the later offers are what leave an update stored.
        EXPECT_EQ(pending() != nullptr, !cases[i].second.is_null());
    }
    EXPECT_EQ(served, static_cast<int>(std::size(cases)));
    // These come from the last offered case, whose platform entry feed() supplies.
    EXPECT_EQ(pending()->download_url, "https://download.example/Quelda.exe");
    EXPECT_EQ(pending()->signature, "c2lnbmF0dXJl");
    EXPECT_EQ(pending()->product_name, "Quelda");
}

// A 204 resolves with no update and clears the earlier one, unlike a failed check.
TEST_F(NativeCheck, A204EmptiesTheEarlierUpdate) {
    serve("/latest.json", 204, "");
    server.start();
    configure({server.url("/latest.json")});
    keep_an_earlier_update();
    EXPECT_EQ(check(), (std::pair{true, json(nullptr)}));
    EXPECT_EQ(pending(), nullptr);
}

TEST_F(NativeCheck, AFailedCheckKeepsTheEarlierUpdate) {
    const std::pair<json, std::string> cases[] = {
        {with(feed("2.0.0"), {{"name", "2.0.0"}}), "duplicate field `version`"},
        {{{"version", "2.0.0"}, {"url", "https://d.example/a"}}, "the `signature` field was not set on the updater response"},
        {{{"version", "2.0.0"}, {"platforms", {{"darwin-aarch64", {{"url", "https://d.example/m"}, {"signature", "s"}}}}}},
         "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
         "`platforms` object"},
    };
    server.routes().Get(R"(/feed/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(cases[std::stoi(request.matches[1])].first.dump(), "application/json");
    });
    // A body that is not JSON fails with a decoding error and also keeps the earlier update.
    server.routes().Get("/garbage", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html>", "text/html");
    });
    server.start();
    keep_an_earlier_update();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        configure({server.url("/feed/" + std::to_string(i))});
        EXPECT_EQ(check(), (std::pair{false, json(cases[i].second)}));
        ASSERT_NE(pending(), nullptr);
        EXPECT_EQ(pending()->version, "0.9.0");
    }
    configure({server.url("/garbage")});
    auto [resolved, error] = check();
    EXPECT_FALSE(resolved);
    EXPECT_TRUE(error.get<std::string>().starts_with("error decoding response body: ")) << error;
    EXPECT_EQ(pending()->version, "0.9.0");
}

// A missing platform matters only when the version is newer: 1.0.0 resolves with null, where a
// newer 2.0.0 with the same gap would fail.
TEST_F(NativeCheck, PlatformsAreUsedOnlyForANewerVersion) {
    json only_plain = {{"version", "2.0.0"},
                       {"platforms", {{"linux-x86_64", {{"url", "https://d.example/plain"}, {"signature", "p"}}}}}};
    json only_other = {{"version", "1.0.0"},
                       {"platforms", {{"darwin-aarch64", {{"url", "https://d.example/m"}, {"signature", "m"}}}}}};
    serve("/plain", 200, only_plain.dump());
    serve("/other", 200, only_other.dump());
    server.start();
    configure({server.url("/plain")});
    EXPECT_EQ(check(), (std::pair{true, json{{"version", "2.0.0"}, {"notes", nullptr}}}));
    EXPECT_EQ(pending()->download_url, "https://d.example/plain");
    configure({server.url("/other")});
    EXPECT_EQ(check(), (std::pair{true, json(nullptr)}));
}

// The route matches only the filled path (1.0.3, linux, x86_64, deb), so a 200 proves the path was
// filled. The recorded request shows the query and the headers.
TEST_F(NativeCheck, TemplateVariablesAreFilledInPathAndQuery) {
    serve("/1.0.3/linux/x86_64/deb/latest.json", 200, feed("1.0.0").dump());
    server.start();
    configure({server.url("/{{current_version}}/{{target}}/{{arch}}/{{bundle_type}}/latest.json?v={{current_version}}&b={{bundle_type}}")});
    EXPECT_EQ(check(), (std::pair{true, json(nullptr)}));
    auto requests = recorded_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].get_param_value("v"), "1.0.3");
    EXPECT_EQ(requests[0].get_param_value("b"), "deb");
    EXPECT_EQ(requests[0].get_header_value("Accept"), "application/json");
    EXPECT_EQ(requests[0].get_header_value("User-Agent"), "quelda-updater/1.0.3");
}

// With the bundle type cleared, {{bundle_type}} fills as "unknown".
TEST_F(NativeCheck, WithoutABundleMarkerTheTypeIsUnknown) {
    app->context_.config.bundle_type.clear();
    serve("/unknown/latest.json", 200, feed("1.0.0").dump());
    server.start();
    configure({server.url("/{{bundle_type}}/latest.json")});
    EXPECT_EQ(check(), (std::pair{true, json(nullptr)}));
}

// "+", DEL, control bytes and each byte of a non-ASCII character become %XX; letters, digits, dots
// and hyphens stay.
TEST(VersionTemplate, PercentEncodesPlusControlDeleteAndNonAscii) {
    EXPECT_EQ(percent_encode_version("1.0.3"), "1.0.3");
    EXPECT_EQ(percent_encode_version("1.0.3+build\x7f\x01\xc3\xa9-rc"), "1.0.3%2Bbuild%7F%01%C3%A9-rc");
}

TEST_F(NativeCheck, EndpointsAreTriedInOrder) {
    // A port nothing listens on, so connecting to it fails, and the failure names the port.
    int closed = testing::free_loopback_port();
    auto unreachable = "https://127.0.0.1:" + std::to_string(closed) + "/latest.json";
    serve("/500", 500, "");
    serve("/404", 404, "");
    serve("/204", 204, "");
    serve("/newer", 200, feed("3.0.0").dump());
    server.start();

    // A 500 moves on to the next endpoint.
    configure({server.url("/500"), server.url("/newer")});
    EXPECT_EQ(check(), (std::pair{true, json{{"version", "3.0.0"}, {"notes", nullptr}}}));

    // When no endpoint succeeds, the error reported carries the connection failure rather than the
    // later 404.
    configure({unreachable, server.url("/404")});
    auto [resolved, error] = check();
    EXPECT_FALSE(resolved);
    EXPECT_NE(error.get<std::string>().find("port " + std::to_string(closed)), std::string::npos) << error;

    // A 204 after a failed endpoint still resolves with null.
    configure({unreachable, server.url("/204")});
    EXPECT_EQ(check(), (std::pair{true, json(nullptr)}));

    // HTTP failures alone give the generic message.
    configure({server.url("/404"), server.url("/500")});
    EXPECT_EQ(check(), (std::pair{false, json("Could not fetch a valid release JSON from the remote")}));
}

// Both are rejected before any request is made.
TEST_F(NativeCheck, TheConfigurationMustNameHttpsEndpoints) {
    configure(json::array());
    EXPECT_EQ(check(), (std::pair{false, json("Updater does not have any endpoints set.")}));
    configure({"http://127.0.0.1:1/latest.json"});
    EXPECT_EQ(check(), (std::pair{false, json("The configured updater endpoint must use a secure protocol like `https`.")}));
}

// The configured endpoint at port 1 would fail, so success proves the override replaced it; the
// override is recorded as a log step.
TEST_F(NativeCheck, TheVariableReplacesTheEndpointsWhenItIsHttps) {
    serve("/override.json", 200, feed("2.5.0").dump());
    server.start();
    configure({"https://127.0.0.1:1/never.json"});
    auto address = server.url("/override.json");
    ScopedEnv override("QUELDA_UPDATER_URL", address.c_str());
    EXPECT_EQ(check(), (std::pair{true, json{{"version", "2.5.0"}, {"notes", nullptr}}}));
    EXPECT_EQ(recorded_steps(), std::vector<std::string>{"log: Updater endpoint overridden: " + address});
}

// Plain http, text and an empty value are each rejected, the earlier update stays, and no step is
// logged.
TEST_F(NativeCheck, ABadVariableRejectsAndKeepsTheEarlierUpdate) {
    configure({"https://127.0.0.1:1/never.json"});
    keep_an_earlier_update();
    const std::pair<const char*, std::string> cases[] = {
        {"http://127.0.0.1:1/latest.json",
         "rejected QUELDA_UPDATER_URL: The configured updater endpoint must use a secure protocol like `https`."},
        {"not a url", "invalid QUELDA_UPDATER_URL: Bad scheme"},
        {"", "invalid QUELDA_UPDATER_URL: Bad scheme"},
    };
    for (const auto& [value, message] : cases) {
        ScopedEnv override("QUELDA_UPDATER_URL", value);
        EXPECT_EQ(check(), (std::pair{false, json(message)})) << value;
        EXPECT_EQ(pending()->version, "0.9.0");
    }
    EXPECT_TRUE(recorded_steps().empty());
}

}  // namespace
}  // namespace quelda::update
