#pragma once
#include "fw/app.hpp"

namespace quelda {

// Gives the window and its web view the background that matches the window's theme: white for a
// light theme, the dark background for a dark one or when the theme cannot be read.
void apply_theme_background(fw::Window& window);

}  // namespace quelda
