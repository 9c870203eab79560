#pragma once
// The platform this program was built for, as the update feed names it.
#include <string_view>

namespace quelda::update {

// "windows", "linux" or "macos".
constexpr std::string_view update_target() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#else
    return "linux";
#endif
}

// "x86_64", "aarch64", "i686" or "armv7".
constexpr std::string_view update_arch() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i686";
#else
    return "armv7";
#endif
}

// "Windows", "Linux" or "macOS", for messages.
constexpr std::string_view platform_display_name() {
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Linux";
#endif
}

}  // namespace quelda::update
