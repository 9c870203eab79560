#pragma once
// What a successful signed-update check found, kept in PendingUpdate until the install takes it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quelda {

// How visible the installer is while it runs.
enum class InstallMode { Passive, Quiet, BasicUi };

struct AvailableUpdate {
    // The release's semantic version in canonical form ("v2.1.0" in the feed becomes "2.1.0").
    std::string version;
    std::optional<std::string> notes;
    // RFC 3339 text exactly as the feed gave it.
    std::optional<std::string> pub_date;
    std::string download_url;
    // Base64 text of the minisign signature file of the download.
    std::string signature;
    nlohmann::json raw_json;

    // What the install needs.
    std::string product_name;
    std::string pubkey;
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    // The program's own arguments without the program path, handed to the installer for the relaunch.
    std::vector<std::string> relaunch_args;
    std::string user_agent;
    // Runs right before the installer starts.
    std::function<void()> pre_install;
};

}  // namespace quelda
