#pragma once
// The white-window self-heal: a main window whose front end never sent its boot beacon is replaced
// by a new one, once per process.
#include <chrono>
#include <optional>
#include <string>

#include "fw/app.hpp"

namespace quelda {

struct SelfHealArgs {
    fw::AppHandle app;
    // "http://localhost:{frontend port}"; nothing when there is no frontend port.
    std::optional<std::string> frontend_origin;
};

inline constexpr std::chrono::seconds boot_wait{10};
inline constexpr std::chrono::milliseconds pause_after_destroy{300};

// The settings of the rebuilt main window: it loads the frontend origin when that parses as a URL,
// else the embedded index page.
fw::WindowConfig healed_window_config(const std::optional<std::string>& frontend_origin);

// What follows the boot wait: nothing when the front end booted, else the rebuild of the main window.
void heal_unbooted_window(const SelfHealArgs& args);

// The body of the self-heal thread: the boot wait, then the check and the rebuild.
void white_window_self_heal(SelfHealArgs args);

// Starts the white-window self-heal thread.
void start_self_heal(const fw::AppHandle& app, std::optional<std::string> frontend_origin);

}  // namespace quelda
