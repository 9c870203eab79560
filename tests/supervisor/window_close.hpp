#pragma once
// Kept apart from the test sources: the X11 headers define macros that clash with GoogleTest.
#include <sys/types.h>

#include <chrono>

namespace quelda::testing {

// Asks the process's visible top-level window to close, as a window manager does when the user
// clicks its close button. False when the process shows no window within the bound.
bool close_window_of(pid_t pid, std::chrono::milliseconds bound);

}  // namespace quelda::testing
