#pragma once
// The lookup of the embedded front-end files, shared by the app's own scheme and the loopback server.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/embedded_assets.hpp"

namespace fw {

struct AssetResponse {
    std::vector<std::uint8_t> bytes;  // decompressed
    std::string content_type;
    std::optional<std::string> csp;  // the Content-Security-Policy header value; pages only
};

// The file a request path names, or the entry page "/index.html" for any path the table lacks;
// nothing only when the table has no entry page. csp is the configured policy, if any.
std::optional<AssetResponse> lookup_asset(const EmbeddedAssets& assets, std::string_view request_path,
                                          const std::optional<std::string>& csp);

// The content type of served bytes: by their leading bytes (unless the name ends in ".svg"), then by
// the extension of the requested name.
std::string content_type_of(std::span<const std::uint8_t> bytes, std::string_view name);

// The configured policy with the script hashes and then the page's own hashes added to "script-src".
std::string page_csp(std::string_view policy, std::span<const std::string_view> script_hashes,
                     std::span<const std::string_view> page_hashes);

}  // namespace fw
