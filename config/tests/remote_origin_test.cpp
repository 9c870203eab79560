#include <gtest/gtest.h>

#include "remote_origin.hpp"

namespace {

using namespace fw::urlpattern;
using quelda::parse_remote_origin_pattern;
using C = ComponentName;

TEST(RemoteOriginPattern, ParsesTheRemoteOriginPatternComponentByComponent) {
    // After the constructor-string parser: nothing is filled in, and the port is the text "*".
    auto parsed = parse_constructor_string(quelda::remote_origin_pattern_text);
    ASSERT_TRUE(parsed);
    Init after_parse;
    after_parse[C::Protocol] = "http";
    after_parse[C::Hostname] = "localhost";
    after_parse[C::Port] = "*";
    after_parse[C::Pathname] = "/*";
    EXPECT_EQ(*parsed, after_parse);

    auto record = parse_remote_origin_pattern(quelda::remote_origin_pattern_text);
    ASSERT_TRUE(record) << record.error().message();
    const std::vector<std::pair<C, std::string>> compiled_from{
        {C::Protocol, "http"}, {C::Username, "*"}, {C::Password, "*"}, {C::Hostname, "localhost"},
        {C::Port, "*"},        {C::Pathname, "/*"}, {C::Search, "*"},  {C::Hash, "*"},
    };
    for (const auto& [name, text] : compiled_from) EXPECT_EQ(record->pattern->pattern(name), text) << to_string(name);
    EXPECT_EQ(record->text, "http://localhost:*/*");
}

struct Page {
    std::string url;
    bool admitted;
};

TEST(RemoteOriginPattern, AdmitsEveryPlainHttpPageOfLocalhostAndNothingElse) {
    auto record = parse_remote_origin_pattern(quelda::remote_origin_pattern_text);
    ASSERT_TRUE(record);
    const std::vector<Page> pages{
        {"http://localhost:1420/", true},
        {"http://localhost:65535/deep/path/index.html", true},
        {"http://localhost/", true},                 // no port: the empty port matches "*"
        {"http://localhost:80/", true},              // the default port is dropped by URL parsing
        {"http://localhost:5173/a?x=1&y=2#frag", true},
        {"http://user:secret@localhost:1/", true},
        {"http://LOCALHOST:1420/", true},            // hosts are lowercased before the test
        {"http://localhost:1420", true},
        {"https://localhost:1420/", false},
        {"ws://localhost:1420/", false},
        {"http://127.0.0.1:1420/", false},           // compared as text, never resolved
        {"http://[::1]:1420/", false},
        {"http://localhost.example:1420/", false},
        {"http://example.com/?localhost", false},
        {"quelda://localhost/index.html", false},
        {"not a url", false},
    };
    for (const auto& page : pages) {
        EXPECT_EQ(record->pattern->test(page.url), (std::expected<bool, fw::urlpattern::Error>(page.admitted)))
            << page.url;
    }
}

TEST(RemoteOriginPattern, TwoCallsGiveTwoIndependentRecords) {
    auto first = parse_remote_origin_pattern(quelda::remote_origin_pattern_text);
    auto second = parse_remote_origin_pattern(quelda::remote_origin_pattern_text);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->pattern.get(), second->pattern.get());
    EXPECT_EQ(first->pattern.use_count(), 1);
    EXPECT_EQ(second->pattern.use_count(), 1);
    EXPECT_NE(first->text.data(), second->text.data());
    EXPECT_EQ(first->text, second->text);
}

struct DefaultCase {
    std::string text;
    std::string pathname, search, hash;
};

TEST(RemoteOriginPattern, ItsOwnDefaultsTurnAbsentOrEmptyPartsIntoWildcards) {
    const std::vector<DefaultCase> cases{
        {"http://localhost:*", "*", "*", "*"},
        {"http://localhost:*/", "*", "*", "*"},
        {"http://localhost:*/?#", "*", "*", "*"},
        {"http://localhost:*/app?*#*", "/app", "*", "*"},
        {"http://localhost:*/app?x#y", "/app", "x", "y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto record = parse_remote_origin_pattern(c.text);
        ASSERT_TRUE(record) << record.error().message();
        EXPECT_EQ(record->pattern->pattern(C::Pathname), c.pathname);
        EXPECT_EQ(record->pattern->pattern(C::Search), c.search);
        EXPECT_EQ(record->pattern->pattern(C::Hash), c.hash);
    }
}

TEST(RemoteOriginPattern, ATextWithoutProtocolFailsForWantOfABaseUrl) {
    for (std::string_view text : {"/only/a/path", "localhost", ""}) {
        auto record = parse_remote_origin_pattern(text);
        ASSERT_FALSE(record) << text;
        EXPECT_EQ(record.error().kind, Error::Kind::MissingBaseUrl);
    }
    auto bad_port = parse_remote_origin_pattern("http://localhost:99999/");
    ASSERT_FALSE(bad_port);
    EXPECT_EQ(bad_port.error().kind, Error::Kind::Url);
}

}  // namespace
