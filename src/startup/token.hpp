#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quelda {

// A version-4 UUID in its 36-character lowercase hyphenated form, from the given 16 random bytes.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// A fresh API token from the operating system's random source; nothing when that source fails.
std::optional<std::string> make_api_token();

}  // namespace quelda
