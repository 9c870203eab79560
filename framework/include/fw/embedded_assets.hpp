#pragma once
// The embedded front-end files and their content-security hashes. Kept apart from the rest of the
// context so the generated asset table compiles without the JSON library.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace fw {

// One embedded file: its path ("/index.html") and its bytes as a raw Brotli stream.
struct EmbeddedAsset {
    std::string_view path;
    std::span<const std::uint8_t> brotli;
};

struct EmbeddedAssets {
    std::span<const EmbeddedAsset> table;
    // "'sha256-…'" of every JavaScript module, ordered by path without regard to case.
    std::span<const std::string_view> script_hashes;
    // Further script hashes per page path ("/index.html" → the inline script's hash).
    std::span<const std::pair<std::string_view, std::string_view>> page_hashes;
};

}  // namespace fw
