/*
 * Dispatches the application's own IPC commands by name. Commands that read managed state go
 * through with_state, which rejects the call when that state was never registered. The three
 * update commands run on the app's pool, so handle_invoke returns without waiting for them. A name
 * outside this set returns false, leaving the call unhandled here. In a test build, an environment
 * variable can make the boot beacon be answered without being recorded.
 */
#include "commands.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "host_log.hpp"
#include "startup/first_start.hpp"
#include "state.hpp"
#include "update/update_commands.hpp"

namespace quelda {
namespace {

using UpdateCommand = void (*)(const fw::AppHandle&, const fw::Invoke&);

// A value missing from the managed state is answered as an error of that command.
template <typename T, typename Answer>
void with_state(const fw::AppHandle& app, const fw::Invoke& call, Answer answer) {
    // lookup_state gives a null pointer when no value of type T is managed.
    if (T* value = app->state().lookup_state<T>()) {
        answer(*value);
    } else {
        call.reject(fmt::format("state not managed for field `state` on command `{}`. You must call "
                                "`.manage()` before using this command",
                                call.command()));
    }
}

// Maps a name to an update command, or nullptr for any other name; handle_invoke reads nullptr as
// "not an update command".
UpdateCommand update_command(const std::string& name) {
    if (name == "check_for_update") return check_for_update;
    if (name == "check_native_update") return check_native_update;
    if (name == "install_native_update") return install_native_update;
    return nullptr;
}

#ifdef QUELDA_TEST_BUILD
// A test of the white-window self-heal needs a front end that never boots: its beacon is answered
// but not counted.
bool ignore_boot_beacon(const fw::Invoke& call) {
    // Acts only on frontend_booted, and only when the variable exists; any value, even an empty
    // one, counts.
    if (call.command() != "frontend_booted" || !std::getenv("QUELDA_TEST_IGNORE_BOOT_BEACON")) {
        return false;
    }
    notice("Frontend boot beacon ignored (test build)");
    // The call still resolves, so the page does not wait, but FrontendBooted is never set.
    call.resolve(nullptr);
    return true;
}
#endif

}  // namespace

bool handle_invoke(const fw::AppHandle& app, const fw::Invoke& call) {
#ifdef QUELDA_TEST_BUILD
    // Checked before dispatch so it takes precedence over the frontend_booted branch.
    if (ignore_boot_beacon(call)) return true;
#endif
    const auto& name = call.command();
    if (name == "get_backend_port") {
        with_state<BackendPort>(app, call, [&](BackendPort& port) { call.resolve(port.value); });
    } else if (name == "get_api_token") {
        with_state<BackendToken>(app, call, [&](BackendToken& token) { call.resolve(token.value); });
    } else if (name == "is_first_start") {
        with_state<FirstStart>(app, call, [&](FirstStart& first) { call.resolve(first.value.load()); });
    } else if (name == "end_first_start") {
        with_state<FirstStart>(app, call, [&](FirstStart& first) {
            // Once already ended, a repeated call resolves without calling end_first_start again.
            if (!first.value.load()) return call.resolve(nullptr);
            // On failure the flag stays true, so a later call tries again.
            if (!end_first_start()) return call.reject("the first start could not be marked as ended");
            first.value.store(false);
            call.resolve(nullptr);
        });
    } else if (name == "frontend_booted") {
        with_state<FrontendBooted>(app, call, [&](FrontendBooted& booted) {
            // The flag is set, logged and answered while the state's order mutex is held, so
            // another holder of that mutex sees these steps together.
            std::scoped_lock order(booted.order);
            booted.value.store(true);
            host_log("Frontend boot beacon received");
            call.resolve(nullptr);
        });
    } else if (name == "is_backend_ready") {
        with_state<BackendReady>(app, call, [&](BackendReady& ready) {
            // A page that boots after the failed start never hears backend-failed; its first
            // question must tell it.
            if (ready.failed.load()) {
                call.reject("the backend failed to start");
            } else {
                call.resolve(ready.value.load());
            }
        });
    } else if (auto command = update_command(name)) {
        // The lambda copies app, call and the function pointer so they outlive this call to
        // handle_invoke.
        app->pool().spawn_call(call, [app, call, command] { command(app, call); });
    } else {
        return false;
    }
    return true;
}

}  // namespace quelda
