/*
 * Parses semantic version text into a SemVer, prints it back, and orders two versions by
 * precedence. parse_semver cuts off build metadata at the first '+', then the pre-release at the
 * first '-' of what remains, and checks each dot-separated identifier. It then requires exactly
 * three numbers without leading zeros that fit in 64 bits; for "1.2.3-beta.1+build" that gives pre
 * "beta.1" and build "build". semver_precedence compares major, minor and patch numerically, then
 * the pre-release identifiers one by one, and never looks at the build.
 */
#include "fw/semver.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace fw {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits.front() == '0'; }

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto end = text.find(separator, start);
        // A count of npos takes the rest, so the last part needs no special case; "a..b" gives
        // "a", "" and "b", and a trailing separator also yields an empty part, which the callers
        // refuse.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view digits, std::string_view what) {
    if (!is_digits(digits)) return std::unexpected(fmt::format("invalid {} version number", what));
    if (has_leading_zero(digits)) {
        return std::unexpected(fmt::format("invalid leading zero in {} version number", what));
    }
    std::uint64_t value = 0;
    // Digits that overflow, such as 18446744073709551616, make from_chars report
    // result_out_of_range.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{}) {
        return std::unexpected(fmt::format("value of {} version number exceeds u64::MAX", what));
    }
    return value;
}

std::expected<void, std::string> check_pre_release(std::string_view pre) {
    for (auto identifier : split(pre, '.')) {
        if (!is_identifier(identifier)) return std::unexpected("invalid pre-release identifier");
        if (is_digits(identifier) && has_leading_zero(identifier)) {
            return std::unexpected("invalid leading zero in pre-release identifier");
        }
    }
    return {};
}

std::expected<void, std::string> check_build(std::string_view build) {
    for (auto identifier : split(build, '.')) {
        if (!is_identifier(identifier)) return std::unexpected("invalid build metadata identifier");
    }
    return {};
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    bool a_numeric = is_digits(a), b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros the longer number is the larger one, whatever its size.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below an alphanumeric one, so "1" is less than "alpha".
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_pre_releases(std::string_view a, std::string_view b) {
    // A release ranks above its own pre-releases.
    if (a.empty() && b.empty()) return std::strong_ordering::equal;
    if (a.empty()) return std::strong_ordering::greater;
    if (b.empty()) return std::strong_ordering::less;
    auto left = split(a, '.'), right = split(b, '.');
    for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
        if (auto order = compare_identifiers(left[i], right[i]); order != 0) return order;
    }
    // With all shared identifiers equal, more identifiers rank higher: "alpha" is less than
    // "alpha.1".
    return left.size() <=> right.size();
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
    SemVer version;
    auto core = text;
    // The '+' is cut off first, since build metadata may itself contain '-', as in "1.0.0+a-b".
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = core.substr(plus + 1);
        core = core.substr(0, plus);
        if (auto checked = check_build(version.build); !checked) return std::unexpected(checked.error());
    }
    // Only the first '-' counts, so "1.0.0-a-b" has the pre-release "a-b".
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        if (auto checked = check_pre_release(version.pre); !checked) return std::unexpected(checked.error());
    }
    auto numbers = split(core, '.');
    if (numbers.size() != 3) {
        return std::unexpected(fmt::format("expected major.minor.patch, found `{}`", core));
    }
    auto major = parse_number(numbers[0], "major");
    if (!major) return std::unexpected(major.error());
    auto minor = parse_number(numbers[1], "minor");
    if (!minor) return std::unexpected(minor.error());
    auto patch = parse_number(numbers[2], "patch");
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string semver_text(const SemVer& version) {
    auto text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    // An empty pre-release or build adds no separator.
    if (!version.pre.empty()) text += "-" + version.pre;
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

std::strong_ordering semver_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    // Equal numbers leave the order to the pre-release; build metadata takes no part.
    return compare_pre_releases(a.pre, b.pre);
}

}  // namespace fw
