#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fw/urlpattern/urlpattern.hpp"

namespace {

using namespace fw::urlpattern;
using C = ComponentName;

Init init(std::initializer_list<std::pair<C, std::string>> present) {
    Init out;
    for (const auto& [name, value] : present) out[name] = value;
    return out;
}

struct ConstructorCase {
    std::string text;
    Init expected;
};

TEST(ConstructorString, FillsInSkippedComponentsOnlyWhenLeavingAStateAndGivesAHostnameAnEmptyPort) {
    const std::vector<ConstructorCase> cases{
        {"http://localhost:*/*", init({{C::Protocol, "http"}, {C::Hostname, "localhost"}, {C::Port, "*"}, {C::Pathname, "/*"}})},
        {"http://localhost:*", init({{C::Protocol, "http"}, {C::Hostname, "localhost"}, {C::Port, "*"}})},
        {"http://localhost:*/", init({{C::Protocol, "http"}, {C::Hostname, "localhost"}, {C::Port, "*"}, {C::Pathname, "/"}})},
        {"http://localhost:*/?#",
         init({{C::Protocol, "http"}, {C::Hostname, "localhost"}, {C::Port, "*"}, {C::Pathname, "/"}, {C::Search, ""}, {C::Hash, ""}})},
        {"http://localhost", init({{C::Protocol, "http"}, {C::Hostname, "localhost"}, {C::Port, ""}})},
        // Leaving the hostname for the search fills in the pathname: "/" for a special scheme.
        {"https://h?q", init({{C::Protocol, "https"}, {C::Hostname, "h"}, {C::Port, ""}, {C::Pathname, "/"}, {C::Search, "q"}})},
        {"foo://h?q", init({{C::Protocol, "foo"}, {C::Hostname, "h"}, {C::Port, ""}, {C::Pathname, ""}, {C::Search, "q"}})},
        {"https://h#f",
         init({{C::Protocol, "https"}, {C::Hostname, "h"}, {C::Port, ""}, {C::Pathname, "/"}, {C::Search, ""}, {C::Hash, "f"}})},
        // A regexp protocol that admits a special scheme goes on to the authority without slashes.
        {"(http|https):*", init({{C::Protocol, "(http|https)"}, {C::Hostname, "*"}, {C::Port, ""}})},
        // Leaving the protocol for the pathname fills in an empty hostname.
        {"(foo|bar):*", init({{C::Protocol, "(foo|bar)"}, {C::Hostname, ""}, {C::Port, ""}, {C::Pathname, "*"}})},
        {"mailto:*", init({{C::Protocol, "mailto"}, {C::Hostname, ""}, {C::Port, ""}, {C::Pathname, "*"}})},
        {"http://u:*@h/", init({{C::Protocol, "http"}, {C::Username, "u"}, {C::Password, "*"}, {C::Hostname, "h"}, {C::Port, ""}, {C::Pathname, "/"}})},
        // ":p" is a named group, so it stays in the username.
        {"http://u:p@h/", init({{C::Protocol, "http"}, {C::Username, "u:p"}, {C::Hostname, "h"}, {C::Port, ""}, {C::Pathname, "/"}})},
        {"http://[\\:\\:1]:8/", init({{C::Protocol, "http"}, {C::Hostname, "[\\:\\:1]"}, {C::Port, "8"}, {C::Pathname, "/"}})},
        // Nothing is filled in at the init state's end.
        {"/a/b", init({{C::Pathname, "/a/b"}})},
        {"?q", init({{C::Search, "q"}})},
        {"#f", init({{C::Hash, "f"}})},
        {"", init({{C::Pathname, ""}})},
        // A "?" after a wildcard is its modifier, not the start of the search.
        {"https://h/*?x", init({{C::Protocol, "https"}, {C::Hostname, "h"}, {C::Port, ""}, {C::Pathname, "/*?x"}})},
        {"https://h/{a:b}?x", init({{C::Protocol, "https"}, {C::Hostname, "h"}, {C::Port, ""}, {C::Pathname, "/{a:b}?x"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_constructor_string(c.text);
        ASSERT_TRUE(parsed) << parsed.error().message();
        for (auto name : component_names) EXPECT_EQ((*parsed)[name], c.expected[name]) << to_string(name);
    }
}

TEST(ConstructorString, AProtocolWhoseRegularExpressionCannotBeBuiltLeavesTheFlagUnsetAndParsingGoesOn) {
    auto parsed = parse_constructor_string("([a-):*");
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[C::Protocol], "([a-)");
    EXPECT_EQ((*parsed)[C::Pathname], "*");  // not special: no authority without slashes
    auto created = UrlPattern::create(*parsed);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, Error::Kind::Regex);
}

struct ErrorCase {
    std::string text;
    Error::Kind kind;
};

TEST(UrlPatternCreate, ErrorsCarryTheirKind) {
    const std::vector<ErrorCase> cases{
        {"/no/protocol", Error::Kind::MissingBaseUrl},
        {"https://h/:id(", Error::Kind::Tokenize},
        {"https://h/:a/:a", Error::Kind::PatternSyntax},
        {"https://h/{a", Error::Kind::PatternSyntax},
        {"https://exa mple/", Error::Kind::Url},
        {"https://h:70000/", Error::Kind::Url},
        {"ht tp://h/", Error::Kind::Url},
        {"https://h/([a-)", Error::Kind::Regex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto created = UrlPattern::create(c.text);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind, c.kind);
        EXPECT_FALSE(created.error().message().empty());
    }
}

TEST(UrlPatternCreate, AbsentComponentsBecomeWildcardsAndASpecialSchemesDefaultPortBecomesEmpty) {
    auto pattern = UrlPattern::create(init({{C::Protocol, "https"}, {C::Port, "443"}, {C::Pathname, "/x"}}));
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->pattern(C::Username), "*");
    EXPECT_EQ(pattern->pattern(C::Hostname), "*");
    EXPECT_EQ(pattern->pattern(C::Port), "");
    EXPECT_TRUE(pattern->test("https://any.host/x"));
    EXPECT_FALSE(pattern->test("https://any.host:444/x"));
}

// Cases where the standard's canonicalization goes through the URL parser.
TEST(UrlPatternCreate, CanonicalizesFixedTextAsTheUrlParserDoes) {
    auto port = UrlPattern::create("https://h:0080/");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->pattern(C::Port), "80");
    // An opaque host keeps its case in a parsed URL, so it does not match a lowercase pattern.
    auto opaque = UrlPattern::create("foo://example.com/*");
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(opaque->test("foo://example.com/x"));
    EXPECT_FALSE(opaque->test("foo://EXAMPLE.com/x"));
}

TEST(UrlPatternCreate, IgnoreCaseAppliesToPathSearchAndHashOnly) {
    auto pattern = UrlPattern::create("https://h/Foo?Q#H", Options{.ignore_case = true});
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(pattern->test("https://h/fOO?q#h"));
    auto sensitive = UrlPattern::create("https://h/Foo?Q#H");
    ASSERT_TRUE(sensitive);
    EXPECT_FALSE(sensitive->test("https://h/fOO?q#h"));
    EXPECT_TRUE(sensitive->test("https://h/Foo?Q#H"));
}

TEST(UrlPatternTest, NeverThrowsAndMatchesNothingForTextThatIsNoUrl) {
    auto pattern = UrlPattern::create("*://*");
    ASSERT_TRUE(pattern);
    for (std::string_view bad : {"", "not a url", "/relative", "http://", "http://[::1", "\xff\xfe", "http://h:99999/"}) {
        EXPECT_FALSE(pattern->test(bad)) << bad;
    }
}

TEST(UrlPatternTest, ALongUrlIsMatchedWithoutRunningOutOfStack) {
    auto pattern = UrlPattern::create("http://localhost:*/*");
    ASSERT_TRUE(pattern);
    std::string url = "http://localhost:1/";
    for (int i = 0; i < 60000; ++i) url += "ab/";
    url += "?" + std::string(60000, 'q');
    EXPECT_TRUE(pattern->test(url));
    auto segments = UrlPattern::create("http://localhost:*/:first/*");
    ASSERT_TRUE(segments);
    EXPECT_TRUE(segments->test(url));
}

TEST(UrlPatternTest, OnePatternServesManyThreadsAtOnce) {
    auto pattern = UrlPattern::create("http://localhost:*/:page");
    ASSERT_TRUE(pattern);
    std::vector<std::jthread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                std::string page = "p" + std::to_string(t * 10000 + i);
                auto result = pattern->exec("http://localhost:" + std::to_string(1000 + i) + "/" + page);
                if (!result || result->components[static_cast<int>(C::Pathname)].groups.at("page") != page) ++mismatches;
            }
        });
    }
    threads.clear();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
