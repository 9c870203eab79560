#pragma once
// The version manifest: an unsigned JSON document on the maker's web host naming the latest release.
#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"

namespace quelda::update {

struct UpdateManifest {
    std::string version;
    std::string url;
    std::optional<std::string> notes;
};

// The address fetched: QUELDA_UPDATE_URL unchanged when set to valid UTF-8, else the built-in one.
std::string manifest_address();

// The manifest reshaped from a response body; nothing when it is not JSON or has no text "version".
std::optional<UpdateManifest> read_update_manifest(std::string_view body);

// Blocking: one GET with a five-second limit. Every failure gives nothing, silently.
std::optional<UpdateManifest> fetch_update_manifest();

// {"version", "url", "notes"} in that order.
fw::json manifest_json(const UpdateManifest& manifest);

}  // namespace quelda::update
