// Differential tests against the expected results that a JavaScript implementation of the URL
// Pattern standard and the JavaScript URL parser gave for the same inputs (oracle/generate.mjs).
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "fw/urlpattern/url.hpp"
#include "fw/urlpattern/urlpattern.hpp"

namespace {

using namespace fw::urlpattern;
using nlohmann::json;

// The oracle JSON is parsed once, on first use, from the path in URLPATTERN_ORACLE_JSON. The
// function-local static runs that initialization once; a parse failure throws into whichever test
// calls this first.
const json& oracle() {
    static const json expected = [] {
        std::ifstream in(URLPATTERN_ORACLE_JSON);
        return json::parse(in);
    }();
    return expected;
}

TEST(UrlOracle, ParsesAsTheJavaScriptUrlParserDoes) {
    for (const auto& c : oracle()["urls"]) {
        std::string input = c["input"];
        SCOPED_TRACE(input);
        auto url = parse_url(input);
        EXPECT_EQ(url.has_value(), c["valid"].get<bool>());
        // Skipping on any disagreement avoids dereferencing an empty result; the mismatch is
        // already reported by the line above.
        if (!url || !c["valid"].get<bool>()) continue;
        EXPECT_EQ(url->href(), c["href"]);
        EXPECT_EQ(url->scheme, c["protocol"]);
        EXPECT_EQ(url->username, c["username"]);
        EXPECT_EQ(url->password, c["password"]);
        // An absent host, port, query or fragment is compared as an empty string, the form the
        // oracle records for it.
        EXPECT_EQ(url->host.value_or(""), c["hostname"]);
        EXPECT_EQ(url->port ? std::to_string(*url->port) : "", c["port"]);
        EXPECT_EQ(url->pathname(), c["pathname"]);
        EXPECT_EQ(url->query.value_or(""), c["search"]);
        EXPECT_EQ(url->fragment.value_or(""), c["hash"]);
    }
}

// Rebuilds a match as the oracle's JSON shape. Each component name maps to an object of group
// names, each giving the captured text, or null for a group that captured nothing.
json groups_of(const MatchResult& result) {
    json out = json::object();
    for (auto name : component_names) {
        json groups = json::object();
        for (const auto& [key, value] : result[name].groups) groups[key] = value ? json(*value) : json(nullptr);
        out[std::string(to_string(name))] = groups;
    }
    return out;
}

TEST(UrlPatternOracle, CompilesAndMatchesAsTheJavaScriptImplementationDoes) {
    for (const auto& c : oracle()["patterns"]) {
        std::string text = c["pattern"];
        SCOPED_TRACE(text);
        auto pattern = UrlPattern::create(text);
        EXPECT_EQ(pattern.has_value(), c["valid"].get<bool>()) << (pattern ? "" : pattern.error().message());
        if (!pattern || !c["valid"].get<bool>()) continue;
        for (auto name : component_names) {
            EXPECT_EQ(pattern->pattern(name), c["components"][std::string(to_string(name))]) << to_string(name);
        }
        EXPECT_EQ(pattern->has_regexp_groups(), c["hasRegExpGroups"].get<bool>());
        for (const auto& u : c["urls"]) {
            std::string input = u["input"];
            SCOPED_TRACE(input);
            auto result = pattern->exec(input);
            // An error here ends the whole test, since ASSERT returns from the test body.
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(result->has_value(), u["match"].get<bool>());
            // test() must agree with exec() on the same expectation.
            EXPECT_EQ(pattern->test(input), (std::expected<bool, Error>(u["match"].get<bool>())));
            if (*result && u["match"].get<bool>()) {
                EXPECT_EQ(groups_of(**result), u["groups"]);
            }
        }
    }
}

}  // namespace
