/*
 * Checks that accepted versions print back unchanged, that malformed text is refused, that the
 * pre-release and build are split apart, and that precedence orders versions strictly both ways
 * while ignoring build metadata.
 */
#include <gtest/gtest.h>

#include "fw/semver.hpp"

namespace fw {
namespace {

TEST(SemVer, ParsesAndPrintsCanonicalText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1.0.3", "1.0.3"},
        {"0.0.0", "0.0.0"},
        {"1.2.3-beta.1+build", "1.2.3-beta.1+build"},
        {"2.1.0-beta.1", "2.1.0-beta.1"},
        {"1.0.0-alpha+build.5", "1.0.0-alpha+build.5"},
        {"0.0.0+0001", "0.0.0+0001"},
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
    };
    for (auto [text, canonical] : cases) {
        auto version = parse_semver(text);
        ASSERT_TRUE(version) << text << ": " << version.error();
        EXPECT_EQ(semver_text(*version), canonical);
    }
}

TEST(SemVer, RejectsTextThatIsNoSemanticVersion) {
    // Among these, "1.0.0-a..b" has an empty identifier and "18446744073709551616.0.0" overflows.
    for (std::string_view text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.02.0", "1.0.0-", "1.0.0-01",
                                  "1.0.0-a..b", "1.0.0+", "1.0.0+a_b", "v1.0.0", "1.0.x", "a.b.c", " 1.0.0",
                                  "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_semver(text)) << text;
    }
}

TEST(SemVer, SplitsOffThePreReleaseAndTheBuildMetadata) {
    auto version = parse_semver("1.2.3-beta.1+build");
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ(version->pre, "beta.1");
    EXPECT_EQ(version->build, "build");
}

TEST(SemVer, PrecedenceFollowsTheSemanticVersioningRules) {
    // Each version ranks strictly below the next.
    const std::string_view ascending[] = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1",  "1.0.0",         "1.0.3-rc.1",       "1.0.3",      "1.0.4-beta.1", "1.0.10",
        "1.2.0",       "2.0.0",
    };
    // Neighbouring pairs cover numeric against alphanumeric identifiers, "beta.2" below "beta.11"
    // by numeric value, and a release above its own pre-releases.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        // Every listed text parses, so the results are dereferenced unchecked.
        auto lower = parse_semver(ascending[i]), higher = parse_semver(ascending[i + 1]);
        EXPECT_EQ(semver_precedence(*lower, *higher), std::strong_ordering::less) << ascending[i];
        // The reversed pair checks that the order is antisymmetric.
        EXPECT_EQ(semver_precedence(*higher, *lower), std::strong_ordering::greater) << ascending[i];
    }
}

TEST(SemVer, BuildMetadataTakesNoPartInPrecedence) {
    EXPECT_EQ(semver_precedence(*parse_semver("1.0.3+a"), *parse_semver("1.0.3+b")), std::strong_ordering::equal);
}

}  // namespace
}  // namespace fw
