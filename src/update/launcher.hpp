#pragma once
// Starting an installer: the one platform seam of the update install.
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "update/installer.hpp"

namespace quelda::update {

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Asked before the backend is stopped, so that a platform that cannot run the installer leaves
    // everything running; the text names the kind and the platform.
    virtual std::expected<void, std::string> can_start(InstallerKind kind) const = 0;
    // Starts the program with its parameter string and returns without waiting; whether the start
    // succeeded is not examined, since the process ends right after.
    virtual void start(const InstallerCommand& command) = 0;
};

std::unique_ptr<InstallerLauncher> platform_installer_launcher();

// The program's own command-line arguments without the program path.
std::vector<std::string> relaunch_arguments();

}  // namespace quelda::update
