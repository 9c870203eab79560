#pragma once
#include <optional>
#include <string>

namespace quelda {

// A fresh API token (a version-4 UUID) from the operating system's random source; nothing when
// that source fails.
std::optional<std::string> make_api_token();

}  // namespace quelda
