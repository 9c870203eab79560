/*
 * Fetches the version manifest with one blocking GET and reshapes its JSON body into an
 * UpdateManifest, which manifest_json turns back into JSON for the front end. The address comes
 * from QUELDA_UPDATE_URL when set, else the built-in one. Any failure along the way ends in an
 * empty result.
 */
#include "update/manifest.hpp"

#include <chrono>

#include "host_log.hpp"
#include "update/http.hpp"
#include "update/maker_hosts.hpp"

namespace quelda::update {
namespace {

// Empty when the key is absent or its value is not a string, so a numeric "version" counts as
// missing.
std::optional<std::string> string_at(const fw::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace

std::string manifest_address() {
    if (auto address = text_env("QUELDA_UPDATE_URL")) return *address;
    return manifest_url();
}

std::optional<UpdateManifest> read_update_manifest(std::string_view body) {
    auto document = fw::json::parse(body, nullptr, false);
    if (!document.is_object()) return {};
    auto version = string_at(document, "version");
    if (!version) return {};
    // A missing or non-text "url" falls back to the download page.
    return UpdateManifest{*version, string_at(document, "url").value_or(download_page_url()),
                          string_at(document, "notes")};
}

std::optional<UpdateManifest> fetch_update_manifest() {
    auto response = http_get({.url = manifest_address(), .time_limit = std::chrono::seconds(5)});
    if (!response || !is_success(response->head.status)) return {};
    return read_update_manifest(response->body);
}

fw::json manifest_json(const UpdateManifest& manifest) {
    fw::json result = fw::json::object();
    result["version"] = manifest.version;
    result["url"] = manifest.url;
    // Absent notes are written as JSON null rather than left out, so the "notes" key is always
    // present.
    result["notes"] = manifest.notes ? fw::json(*manifest.notes) : fw::json(nullptr);
    return result;
}

}  // namespace quelda::update
