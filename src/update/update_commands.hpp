#pragma once
// The update commands of the shell. Each runs inside a task on the application's pool and answers
// the call itself.
#include "fw/app.hpp"

namespace quelda {

// Resolves with {"version", "url", "notes"} from the version manifest, or null; never rejects.
void check_for_update(const fw::AppHandle& app, const fw::Invoke& call);
// Resolves with {"version", "notes"} of a newer signed release, or null; keeps it in PendingUpdate.
void check_native_update(const fw::AppHandle& app, const fw::Invoke& call);
// Downloads, verifies and starts the pending update's installer, then ends the program.
void install_native_update(const fw::AppHandle& app, const fw::Invoke& call);

}  // namespace quelda
