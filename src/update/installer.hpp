#pragma once
// Installer kinds, writing a verified download to an update temp folder, and the installers'
// command lines.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/available_update.hpp"

namespace quelda::update {

enum class InstallerKind { Nsis, Msi, Zip };

// "an NSIS setup program", "an MSI package", "a ZIP archive"
std::string_view installer_kind_text(InstallerKind kind);

// Recognised by the first bytes: "MZ", the compound-file header, or a ZIP signature.
std::optional<InstallerKind> recognise_installer(std::span<const unsigned char> bytes);

struct StagedInstaller {
    InstallerKind kind;  // Nsis or Msi
    std::filesystem::path path;
};

// Writes the download into a fresh update temp folder ("{product}-{version}-updater-XXXXXX" in the
// system's temporary folder): a setup program or package as "{product}-{version}-installer.exe"/".msi",
// an archive extracted whole, its first .exe or .msi entry then being the installer.
std::expected<StagedInstaller, std::string> stage_installer(std::span<const unsigned char> download,
                                                            std::string_view product_name, std::string_view version);

// Archive entries with an absolute name or a ".." part are refused before anything is written.
std::expected<void, std::string> extract_zip(std::span<const unsigned char> archive, const std::filesystem::path& folder);

std::string escape_nsis_argument(std::string_view argument);
std::string escape_msi_argument(std::string_view argument);

struct InstallerCommand {
    std::string program;
    std::string parameters;  // one string, parts joined by single spaces
    friend bool operator==(const InstallerCommand&, const InstallerCommand&) = default;
};

// systemroot: the SYSTEMROOT variable's value, used to locate msiexec.exe.
InstallerCommand installer_command(const StagedInstaller& installer, InstallMode mode,
                                   std::span<const std::string> relaunch_args,
                                   std::span<const std::string> installer_args,
                                   const std::optional<std::string>& systemroot);

}  // namespace quelda::update
