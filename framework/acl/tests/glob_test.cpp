#include <gtest/gtest.h>

#include "fw/acl/glob.hpp"

namespace {

using fw::acl::Glob;

struct GlobCase {
    std::string pattern;
    Glob::Separator separator;
    std::string text;
    bool matches;
};

TEST(Glob, MatchesLabelsPathsAndUrls) {
    constexpr auto literal = Glob::Separator::Literal;
    constexpr auto any = Glob::Separator::Any;
    const std::vector<GlobCase> cases{
        {"main", any, "main", true},
        {"main", any, "main2", false},
        {"main", any, "Main", false},
        {"main-*", any, "main-2", true},
        {"win?", any, "win1", true},
        {"win[0-9]", any, "win7", true},
        {"win[!0-9]", any, "win7", false},
        {"/h/.app", literal, "/h/.app", true},
        {"/h/.app", literal, "/h/.app/logs", false},
        {"/h/.app/logs/**", literal, "/h/.app/logs/a.log", true},
        {"/h/.app/logs/**", literal, "/h/.app/logs/sub/deeper/a.log", true},
        {"/h/.app/logs/**", literal, "/h/.app/logs", false},
        {"/h/.app/logs/**", literal, "/h/.app/logsx/a", false},
        {"/h/**/a.log", literal, "/h/a.log", true},
        {"/h/**/a.log", literal, "/h/x/y/a.log", true},
        {"/h/*", literal, "/h/a", true},
        {"/h/*", literal, "/h/a/b", false},
        {"/h/.app", literal, "/h/.appx", false},
        {"/h/.app", literal, "/h/xapp", false},  // "." is no wildcard
        {"https://*", any, "https://example.com/a/b?c", true},
        {"https://*", any, "http://example.com/", false},
        {"mailto:*", any, "mailto:a@b.example", true},
        {"mailto:*", any, "file:///etc/passwd", false},
        {Glob::escape("/home/a[1]*?") + "/**", literal, "/home/a[1]*?/x", true},
        {Glob::escape("/home/a[1]*?") + "/**", literal, "/home/a1xy/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " ~ " + c.text);
        auto glob = Glob::parse(c.pattern, c.separator);
        ASSERT_TRUE(glob) << glob.error();
        EXPECT_EQ(glob->matches(c.text), c.matches);
    }
}

TEST(Glob, RefusesMalformedPatterns) {
    for (std::string_view bad : {"a[bc", "a**/b", "/x/**y"}) EXPECT_FALSE(Glob::parse(bad)) << bad;
}

}  // namespace
