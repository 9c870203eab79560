#pragma once
// The run-loop callback: the backend never outlives the shell, and the window rebuild of the
// white-window self-heal does not end the application.
#include "fw/app.hpp"

namespace quelda {

void on_run_event(const fw::AppHandle& app, fw::RunEvent& event);

}  // namespace quelda
