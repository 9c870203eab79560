#pragma once
// Semantic versions (semver.org 2.0.0): parsing, canonical text and precedence.
#include <compare>
#include <expected>
#include <string>
#include <string_view>

#include "fw/context.hpp"

namespace fw {

std::expected<SemVer, std::string> parse_semver(std::string_view text);

// major.minor.patch, then "-" and the pre-release and "+" and the build metadata when present.
std::string semver_text(const SemVer& version);

// Precedence: major, minor, patch, then pre-release (a version without one ranks above the same
// version with one). Build metadata does not take part.
std::strong_ordering semver_precedence(const SemVer& a, const SemVer& b);

}  // namespace fw
