/*
 * Validates a parsed update feed into an UpdateFeed and picks the release for a platform.
 * read_update_feed checks the fields in a fixed order (version, notes, pub_date, platforms, then
 * the top-level url and signature) and returns the first error, each worded with its field name.
 * check_rfc3339 validates pub_date by hand. release_for_platform then tries the keys from
 * platform_keys against the platforms map, or falls back to the top-level release.
 */
#include "update/feed.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "fw/semver.hpp"
#include "update/url.hpp"

namespace quelda::update {
namespace {

using nlohmann::json;

// A key whose value is null counts as absent.
const json* field(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::expected<std::optional<std::string>, std::string> optional_string(const json& object, const char* key) {
    const json* value = field(object, key);
    if (!value) return std::optional<std::string>{};
    if (!value->is_string()) {
        return std::unexpected(fmt::format("invalid type: {}, expected a string for `{}`", value->type_name(), key));
    }
    return value->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_url(const json& object, const char* key) {
    auto text = optional_string(object, key);
    // An absent field stays empty. A present string, even an empty one, must parse as an absolute
    // URL, and the parsed text replaces the feed's text.
    if (!text || !*text) return text;
    auto url = parse_absolute_url(**text);
    if (!url) return std::unexpected(fmt::format("invalid value for `{}`: {}", key, url.error()));
    return url->text;
}

std::expected<fw::SemVer, std::string> feed_version(const json& document) {
    // Only presence counts here, so having both keys is a duplicate even when one of them is null.
    if (document.contains("version") && document.contains("name")) return std::unexpected("duplicate field `version`");
    const json* value = field(document, "version");
    if (!value) value = field(document, "name");
    if (!value) return std::unexpected("missing field `version`");
    if (!value->is_string()) {
        return std::unexpected(fmt::format("invalid type: {}, expected a string for `version`", value->type_name()));
    }
    std::string_view text = value->get_ref<const std::string&>();
    // Every leading v is removed: "vv1.2.0" becomes "1.2.0", and text made only of v's becomes
    // empty, which parse_semver then judges.
    text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
    auto version = fw::parse_semver(text);
    if (!version) return std::unexpected(fmt::format("invalid value for `version`: {}", version.error()));
    return *version;
}

std::expected<std::optional<std::string>, std::string> feed_pub_date(const json& document) {
    auto text = optional_string(document, "pub_date");
    if (!text || !*text) return text;
    if (auto checked = check_rfc3339(**text); !checked) {
        return std::unexpected("invalid value for `pub_date`: " + checked.error());
    }
    return text;
}

std::expected<PlatformRelease, std::string> platform_release(const std::string& key, const json& entry) {
    if (!entry.is_object()) {
        return std::unexpected(fmt::format("invalid type: {}, expected a platform object for `{}`", entry.type_name(), key));
    }
    auto url = optional_url(entry, "url");
    if (!url) return std::unexpected(url.error());
    // The url is checked before the signature, so an entry missing both reports the url.
    if (!*url) return std::unexpected(fmt::format("missing field `url` for platform `{}`", key));
    auto signature = optional_string(entry, "signature");
    if (!signature) return std::unexpected(signature.error());
    if (!*signature) return std::unexpected(fmt::format("missing field `signature` for platform `{}`", key));
    return PlatformRelease{**url, **signature};
}

std::expected<std::optional<std::map<std::string, PlatformRelease>>, std::string> feed_platforms(const json& document) {
    const json* value = field(document, "platforms");
    if (!value) return std::optional<std::map<std::string, PlatformRelease>>{};
    if (!value->is_object()) {
        return std::unexpected(fmt::format("invalid type: {}, expected a map for `platforms`", value->type_name()));
    }
    std::map<std::string, PlatformRelease> platforms;
    // The first bad entry aborts the whole feed, and entries are checked in the order that items()
    // yields them.
    for (const auto& [key, entry] : value->items()) {
        auto release = platform_release(key, entry);
        if (!release) return std::unexpected(release.error());
        platforms.emplace(key, *release);
    }
    return platforms;
}

// Without `platforms` the top-level url and signature are required, in that order.
std::expected<std::optional<PlatformRelease>, std::string> top_level_release(const json& document, bool has_platforms) {
    auto url = optional_url(document, "url");
    if (!url) return std::unexpected(url.error());
    auto signature = optional_string(document, "signature");
    // Both are type-checked even when platforms makes them unneeded, so a url that is not a string
    // fails either way.
    if (!signature) return std::unexpected(signature.error());
    if (has_platforms) return std::optional<PlatformRelease>{};
    if (!*url) return std::unexpected("the `url` field was not set on the updater response");
    if (!*signature) return std::unexpected("the `signature` field was not set on the updater response");
    return PlatformRelease{**url, **signature};
}

bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    auto begin = text.data() + at;
    // Only ASCII digits pass, so from_chars cannot fail here; the value is 0 to 99 for two digits
    // and up to 9999 for four.
    if (!std::all_of(begin, begin + count, [](char c) { return c >= '0' && c <= '9'; })) return false;
    std::from_chars(begin, begin + count, value);
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: a year divisible by 100 but not by 400 keeps a 28-day February.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must already be 1 to 12; check_rfc3339 tests that before it calls this.
    return month == 2 && leap ? 29 : days[month - 1];
}

// "Z" / "z" or "+hh:mm" / "-hh:mm".
std::expected<void, std::string> check_offset(std::string_view offset) {
    if (offset == "Z" || offset == "z") return {};
    int hours = 0, minutes = 0;
    if (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || offset[3] != ':' ||
        !digits_at(offset, 1, 2, hours) || !digits_at(offset, 4, 2, minutes)) {
        return std::unexpected("invalid UTC offset");
    }
    // "+05:30" passes; "+24:00" and "-03:60" are out of range.
    if (hours > 23 || minutes > 59) return std::unexpected("UTC offset out of range");
    return {};
}

}  // namespace

std::expected<void, std::string> check_rfc3339(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Needs at least 20 characters: 19 for YYYY-MM-DDThh:mm:ss plus one for the shortest offset,
    // Z.
    bool shape = text.size() >= 20 && digits_at(text, 0, 4, year) && text[4] == '-' && digits_at(text, 5, 2, month) &&
                 text[7] == '-' && digits_at(text, 8, 2, day) && (text[10] == 'T' || text[10] == 't') &&
                 digits_at(text, 11, 2, hour) && text[13] == ':' && digits_at(text, 14, 2, minute) &&
                 text[16] == ':' && digits_at(text, 17, 2, second);
    if (!shape) return std::unexpected("input does not match the RFC 3339 date-time format");
    if (month < 1 || month > 12) return std::unexpected("month out of range");
    if (day < 1 || day > days_in_month(year, month)) return std::unexpected("day out of range");
    // Second 60 is allowed, for a leap second.
    if (hour > 23 || minute > 59 || second > 60) return std::unexpected("time out of range");
    auto rest = text.substr(19);
    if (rest.starts_with('.')) {
        auto digits = rest.find_first_not_of("0123456789", 1);
        // The "." must be followed by a digit, and the digits by an offset: ".5Z" leaves "Z",
        // while ".Z" and ".5" fail.
        if (digits == 1 || digits == std::string_view::npos) return std::unexpected("invalid fractional seconds");
        rest = rest.substr(digits);
    }
    return check_offset(rest);
}

std::expected<UpdateFeed, std::string> read_update_feed(const json& document) {
    if (!document.is_object()) {
        return std::unexpected(fmt::format("invalid type: {}, expected an update feed object", document.type_name()));
    }
    auto version = feed_version(document);
    if (!version) return std::unexpected(version.error());
    auto notes = optional_string(document, "notes");
    if (!notes) return std::unexpected(notes.error());
    auto pub_date = feed_pub_date(document);
    if (!pub_date) return std::unexpected(pub_date.error());
    auto platforms = feed_platforms(document);
    if (!platforms) return std::unexpected(platforms.error());
    // platforms->has_value() tells whether the map was given, which decides whether url and
    // signature are required.
    auto release = top_level_release(document, platforms->has_value());
    if (!release) return std::unexpected(release.error());
    // The whole document is kept as the raw feed.
    return UpdateFeed{*version, *notes, *pub_date, *platforms, *release, document};
}

std::vector<std::string> platform_keys(std::string_view target, std::string_view arch, std::string_view bundle_type) {
    std::vector<std::string> keys;
    // ("t", "a", "b") gives ["t-a-b", "t-a"]; the bundle type "unknown" gives only "t-a".
    if (bundle_type != "unknown") keys.push_back(fmt::format("{}-{}-{}", target, arch, bundle_type));
    keys.push_back(fmt::format("{}-{}", target, arch));
    return keys;
}

std::expected<PlatformRelease, std::string> release_for_platform(const UpdateFeed& feed,
                                                                 std::span<const std::string> keys) {
    // In a feed built by read_update_feed, the top-level release is always set when platforms is
    // absent.
    if (!feed.platforms) return *feed.release;
    for (const auto& key : keys) {
        // Keys are tried in order, so the bundle-specific key wins over the plain one.
        if (auto it = feed.platforms->find(key); it != feed.platforms->end()) return it->second;
    }
    std::vector<std::string> quoted;
    for (const auto& key : keys) quoted.push_back(fmt::format("\"{}\"", key));
    // The error lists every key that was tried, each in double quotes.
    return std::unexpected(fmt::format("None of the fallback platforms `[{}]` were found in the response `platforms` object",
                                       fmt::join(quoted, ", ")));
}

}  // namespace quelda::update
