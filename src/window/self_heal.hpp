#pragma once
#include <optional>
#include <string>

#include "fw/app.hpp"

namespace quelda {

// Starts the white-window self-heal thread.
void start_self_heal(const fw::AppHandle& app, std::optional<std::string> frontend_origin);

}  // namespace quelda
