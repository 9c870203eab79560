#pragma once
// The signed-update channel: updater settings, the feed check and the install.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fw/app.hpp"
#include "update/available_update.hpp"
#include "update/feed.hpp"
#include "update/launcher.hpp"
#include "update/url.hpp"

namespace quelda::update {

struct UpdaterSettings {
    std::vector<ParsedUrl> endpoints;
    std::string pubkey;
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
};

// From the updater plugin's configuration: "endpoints", "pubkey", "windows" {"installMode", "installerArgs"}.
std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& config);

struct TemplateValues {
    std::string current_version;
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// Control characters, "+", DEL and every non-ASCII byte become %XX.
std::string percent_encode_version(std::string_view version);

// The endpoint with its template variables filled in, in their percent-encoded form (braces in a
// path) and as written (in a query); the parser's message when the result is no URL.
std::expected<std::string, std::string> endpoint_address(std::string_view endpoint, const TemplateValues& values);

// An update server that accepts and never answers must not hold the check for ever: the front
// end falls back to the manifest check only once this one has failed.
inline constexpr std::chrono::seconds feed_time_limit{30};

struct ReleaseCheck {
    std::vector<std::string> endpoints;
    fw::SemVer current_version;
    TemplateValues values;
    std::vector<std::string> platform_keys;
    std::string user_agent;
    // Per endpoint; running out counts as a transport error of that endpoint.
    std::chrono::milliseconds time_limit = feed_time_limit;
};

struct FoundRelease {
    UpdateFeed feed;
    PlatformRelease download;
};

// Blocking: asks the endpoints in order. Nothing when there is no strictly newer release.
std::expected<std::optional<FoundRelease>, std::string> check_for_release(const ReleaseCheck& check);

// What the updater needs from the rest of the shell.
struct UpdaterHooks {
    // Runs right before an installer starts; it stops the backend.
    std::function<void(fw::App&)> pre_install;
    // The host log.
    std::function<void(std::string_view)> log;
};

// The bodies of the check_native_update and install_native_update commands; each answers the call.
void run_check_native_update(const fw::AppHandle& app, const fw::Invoke& call, const UpdaterHooks& hooks);
void run_install_native_update(const fw::AppHandle& app, const fw::Invoke& call, InstallerLauncher& launcher);

}  // namespace quelda::update
