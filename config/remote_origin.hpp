#pragma once
// The remote origin pattern: the pages outside the app's own scheme that the permission tables
// admit, that is every page served over plain HTTP from localhost on any port.
#include <expected>
#include <string_view>

#include "fw/acl/tables.hpp"
#include "fw/urlpattern/urlpattern.hpp"

namespace quelda {

inline constexpr std::string_view remote_origin_pattern_text = "http://localhost:*/*";

// The compiled pattern in shared, atomically counted ownership, and its own copy of the text.
using RemoteOriginPattern = fw::acl::OriginPattern;

// Compiles a pattern text as a URL pattern constructor string, with this routine's own defaults: an
// absent or empty search or hash, and an absent, empty or "/" pathname, admit anything. Every call
// compiles anew; two calls share nothing.
std::expected<RemoteOriginPattern, fw::urlpattern::Error> parse_remote_origin_pattern(std::string_view text);

}  // namespace quelda
