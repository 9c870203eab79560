#pragma once
// Version-4 UUIDs from the operating system's random source.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quelda::platform {

// A version-4 UUID in its 36-character lowercase hyphenated form, from the given 16 random bytes.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// A fresh version-4 UUID; nothing when the random source fails.
std::optional<std::string> random_uuid_v4();

}  // namespace quelda::platform
