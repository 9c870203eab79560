#include "supervisor/stop_backend.hpp"

#include <filesystem>
#include <system_error>

#include "host_log.hpp"
#include "platform/child_process.hpp"
#include "state.hpp"

namespace quelda {

SidecarChild::~SidecarChild() = default;

void kill_backend(fw::App& app) {
    if (auto* sidecar = app.state().lookup_state<SidecarChild>()) {
        // The lock is held until the process is gone, so the death watcher never sees it dying.
        std::lock_guard lock(sidecar->mutex);
        if (auto child = std::move(sidecar->child)) {
            notice("Killing backend process...");
            child->kill_and_reap();
            notice("Backend process killed and reaped");
        }
    }
    std::error_code ignored;
    std::filesystem::remove(backend_pid_path(), ignored);
}

void stop_backend_before_install(fw::App& app) {
    host_log("Updater about to install — stopping backend");
    kill_backend(app);
}

}  // namespace quelda
