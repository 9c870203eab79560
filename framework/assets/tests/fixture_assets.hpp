#pragma once
// The asset table generated at build time from fixture/dist, and helpers to read the fixture's files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fw/embedded_assets.hpp"

namespace fixture {

const fw::EmbeddedAssets& embedded_assets();

inline const std::filesystem::path dist = FIXTURE_DIR "/dist";

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> dist_file(const std::string& path) { return file_bytes(dist / path); }

// The content security policy the app is configured with.
inline const std::string policy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' http://localhost:* "
    "http://ipc.localhost ipc:; object-src 'none'; base-uri 'self'; frame-src 'none'";

}  // namespace fixture
