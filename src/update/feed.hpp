#pragma once
// The update feed the signed-update check reads from the updater endpoint.
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fw/context.hpp"

namespace quelda::update {

struct PlatformRelease {
    std::string url;
    std::string signature;
};

struct UpdateFeed {
    fw::SemVer version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    // Present when the feed lists platforms; otherwise `release` holds the top-level url and signature.
    std::optional<std::map<std::string, PlatformRelease>> platforms;
    std::optional<PlatformRelease> release;
    nlohmann::json raw_json;
};

// Interprets a JSON value as the feed; the text says which rule it broke.
std::expected<UpdateFeed, std::string> read_update_feed(const nlohmann::json& document);

// Checks RFC 3339 date-time text ("2024-05-01T12:00:00Z", "2024-05-01T12:00:00.5+02:00").
std::expected<void, std::string> check_rfc3339(std::string_view text);

// "{target}-{arch}-{bundle type}" (only when the bundle type is known), then "{target}-{arch}".
std::vector<std::string> platform_keys(std::string_view target, std::string_view arch, std::string_view bundle_type);

// The download of the feed's release for this platform: the top-level one, or the first of the keys
// present in `platforms`.
std::expected<PlatformRelease, std::string> release_for_platform(const UpdateFeed& feed,
                                                                 std::span<const std::string> keys);

}  // namespace quelda::update
