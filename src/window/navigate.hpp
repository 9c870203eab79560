#pragma once
#include <cstdint>
#include <optional>

#include "fw/app.hpp"

namespace quelda {

// Points the main window at the loopback server after a short pause; nothing without a port.
void navigate_main_window(const fw::AppHandle& app, std::optional<std::uint16_t> frontend_port);

}  // namespace quelda
