#pragma once
// The thread that notices when the backend ends on its own. It never restarts the backend.
#include <chrono>
#include <string>

#include "fw/app.hpp"

namespace quelda {

inline constexpr std::chrono::seconds death_poll_interval{2};

// Thread body: looks at the child in SidecarChild every 2 s; when it has ended, logs its status,
// records a crash report, empties SidecarChild, clears BackendReady and emits backend-died; when it
// ended before it was ready, reports the failed start as well. Ends silently when SidecarChild is
// found empty (kill_backend took the child) or the test fails.
void watch_backend_exit(fw::AppHandle app, std::string app_version, std::chrono::steady_clock::time_point spawned_at);

}  // namespace quelda
