/*
 * Front-end commands for the native updater. Each forwards to the update module and turns any
 * thrown std::exception into a rejection that carries its message.
 */
#include <exception>

#include "host_log.hpp"
#include "supervisor/stop_backend.hpp"
#include "update/launcher.hpp"
#include "update/update_commands.hpp"
#include "update/updater.hpp"

namespace quelda {

void check_native_update(const fw::AppHandle& app, const fw::Invoke& call) {
    try {
        // The hooks stop the backend before an installer starts and write messages to the host
        // log.
        update::run_check_native_update(app, call, {stop_backend_before_install, host_log});
    } catch (const std::exception& error) {
        call.reject(error.what());
    }
}

void install_native_update(const fw::AppHandle& app, const fw::Invoke& call) {
    try {
        auto launcher = update::platform_installer_launcher();
        update::run_install_native_update(app, call, *launcher);
    } catch (const std::exception& error) {
        call.reject(error.what());
    }
}

}  // namespace quelda
