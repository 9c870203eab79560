/*
 * Exercises UrlPattern end to end. It covers how parse_constructor_string splits a pattern string
 * into components, how create() canonicalizes components and labels its errors by kind, and how
 * test() and exec() match URLs. It also checks a regex engine that gives up, very long URLs, and
 * one pattern shared by several threads. The helpers tested and init keep the cases short: init
 * sets only the listed components and leaves every other one absent, which is not the same as set
 * to empty.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fw/urlpattern/urlpattern.hpp"

namespace {

using namespace fw::urlpattern;
using C = ComponentName;

// The answer of test(), with an error counted as a test failure.
bool tested(const UrlPattern& pattern, std::string_view url) {
    auto answer = pattern.test(url);
    // The message is streamed only when the expectation fails, so error() is read only when there
    // is one.
    EXPECT_TRUE(answer.has_value()) << url << ": " << answer.error().message();
    // After a recorded error, the answer counts as false so the caller's own expectation still
    // gets a bool.
    return answer.value_or(false);
}

// Unlisted components stay absent. The cases rely on that to tell "" from not given: "" yields
// Pathname "", while "/a/b" leaves the protocol absent.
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
    // Each case lists every component the parser sets. Comparing all component_names then also
    // proves that the rest stay absent.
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
        // Optionals are compared, so a component set to "" and one left absent are told apart.
        for (auto name : component_names) EXPECT_EQ((*parsed)[name], c.expected[name]) << to_string(name);
    }
}

TEST(ConstructorString, AProtocolWhoseRegularExpressionCannotBeBuiltLeavesTheFlagUnsetAndParsingGoesOn) {
    // "([a-)" cannot be built as a regular expression, so the protocol is not treated as admitting
    // a special scheme. The "*" therefore lands in the pathname, and the failure surfaces only at
    // create().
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
    // One input per error kind. No protocol and no base URL; an unclosed regexp; a repeated group
    // name; an unclosed "{"; a space in the host or scheme; and a port above 65535.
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
        // Every error also carries a readable message.
        EXPECT_FALSE(created.error().message().empty());
    }
}

TEST(UrlPatternCreate, AbsentComponentsBecomeWildcardsAndASpecialSchemesDefaultPortBecomesEmpty) {
    // Username and hostname were not given and become "*". The port "443" is the https default and
    // is canonicalized to "", so only URLs with the default port match, and ":444" does not.
    auto pattern = UrlPattern::create(init({{C::Protocol, "https"}, {C::Port, "443"}, {C::Pathname, "/x"}}));
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->pattern(C::Username), "*");
    EXPECT_EQ(pattern->pattern(C::Hostname), "*");
    EXPECT_EQ(pattern->pattern(C::Port), "");
    EXPECT_TRUE(tested(*pattern, "https://any.host/x"));
    EXPECT_FALSE(tested(*pattern, "https://any.host:444/x"));
}

// Cases where the standard's canonicalization goes through the URL parser.
TEST(UrlPatternCreate, CanonicalizesFixedTextAsTheUrlParserDoes) {
    // Leading zeros go as in the URL parser: "0080" becomes "80".
    auto port = UrlPattern::create("https://h:0080/");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->pattern(C::Port), "80");
    // An opaque host keeps its case in a parsed URL, so it does not match a lowercase pattern.
    auto opaque = UrlPattern::create("foo://example.com/*");
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(tested(*opaque, "foo://example.com/x"));
    EXPECT_FALSE(tested(*opaque, "foo://EXAMPLE.com/x"));
}

// A hostname or a port is cleaned up as the URL parser cleans up one it reads on its own; the
// expected texts are what browsers give for the same patterns.
TEST(UrlPatternCreate, AHostnameOrAPortIsCleanedUpAsTheUrlParserReadsIt) {
    // A nullopt expected means create() must refuse the Init.
    struct Case {
        Init init;
        C name;
        std::optional<std::string> expected;  // nothing: refused
    };
    // Traced: tab and newline are stripped from a hostname, and "/", "#" or a backslash ends it,
    // so "/path" leaves "". A space is refused. A port keeps its leading digits ("8080abc" gives
    // "8080"), is stripped of tabs ("8\t0" gives "80"), is refused with no leading digit, and is
    // refused when the digits exceed 65535 ("99999x").
    const std::vector<Case> cases{
        {init({{C::Hostname, "exa\tmple.com"}}), C::Hostname, "example.com"},
        {init({{C::Hostname, "exa\nmple.com"}}), C::Hostname, "example.com"},
        {init({{C::Hostname, "example.com/path"}}), C::Hostname, "example.com"},
        {init({{C::Hostname, "example.com#x"}}), C::Hostname, "example.com"},
        {init({{C::Hostname, "example.com\\\\x"}}), C::Hostname, "example.com"},
        {init({{C::Hostname, "/path"}}), C::Hostname, ""},
        {init({{C::Hostname, "exa mple.com"}}), C::Hostname, std::nullopt},
        {init({{C::Port, "8080abc"}}), C::Port, "8080"},
        {init({{C::Port, "8080/x"}}), C::Port, "8080"},
        {init({{C::Port, "8\t0"}}), C::Port, "80"},
        {init({{C::Port, "abc"}}), C::Port, std::nullopt},
        {init({{C::Port, "99999x"}}), C::Port, std::nullopt},
    };
    for (const auto& c : cases) {
        // Every case sets the component it names, so the trace shows the raw input under test.
        SCOPED_TRACE(*c.init[c.name]);
        auto pattern = UrlPattern::create(c.init);
        ASSERT_EQ(pattern.has_value(), c.expected.has_value()) << (pattern ? "" : pattern.error().message());
        if (pattern) {
            EXPECT_EQ(pattern->pattern(c.name), *c.expected);
        }
    }
    // A group that runs from the hostname into the path belongs to the hostname, cut where the path
    // would begin.
    auto grouped = UrlPattern::create("https://{sub.}?example{.com/}foo");
    ASSERT_TRUE(grouped) << grouped.error().message();
    EXPECT_EQ(grouped->pattern(C::Hostname), "{sub.}?example.com");
    EXPECT_EQ(grouped->pattern(C::Pathname), "*");
    EXPECT_TRUE(tested(*grouped, "https://sub.example.com/foo"));
    EXPECT_TRUE(tested(*grouped, "https://example.com/"));
    // A group holding only the path's "/" keeps its braces but loses the slash, leaving an empty
    // optional group.
    auto emptied = UrlPattern::create("https://example.com{/}?");
    ASSERT_TRUE(emptied) << emptied.error().message();
    EXPECT_EQ(emptied->pattern(C::Hostname), "example.com{}?");
    EXPECT_EQ(emptied->pattern(C::Pathname), "*");
    EXPECT_TRUE(tested(*emptied, "https://example.com/"));
    // In a pattern string, "8x" is cut to its digits rather than refused.
    auto port = UrlPattern::create("https://example.com:8x/");
    ASSERT_TRUE(port) << port.error().message();
    EXPECT_EQ(port->pattern(C::Port), "8");
}

TEST(UrlPatternCreate, ComponentsThatAreNotUtf8AreAnError) {
    for (auto name : component_names) {
        Init bad;
        // A lone 0xE9 byte with no continuation bytes is not valid UTF-8, and each component must
        // reject it as PatternSyntax.
        bad[name] = "caf\xe9";
        auto created = UrlPattern::create(bad);
        ASSERT_FALSE(created) << to_string(name);
        EXPECT_EQ(created.error().kind, Error::Kind::PatternSyntax);
    }
}

// Catastrophic backtracking: the engine gives up at its match limit. For a deny entry, taking that
// for "no match" would let the URL through.
TEST(UrlPatternTest, AnEngineThatGivesUpIsAnErrorNotANo) {
    // "(?:a|a)+" gives two ways to match each "a". With 40 of them and no closing "b" or "c", the
    // combinations to try double per character until the engine stops.
    auto pattern = UrlPattern::create("https://h/:x((?:a|a)+(?:b|c))");
    ASSERT_TRUE(pattern) << pattern.error().message();
    auto answer = pattern->test("https://h/" + std::string(40, 'a'));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, Error::Kind::Regex);
    // exec() must fail the same way instead of reporting no match.
    EXPECT_FALSE(pattern->exec("https://h/" + std::string(40, 'a')));
    // A short input through the same regexp still matches normally.
    EXPECT_TRUE(tested(*pattern, "https://h/aab"));
}

TEST(UrlPatternCreate, IgnoreCaseAppliesToPathSearchAndHashOnly) {
    // With ignore_case set, the mixed-case path, search and hash below match; without it the same
    // URL does not.
    auto pattern = UrlPattern::create("https://h/Foo?Q#H", Options{.ignore_case = true});
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(tested(*pattern, "https://h/fOO?q#h"));
    auto sensitive = UrlPattern::create("https://h/Foo?Q#H");
    ASSERT_TRUE(sensitive);
    EXPECT_FALSE(tested(*sensitive, "https://h/fOO?q#h"));
    EXPECT_TRUE(tested(*sensitive, "https://h/Foo?Q#H"));
}

TEST(UrlPatternTest, NeverThrowsAndMatchesNothingForTextThatIsNoUrl) {
    auto pattern = UrlPattern::create("*://*");
    ASSERT_TRUE(pattern);
    // Each text is refused by the URL parser: empty, containing spaces, relative with no base,
    // hostless, an unclosed IPv6 bracket, invalid UTF-8, and a port above 65535. test() must
    // answer false without an error.
    for (std::string_view bad : {"", "not a url", "/relative", "http://", "http://[::1", "\xff\xfe", "http://h:99999/"}) {
        EXPECT_FALSE(tested(*pattern, bad)) << bad;
    }
}

TEST(UrlPatternTest, ALongUrlIsMatchedWithoutRunningOutOfStack) {
    auto pattern = UrlPattern::create("http://localhost:*/*");
    ASSERT_TRUE(pattern);
    std::string url = "http://localhost:1/";
    // The path gets 60000 "ab/" segments (180000 characters) and the query 60000 characters, so
    // the wildcards must consume very long text.
    for (int i = 0; i < 60000; ++i) url += "ab/";
    url += "?" + std::string(60000, 'q');
    EXPECT_TRUE(tested(*pattern, url));
    // Here ":first" takes only the first "ab" and the "*" takes the rest.
    auto segments = UrlPattern::create("http://localhost:*/:first/*");
    ASSERT_TRUE(segments);
    EXPECT_TRUE(tested(*segments, url));
}

TEST(UrlPatternTest, OnePatternServesManyThreadsAtOnce) {
    auto pattern = UrlPattern::create("http://localhost:*/:page");
    ASSERT_TRUE(pattern);
    std::vector<std::jthread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Page names differ across threads and iterations (t * 10000 + i with i below
                // 2000), so a capture taken from another thread's match would show as a mismatch.
                std::string page = "p" + std::to_string(t * 10000 + i);
                auto result = pattern->exec("http://localhost:" + std::to_string(1000 + i) + "/" + page);
                // Counts an error, a non-match and a wrong capture alike.
                if (!result || !*result || (**result)[C::Pathname].groups.at("page") != page) ++mismatches;
            }
        });
    }
    // Clearing the jthreads joins them all before the count is read.
    threads.clear();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
