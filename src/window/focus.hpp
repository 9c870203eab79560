#pragma once
#include <string>
#include <vector>

#include "fw/app.hpp"

namespace quelda {

// The web-view window labelled "main", or nothing. Main thread only.
fw::Window* get_main_window(fw::App& app);

// A second launch was handed over: bring the main window back and focus it. The arguments and
// folder of the second launch are not used.
void focus_main_window(const fw::AppHandle& app, std::vector<std::string> arguments,
                       std::string working_directory);

}  // namespace quelda
