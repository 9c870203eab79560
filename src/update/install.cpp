/*
 * Installs an update that an earlier check left in shared state. run_install_native_update takes
 * that update out, and prepare_install downloads it while emitting progress events, verifies its
 * minisign signature, stages the installer in a temporary folder, asks the launcher whether it can
 * start that kind, and builds the command line. Only when all of that succeeds do the update's
 * pre_install and the launcher's start run, after which the process exits at once.
 */
#include <cstdlib>
#include <memory>

#include "state.hpp"
#include "update/download.hpp"
#include "update/installer.hpp"
#include "update/minisign.hpp"
#include "update/updater.hpp"

namespace quelda::update {
namespace {

// Moves the update out under the state's mutex and leaves the slot empty, so a second install call
// finds nothing and is rejected.
std::unique_ptr<AvailableUpdate> take_pending_update(fw::App& app) {
    auto& pending = app.state().require_state<PendingUpdate>();
    std::lock_guard lock(pending.mutex);
    return std::move(pending.update);
}

// The total is sent as null when the size is unknown; the finished event is emitted only for a
// successful download.
std::expected<std::vector<unsigned char>, std::string> download_with_events(fw::App& app, const AvailableUpdate& update) {
    auto download = download_update(update.download_url, update.user_agent, [&app](const DownloadProgress& progress) {
        fw::json payload = fw::json::object();
        payload["downloaded"] = progress.downloaded;
        payload["total"] = progress.total ? fw::json(*progress.total) : fw::json(nullptr);
        app.emit("update-download-progress", payload);
    });
    if (download) fw::emit_unit_event(app, "update-download-finished");
    return download;
}

// When SYSTEMROOT is unset this gives nothing, and msiexec.exe is then named without a folder.
std::optional<std::string> systemroot() {
    const char* value = std::getenv("SYSTEMROOT");
    if (!value) return {};
    return value;
}

// Everything up to the installer's start; gives the command the launcher is to run.
std::expected<InstallerCommand, std::string> prepare_install(fw::App& app, const AvailableUpdate& update,
                                                             const InstallerLauncher& launcher) {
    auto download = download_with_events(app, update);
    if (!download) return std::unexpected(download.error());
    // The whole download is checked before any of it is written to disk.
    if (auto verified = verify_minisign(update.pubkey, update.signature, *download); !verified) {
        return std::unexpected(verified.error());
    }
    auto installer = stage_installer(*download, update.product_name, update.version);
    if (!installer) return std::unexpected(installer.error());
    // A refusal returns here, before pre_install, so the caller gets the launcher's text and
    // nothing has been stopped.
    if (auto startable = launcher.can_start(installer->kind); !startable) return std::unexpected(startable.error());
    return installer_command(*installer, update.install_mode, update.relaunch_args, update.installer_args, systemroot());
}

}  // namespace

void run_install_native_update(const fw::AppHandle& app, const fw::Invoke& call, InstallerLauncher& launcher) {
    auto update = take_pending_update(*app);
    if (!update) {
        call.reject("no pending update — call check_native_update first");
        return;
    }
    auto command = prepare_install(*app, *update, launcher);
    if (!command) {
        call.reject(command.error());
        return;
    }
    // pre_install runs only after every step that can fail has passed, just before the installer
    // starts.
    update->pre_install();
    launcher.start(*command);
    // The installer replaces this program: the run loop's exit events do not run, and the backend is
    // already stopped.
    app->exit_now(0);
}

}  // namespace quelda::update
