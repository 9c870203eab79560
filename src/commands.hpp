#pragma once
#include "fw/app.hpp"

namespace quelda {

// The application's own IPC commands; false for a name that is not one of them.
bool handle_invoke(const fw::AppHandle& app, const fw::Invoke& call);

}  // namespace quelda
