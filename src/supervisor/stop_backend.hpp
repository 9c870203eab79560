#pragma once
// Stopping the backend: it must never outlive the shell.
#include "fw/app.hpp"

namespace quelda {

// Kills and reaps the backend held in SidecarChild, then deletes the PID file. Safe to call any
// number of times; every failure is ignored.
void kill_backend(fw::App& app);

// Run by the updater right before it starts an installer.
void stop_backend_before_install(fw::App& app);

}  // namespace quelda
