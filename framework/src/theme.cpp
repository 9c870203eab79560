/*
 * Maps a theme name to Dark when dark is preferred or the lowercased name ends in "dark", to Light
 * for any other non-empty name, and to nothing for an empty one; a "name:dark" variable also means
 * Dark.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "fw/app.hpp"

namespace fw {

std::optional<Theme> theme_from_settings(std::string_view theme_name, bool prefer_dark) {
    std::string lower(theme_name);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (prefer_dark || lower.ends_with("dark")) return Theme::Dark;
    if (!lower.empty()) return Theme::Light;
    return std::nullopt;
}

std::optional<Theme> theme_from_gtk_theme_variable(std::string_view value) {
    auto colon = value.find(':');
    bool dark_variant = colon != std::string_view::npos && value.substr(colon + 1) == "dark";
    return theme_from_settings(value.substr(0, colon), dark_variant);
}

}  // namespace fw
