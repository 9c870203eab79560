/*
 * Handles the run loop's events so that the backend is killed when the shell exits. The one
 * exception is an exit request that comes while the white-window self-heal has a window rebuild in
 * flight, which is cancelled instead. on_run_event dispatches, and the helpers read HealInFlight
 * and decide.
 */
#include "supervisor/run_events.hpp"

#include "host_log.hpp"
#include "state.hpp"
#include "supervisor/stop_backend.hpp"

namespace quelda {
namespace {

// Gives false when HealInFlight was never registered, so without the self-heal state every exit
// request kills the backend.
bool heal_in_flight(fw::App& app) {
    auto* heal = app.state().lookup_state<HealInFlight>();
    return heal != nullptr && heal->value.load();
}

void on_exit_requested(fw::App& app, fw::RunEvent& event) {
    // Only the close of the last window comes without a code; the self-heal closes it on purpose.
    if (!event.exit_code && heal_in_flight(app)) {
        host_log("Exit request during white-window self-heal — suppressed (rebuild in flight)");
        event.prevent_exit = true;
        return;
    }
    notice("Exit requested — killing backend");
    kill_backend(app);
}

}  // namespace

void on_run_event(const fw::AppHandle& app, fw::RunEvent& event) {
    switch (event.kind) {
        case fw::RunEvent::Kind::ExitRequested:
            on_exit_requested(*app, event);
            break;
        case fw::RunEvent::Kind::Exit:
            notice("Final exit — cleaning up backend");
            kill_backend(*app);
            break;
        case fw::RunEvent::Kind::Ready:
            break;
    }
}

}  // namespace quelda
