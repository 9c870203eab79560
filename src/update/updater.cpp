/*
 * Runs the signed-update check. It reads the updater settings from the plugin configuration and
 * lets the environment replace the endpoint. It then fills each endpoint template with this
 * build's version, platform, architecture and bundle type, and asks the endpoints in order for a
 * release feed. A strictly newer release with a download for this platform becomes an
 * AvailableUpdate, kept in the application's PendingUpdate state under its mutex for the later
 * install; the front end receives only its version and notes. An error that ends the check rejects
 * the call with its message.
 */
#include "update/updater.hpp"

#include <memory>

#include <fmt/format.h>

#include "fw/semver.hpp"
#include "host_log.hpp"
#include "state.hpp"
#include "update/http.hpp"
#include "update/platform.hpp"
#include "update/url.hpp"

namespace quelda::update {
namespace {

using nlohmann::json;

constexpr std::string_view insecure_endpoint = "The configured updater endpoint must use a secure protocol like `https`.";

// A missing or null installMode means passive; any other value, a non-string or differently cased
// text such as "Quiet" included, is an error quoting its JSON.
std::expected<InstallMode, std::string> install_mode(const json& windows) {
    auto it = windows.find("installMode");
    if (it == windows.end() || it->is_null()) return InstallMode::Passive;
    if (*it == "passive") return InstallMode::Passive;
    if (*it == "quiet") return InstallMode::Quiet;
    if (*it == "basicUi") return InstallMode::BasicUi;
    return std::unexpected(fmt::format("unknown updater install mode {}", it->dump()));
}

// Missing or null gives an empty list; otherwise the first element that is not a string fails the
// whole list.
std::expected<std::vector<std::string>, std::string> string_list(const json& config, const char* key) {
    std::vector<std::string> values;
    auto it = config.find(key);
    if (it == config.end() || it->is_null()) return values;
    if (!it->is_array()) return std::unexpected(fmt::format("updater `{}` must be a list", key));
    for (const auto& value : *it) {
        if (!value.is_string()) return std::unexpected(fmt::format("updater `{}` must hold texts", key));
        values.push_back(value.get<std::string>());
    }
    return values;
}

std::expected<void, std::string> apply_override(UpdaterSettings& settings, const UpdaterHooks& hooks) {
#ifdef QUELDA_TEST_BUILD
    // End-to-end tests sign their updates with a key of their own.
    if (auto pubkey = text_env("QUELDA_TEST_UPDATER_PUBKEY")) settings.pubkey = *pubkey;
#endif
    // Without the variable the configured endpoints stand. With it, an unparsable or non-https
    // value fails the check instead of being ignored.
    auto text = text_env("QUELDA_UPDATER_URL");
    if (!text) return {};
    auto url = parse_absolute_url(*text);
    if (!url) return std::unexpected(fmt::format("invalid QUELDA_UPDATER_URL: {}", url.error()));
    // The parsed scheme is lower case, so an upper-case HTTPS scheme passes too.
    if (url->scheme != "https") return std::unexpected(fmt::format("rejected QUELDA_UPDATER_URL: {}", insecure_endpoint));
    // The override replaces every configured endpoint with this single one.
    settings.endpoints = {*url};
    hooks.log("Updater endpoint overridden: " + *text);
    return {};
}

// Runs after the override, so the environment can supply the only endpoint; with none configured
// and no override the check fails here.
std::expected<void, std::string> check_endpoints(const std::vector<ParsedUrl>& endpoints) {
    if (endpoints.empty()) return std::unexpected("Updater does not have any endpoints set.");
    for (const auto& endpoint : endpoints) {
        if (endpoint.scheme != "https") return std::unexpected(std::string(insecure_endpoint));
    }
    return {};
}

// The package version wins; the configuration's version is text that is parsed here and may fail.
std::expected<fw::SemVer, std::string> app_version(const fw::AppContext& context) {
    if (context.package_version) return *context.package_version;
    if (context.config.version) return fw::parse_semver(*context.config.version);
    return std::unexpected("the application has no version");
}

std::string bundle_type(const fw::AppConfig& config) {
    return config.bundle_type.empty() ? "unknown" : config.bundle_type;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a value that itself contains the pattern is
    // not expanded again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Unlike the manifest reader this one throws on bad JSON, and the message it turns into ends the
// whole check.
std::expected<json, std::string> decode_body(const std::string& body) {
    try {
        return json::parse(body);
    } catch (const json::exception& error) {
        return std::unexpected(fmt::format("error decoding response body: {}", error.what()));
    }
}

// The version text serves twice: percent-encoded in the template values and plain in the user
// agent, e.g. 1.2.0+b1 becomes 1.2.0%2Bb1 in addresses but stays 1.2.0+b1 in
// quelda-updater/1.2.0+b1. time_limit keeps its 30-second default.
ReleaseCheck release_check(const fw::AppContext& context, const UpdaterSettings& settings, const fw::SemVer& current) {
    auto version = fw::semver_text(current);
    auto bundle = bundle_type(context.config);
    std::vector<std::string> endpoints;
    for (const auto& endpoint : settings.endpoints) endpoints.push_back(endpoint.text);
    return {
        .endpoints = endpoints,
        .current_version = current,
        .values = {percent_encode_version(version), std::string(update_target()), std::string(update_arch()), bundle},
        .platform_keys = platform_keys(update_target(), update_arch(), bundle),
        .user_agent = fmt::format("quelda-updater/{}", version),
    };
}

// The pre-install hook holds the application weakly: PendingUpdate lives inside the application.
std::function<void()> pre_install_hook(const fw::AppHandle& app, const UpdaterHooks& hooks) {
    // If the application is already gone when the installer is about to start, the hook is
    // skipped.
    return [weak = std::weak_ptr<fw::App>(app), hook = hooks.pre_install] {
        if (auto app = weak.lock()) hook(*app);
    };
}

std::unique_ptr<AvailableUpdate> available_update(const fw::AppHandle& app, const UpdaterSettings& settings,
                                                  const ReleaseCheck& check, const FoundRelease& found,
                                                  const UpdaterHooks& hooks) {
    // Takes the download address and signature from the platform entry, the key, install mode and
    // arguments from the settings, and the user agent from the check.
    return std::make_unique<AvailableUpdate>(AvailableUpdate{
        .version = fw::semver_text(found.feed.version),
        .notes = found.feed.notes,
        .pub_date = found.feed.pub_date,
        .download_url = found.download.url,
        .signature = found.download.signature,
        .raw_json = found.feed.raw_json,
        .product_name = app->context().config.product_name,
        .pubkey = settings.pubkey,
        .install_mode = settings.install_mode,
        .installer_args = settings.installer_args,
        .relaunch_args = relaunch_arguments(),
        .user_agent = check.user_agent,
        .pre_install = pre_install_hook(app, hooks),
    });
}

// {"version", "notes"} in that order, or null.
fw::json update_summary(const AvailableUpdate* update) {
    // No update gives JSON null, which the command resolves with.
    if (!update) return nullptr;
    fw::json summary = fw::json::object();
    summary["version"] = update->version;
    summary["notes"] = update->notes ? fw::json(*update->notes) : fw::json(nullptr);
    return summary;
}

std::expected<fw::json, std::string> check_native_update_result(const fw::AppHandle& app, const UpdaterHooks& hooks) {
    // A missing updater entry reads as an empty object, which passes here but fails
    // check_endpoints for having no endpoints.
    auto settings = read_updater_settings(app->context().config.plugins.value("updater", json::object()));
    if (!settings) return std::unexpected(settings.error());
    if (auto overridden = apply_override(*settings, hooks); !overridden) return std::unexpected(overridden.error());
    if (auto checked = check_endpoints(settings->endpoints); !checked) return std::unexpected(checked.error());
    auto current = app_version(app->context());
    if (!current) return std::unexpected(current.error());
    auto check = release_check(app->context(), *settings, *current);
    // Blocks on the network, up to 30 seconds per endpoint; the lock below is taken only
    // afterwards, so PendingUpdate is held just for the swap.
    auto found = check_for_release(check);
    if (!found) return std::unexpected(found.error());
    // No newer release gives a null update, which still replaces any update kept from an earlier
    // check.
    auto update = *found ? available_update(app, *settings, check, **found, hooks) : nullptr;
    auto summary = update_summary(update.get());
    auto& pending = app->state().require_state<PendingUpdate>();
    std::lock_guard lock(pending.mutex);
    pending.update = std::move(update);
    return summary;
}

}  // namespace

// Each endpoint must parse as an absolute URL; the https rule comes later, in check_endpoints,
// after any override. A missing pubkey becomes empty text, and a missing "windows" entry means
// passive mode with no installer arguments.
std::expected<UpdaterSettings, std::string> read_updater_settings(const json& config) {
    if (!config.is_object()) return std::unexpected("the updater configuration must be an object");
    UpdaterSettings settings;
    auto endpoints = string_list(config, "endpoints");
    if (!endpoints) return std::unexpected(endpoints.error());
    for (const auto& endpoint : *endpoints) {
        auto url = parse_absolute_url(endpoint);
        if (!url) return std::unexpected(fmt::format("invalid updater endpoint `{}`: {}", endpoint, url.error()));
        settings.endpoints.push_back(*url);
    }
    settings.pubkey = config.value("pubkey", "");
    auto windows = config.value("windows", json::object());
    auto mode = install_mode(windows);
    if (!mode) return std::unexpected(mode.error());
    settings.install_mode = *mode;
    auto installer_args = string_list(windows, "installerArgs");
    if (!installer_args) return std::unexpected(installer_args.error());
    settings.installer_args = *installer_args;
    return settings;
}

std::string percent_encode_version(std::string_view version) {
    std::string out;
    for (unsigned char c : version) {
        // For example "1.0.0-beta+exp" becomes "1.0.0-beta%2Bexp", since a raw + in a query can be
        // read as a space; letters, digits, "." and "-" pass unchanged.
        if (c < 0x20 || c == '+' || c >= 0x7F) {
            out += fmt::format("%{:02X}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::expected<std::string, std::string> endpoint_address(std::string_view endpoint, const TemplateValues& values) {
    std::string address(endpoint);
    // Each pair holds a reference into values, which outlives both loops.
    const std::pair<std::string_view, const std::string&> variables[] = {
        {"current_version", values.current_version},
        {"target", values.target},
        {"arch", values.arch},
        {"bundle_type", values.bundle_type},
    };
    // The endpoint is the parser's serialised text, in which braces in a path appear as %7B and
    // %7D while a query keeps them literal, so the encoded spelling is filled first and the
    // literal one next.
    for (const auto& [name, value] : variables) address = replace_all(address, fmt::format("%7B%7B{}%7D%7D", name), value);
    // The doubled braces escape fmt, so this pattern reads {{name}}.
    for (const auto& [name, value] : variables) address = replace_all(address, fmt::format("{{{{{}}}}}", name), value);
    // The filled address is parsed again, so a value that breaks the URL fails here with the
    // parser's message.
    auto url = parse_absolute_url(address);
    if (!url) return std::unexpected(url.error());
    return url->text;
}

// Stops at the first endpoint that yields a readable feed. A transport error or unreadable feed is
// remembered and the next endpoint tried; another non-2xx status is skipped without being
// recorded. A 204, a body that is not JSON, or a template that fails ends the check at once.
std::expected<std::optional<FoundRelease>, std::string> check_for_release(const ReleaseCheck& check) {
    std::optional<std::string> last_error;
    std::optional<UpdateFeed> feed;
    for (const auto& endpoint : check.endpoints) {
        auto address = endpoint_address(endpoint, check.values);
        if (!address) return std::unexpected(address.error());
        auto response = http_get({
            .url = *address,
            .headers = {"Accept: application/json"},
            .user_agent = check.user_agent,
            .time_limit = check.time_limit,
            .redirect_protocols = "https",
        });
        if (!response) {
            last_error = response.error();
            continue;
        }
        // 204 means no update, even when later endpoints remain.
        if (response->head.status == 204) return std::optional<FoundRelease>{};
        if (!is_success(response->head.status)) continue;
        auto document = decode_body(response->body);
        if (!document) return std::unexpected(document.error());
        auto read = read_update_feed(*document);
        if (!read) {
            last_error = read.error();
            continue;
        }
        feed = std::move(*read);
        // A success clears errors from earlier endpoints, so it wins over them.
        last_error.reset();
        break;
    }
    // With no feed, the last recorded error is reported; with none recorded, as when every
    // endpoint answered 404, the generic message is used.
    if (last_error) return std::unexpected(*last_error);
    if (!feed) return std::unexpected("Could not fetch a valid release JSON from the remote");
    // Only a strictly greater version is an update; an equal or older feed version gives nothing.
    if (fw::semver_precedence(feed->version, check.current_version) != std::strong_ordering::greater) {
        return std::optional<FoundRelease>{};
    }
    // The platform entry is looked up only for a newer release, so a feed lacking this platform
    // fails only when it offers an update.
    auto download = release_for_platform(*feed, check.platform_keys);
    if (!download) return std::unexpected(download.error());
    return FoundRelease{std::move(*feed), *download};
}

void run_check_native_update(const fw::AppHandle& app, const fw::Invoke& call, const UpdaterHooks& hooks) {
    // Every outcome answers the call once: the summary or null resolves it, an error rejects it
    // with its text.
    auto result = check_native_update_result(app, hooks);
    if (result) {
        call.resolve(*result);
    } else {
        call.reject(result.error());
    }
}

}  // namespace quelda::update
