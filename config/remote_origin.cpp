/*
 * Compiles an origin pattern text into a shared URL pattern for the permission tables. The text is
 * split into components, and a text without a protocol is rejected. Absent or blank search, hash
 * and pathname components are widened to wildcards. The result is compiled case-sensitively and
 * kept together with a copy of the text.
 */
#include "remote_origin.hpp"

#include <fmt/format.h>

namespace quelda {

namespace {

using fw::urlpattern::ComponentName;

// An absent or empty component becomes "*"; a pathname of "/" is widened as well, but only when
// also_for_slash is set.
void default_to_wildcard(std::optional<std::string>& component, bool also_for_slash = false) {
    if (!component || component->empty() || (also_for_slash && *component == "/")) component.emplace("*");
}

}  // namespace

std::expected<RemoteOriginPattern, fw::urlpattern::Error> parse_remote_origin_pattern(std::string_view text) {
    auto init = fw::urlpattern::parse_constructor_string(text);
    if (!init) return std::unexpected(init.error());
    // No base URL is ever given, so a text without protocol cannot be resolved.
    if (!(*init)[ComponentName::Protocol]) {
        return std::unexpected(fw::urlpattern::Error{fw::urlpattern::Error::Kind::MissingBaseUrl,
                                                     fmt::format("'{}' has no protocol", text), {}});
    }
    default_to_wildcard((*init)[ComponentName::Search]);
    default_to_wildcard((*init)[ComponentName::Hash]);
    default_to_wildcard((*init)[ComponentName::Pathname], true);
    auto pattern = fw::urlpattern::UrlPattern::create(*init, {.ignore_case = false});
    if (!pattern) return std::unexpected(pattern.error());
    return RemoteOriginPattern{std::make_shared<const fw::urlpattern::UrlPattern>(std::move(*pattern)),
                               std::string(text)};
}

}  // namespace quelda
