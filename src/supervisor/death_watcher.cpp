#include "supervisor/death_watcher.hpp"

#include <thread>

#include <fmt/format.h>

#include "crash/backend_death.hpp"
#include "host_log.hpp"
#include "platform/child_process.hpp"
#include "state.hpp"
#include "supervisor/readiness.hpp"

namespace quelda {
namespace {

// Holding the lock from the test to the event: kill_backend waits meanwhile and then finds the
// slot empty. False when the watch is over.
bool handle_exit_if_ended(fw::App& app, const std::string& app_version,
                          std::chrono::steady_clock::time_point spawned_at) {
    auto& sidecar = app.state().require_state<SidecarChild>();
    std::lock_guard lock(sidecar.mutex);
    if (!sidecar.child) return false;
    auto ended = sidecar.child->try_wait();
    if (!ended) return false;
    if (!*ended) return true;

    const auto& status = **ended;
    auto uptime = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - spawned_at);
    host_log(fmt::format("Backend exited unexpectedly ({}) — see sidecar-stderr.log", status.text()));
    crash::report_backend_death(app_version, status.reported_code(), status.signal(),
                                static_cast<std::uint64_t>(uptime.count()));
    sidecar.child.reset();
    auto& ready = app.state().require_state<BackendReady>();
    bool was_starting = !ready.value.exchange(false) && !ready.failed.load();
    fw::emit_unit_event(app, "backend-died");
    // A backend that ends before it is ready will never be: the start has failed, and the page
    // learns it now instead of after the whole readiness budget.
    if (was_starting) {
        host_log("Backend ended before it became ready — the start failed");
        report_backend_failed(app);
    }
    return false;
}

}  // namespace

void watch_backend_exit(fw::AppHandle app, std::string app_version, std::chrono::steady_clock::time_point spawned_at) {
    do {
        std::this_thread::sleep_for(death_poll_interval);
    } while (handle_exit_if_ended(*app, app_version, spawned_at));
}

}  // namespace quelda
