#pragma once
// Turns a built front end (a dist folder) into the asset table compiled into the program: every file
// as a raw Brotli stream, the script hashes of the JavaScript modules and the hash of each page's
// inline script.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace embed {

struct Asset {
    std::string path;  // "/assets/x.js"
    std::vector<std::uint8_t> brotli;
};

struct AssetTable {
    std::vector<Asset> assets;  // ordered by path
    // "'sha256-…'" of every JavaScript module, ordered by path without regard to case.
    std::vector<std::string> script_hashes;
    // Page path → the hash of its inline script.
    std::vector<std::pair<std::string, std::string>> page_hashes;
};

// The content-security source of a script's bytes: "'sha256-" + base64(sha256) + "'".
std::string script_hash(std::string_view bytes);

// The exact texts between the tags of every script element of a page that has no "src" attribute.
std::vector<std::string> inline_scripts(std::string_view html);

std::expected<AssetTable, std::string> build_table(const std::filesystem::path& dist);

// The C++ source that defines `const fw::EmbeddedAssets& <ns>::embedded_assets()`. The compressed
// bytes live in blob_file, pulled in by the assembler so the compiler never parses them.
std::string emit_source(const AssetTable& table, std::string_view ns, const std::filesystem::path& blob_file);
std::vector<std::uint8_t> blob_of(const AssetTable& table);

}  // namespace embed
