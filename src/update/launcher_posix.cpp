/*
 * Supplies the installer launcher and the relaunch arguments on POSIX systems. can_start refuses
 * every installer kind with a message naming the kind and the platform, so the install returns
 * before pre_install. start ends the program through fw::fatal if it is reached.
 * relaunch_arguments reads the process's own command line from /proc/self/cmdline.
 */
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "fw/fatal.hpp"
#include "platform/unique_fd.hpp"
#include "update/launcher.hpp"
#include "update/platform.hpp"

namespace quelda::update {
namespace {

// Windows installers only: this platform refuses every kind, so the update is installed by hand.
class PosixInstallerLauncher final : public InstallerLauncher {
public:
    std::expected<void, std::string> can_start(InstallerKind kind) const override {
        return std::unexpected(fmt::format("{} cannot be started on {}; please install the update manually",
                                           installer_kind_text(kind), platform_display_name()));
    }

    void start(const InstallerCommand& command) override {
        fw::fatal(fmt::format("installer start requested on {} for {}", platform_display_name(), command.program));
    }
};

}  // namespace

std::unique_ptr<InstallerLauncher> platform_installer_launcher() { return std::make_unique<PosixInstallerLauncher>(); }

std::vector<std::string> relaunch_arguments() {
    std::string all;
    platform::UniqueFd file(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
    std::array<char, 4096> buffer;
    // Reads until end of file and retries on EINTR. A failed open or any other read error keeps
    // whatever was read so far, which is nothing if the open failed.
    for (ssize_t read = 0; file && (read = ::read(file.get(), buffer.data(), buffer.size())) != 0;) {
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) break;
        all.append(buffer.data(), static_cast<std::size_t>(read));
    }
    std::vector<std::string> arguments;
    // The arguments are separated by NUL bytes: "app\0--x\0" gives "app" and "--x", and the first,
    // the program path, is then dropped.
    for (std::size_t start = 0; start < all.size();) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

}  // namespace quelda::update
