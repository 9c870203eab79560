/*
 * Tests read_update_feed, which turns a JSON update feed into a version, optional notes and
 * pub_date, and either a top-level release or a platforms map, and which fails with an exact error
 * text when a rule is broken. platform_keys builds the ordered list of keys to try for an os, arch
 * and installer, and release_for_platform returns the release of the first key the feed's
 * platforms hold. check_rfc3339 is tested on its own for the date-time form that pub_date must
 * have.
 */
#include <gtest/gtest.h>

#include "fw/semver.hpp"
#include "update/feed.hpp"

namespace quelda::update {
namespace {

using nlohmann::json;

// Starts from a feed that passes every rule and lets update overwrite or add keys, so each case
// differs from a valid feed only in the keys given; for example {"version", 2} replaces the
// version string with a number.
json feed_with(json extra) {
    json feed = {{"version", "1.2.0"}, {"url", "https://download.example/q.exe"}, {"signature", "c2ln"}};
    feed.update(extra);
    return feed;
}

TEST(UpdateFeed, ReadsVersionNotesDateAndTopLevelDownload) {
    // The test expects "vv1.2.0" to come back from semver_text as "1.2.0", so leading v characters
    // do not stop the version from being read.
    auto feed = read_update_feed(feed_with({{"version", "vv1.2.0"}, {"notes", "Fixes"}, {"pub_date", "2024-05-01T12:00:00Z"}}));
    ASSERT_TRUE(feed) << feed.error();
    EXPECT_EQ(fw::semver_text(feed->version), "1.2.0");
    EXPECT_EQ(feed->notes, "Fixes");
    EXPECT_EQ(feed->pub_date, "2024-05-01T12:00:00Z");
    // Without a platforms key, the download stays in release and platforms stays empty.
    EXPECT_FALSE(feed->platforms);
    EXPECT_EQ(feed->release->url, "https://download.example/q.exe");
    EXPECT_EQ(feed->release->signature, "c2ln");
}

TEST(UpdateFeed, NameStandsForVersionAndNullCountsAsAbsent) {
    // name is accepted in place of version, and a null notes, pub_date or platforms reads as if
    // the key were absent.
    auto feed = read_update_feed({{"name", "2.0.0"}, {"notes", nullptr}, {"pub_date", nullptr}, {"platforms", nullptr},
                                  {"url", "https://d.example/a"}, {"signature", "s"}});
    ASSERT_TRUE(feed) << feed.error();
    EXPECT_EQ(fw::semver_text(feed->version), "2.0.0");
    EXPECT_FALSE(feed->notes);
    EXPECT_FALSE(feed->pub_date);
}

TEST(UpdateFeed, RefusesFeedsThatBreakARule) {
    // Each case pairs a feed with the exact message expected, so any change to the wording breaks
    // this test; giving both name and version is a duplicate, and url and signature are only
    // demanded when there is no platforms map.
    const std::pair<json, std::string> cases[] = {
        {json::array(), "invalid type: array, expected an update feed object"},
        {feed_with({{"name", "1.2.0"}}), "duplicate field `version`"},
        {{{"url", "https://d.example/a"}, {"signature", "s"}}, "missing field `version`"},
        {feed_with({{"version", 2}}), "invalid type: number, expected a string for `version`"},
        {feed_with({{"version", "1.2"}}), "invalid value for `version`: expected major.minor.patch, found `1.2`"},
        {feed_with({{"notes", 5}}), "invalid type: number, expected a string for `notes`"},
        {feed_with({{"pub_date", "yesterday"}}),
         "invalid value for `pub_date`: input does not match the RFC 3339 date-time format"},
        {{{"version", "1.2.0"}}, "the `url` field was not set on the updater response"},
        {{{"version", "1.2.0"}, {"url", "https://d.example/a"}}, "the `signature` field was not set on the updater response"},
        {feed_with({{"url", "not a url"}}), "invalid value for `url`: Bad scheme"},
        {feed_with({{"platforms", json::array()}}), "invalid type: array, expected a map for `platforms`"},
        {feed_with({{"platforms", {{"linux-x86_64", {{"url", "https://d.example/a"}}}}}}),
         "missing field `signature` for platform `linux-x86_64`"},
    };
    // The dumped document is streamed with a failure so the failing case can be told apart.
    for (const auto& [document, message] : cases) {
        auto feed = read_update_feed(document);
        ASSERT_FALSE(feed) << document.dump();
        EXPECT_EQ(feed.error(), message) << document.dump();
    }
}

// With a platforms map, no top-level url or signature is needed for the feed to be read.
TEST(UpdateFeed, PlatformsReplaceTheTopLevelDownload) {
    auto feed = read_update_feed({{"version", "1.2.0"},
                                  {"platforms", {{"windows-x86_64", {{"url", "https://d.example/w"}, {"signature", "w"}}}}}});
    ASSERT_TRUE(feed) << feed.error();
    // Keys run from most to least specific: os-arch-installer first, then os-arch.
    auto keys = platform_keys("windows", "x86_64", "nsis");
    EXPECT_EQ(keys, (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    auto release = release_for_platform(*feed, keys);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->url, "https://d.example/w");
    EXPECT_EQ(release->signature, "w");
}

// The feed lists the plain key before the deb key, yet deb wins, so the order of the keys tried
// decides, not the order in the feed.
TEST(UpdateFeed, TheFirstPlatformKeyPresentWins) {
    auto feed = read_update_feed({{"version", "1.2.0"},
                                  {"platforms",
                                   {{"linux-x86_64", {{"url", "https://d.example/plain"}, {"signature", "p"}}},
                                    {"linux-x86_64-deb", {{"url", "https://d.example/deb"}, {"signature", "d"}}}}}});
    ASSERT_TRUE(feed) << feed.error();
    EXPECT_EQ(release_for_platform(*feed, platform_keys("linux", "x86_64", "deb"))->url, "https://d.example/deb");
    // An installer of "unknown" adds no specific key, so only linux-x86_64 is tried and the plain
    // release is returned.
    EXPECT_EQ(release_for_platform(*feed, platform_keys("linux", "x86_64", "unknown"))->url, "https://d.example/plain");
}

TEST(UpdateFeed, MissingPlatformsNameEveryKeyTried) {
    auto feed = read_update_feed(
        {{"version", "1.2.0"}, {"platforms", {{"darwin-aarch64", {{"url", "https://d.example/m"}, {"signature", "m"}}}}}});
    ASSERT_TRUE(feed) << feed.error();
    auto release = release_for_platform(*feed, platform_keys("windows", "x86_64", "nsis"));
    ASSERT_FALSE(release);
    // The error lists every key tried, in order, as a bracketed list of quoted strings.
    EXPECT_EQ(release.error(),
              "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
              "response `platforms` object");
    EXPECT_EQ(platform_keys("linux", "x86_64", "unknown"), std::vector<std::string>{"linux-x86_64"});
}

// Lowercase t and z, a leap second of 60, a fractional part and a numeric offset with a colon are
// all accepted; 2000-02-29 passes because 2000 is divisible by 400.
TEST(Rfc3339, AcceptsDateTimesWithOffsetsAndFractions) {
    for (std::string_view text : {"2024-05-01T12:00:00Z", "2024-05-01t12:00:00z", "2024-02-29T23:59:60.123+02:00",
                                  "2000-02-29T00:00:00-11:30"}) {
        EXPECT_TRUE(check_rfc3339(text)) << text;
    }
    // Refused: a date alone, a space separator, no offset, 2023-02-29 (not a leap year), month 13,
    // April 31, hour 24, a dot with no digits, an offset without a colon, and 1900-02-29, since
    // 1900 is divisible by 100 but not by 400.
    for (std::string_view text : {"2024-05-01", "2024-05-01 12:00:00Z", "2024-05-01T12:00:00", "2023-02-29T00:00:00Z",
                                  "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "2024-05-01T24:00:00Z",
                                  "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+0200", "1900-02-29T00:00:00Z"}) {
        EXPECT_FALSE(check_rfc3339(text)) << text;
    }
}

}  // namespace
}  // namespace quelda::update
