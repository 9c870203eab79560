#pragma once
// The built-in application configuration, assembled into the application context.
#include <expected>
#include <string>
#include <string_view>

#include "fw/context.hpp"

namespace quelda {

inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' http://localhost:* "
    "http://ipc.localhost ipc:; object-src 'none'; base-uri 'self'; frame-src 'none'";

inline constexpr fw::Rgba dark_background{10, 10, 10, 255};
inline constexpr fw::Rgba light_background{255, 255, 255, 255};

// This build's platform, chosen at compile time.
#if defined(_WIN32)
inline constexpr std::string_view bundle_type = "nsis";
#else
inline constexpr std::string_view bundle_type = "unknown";
#endif

// The main window's settings.
fw::WindowConfig main_window_config();

// Assembles the whole application context from constant data and the embedded assets.
std::expected<fw::AppContext, std::string> generated_context(const fw::EmbeddedAssets& assets);

}  // namespace quelda
