/*
 * Builds the application context from constants in this file and its header: identity, one main
 * window, the content security policy, icons, updater plugin settings, a generated default icon,
 * the parsed package version and the resolved permission tables. generated_context assembles all
 * of them and fails with a message if the version text does not parse or the permission tables do
 * not resolve; the window settings come from main_window_config.
 */
#include "quelda/app_config.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fw/semver.hpp"
#include "quelda/hosts.hpp"
#include "quelda/permissions.hpp"

namespace quelda {
namespace {

constexpr std::string_view product_name = "Quelda";
// Parsed again by generated_context into the package version, so a text that is not a valid
// version makes that function return an error at run time.
constexpr std::string_view version_text = "1.0.3";
constexpr std::string_view identifier = "io.quelda.desktop";
constexpr std::string_view description = "Local-first document anonymization for LLM workflows";
constexpr std::string_view dev_url = "http://localhost:5173/";
constexpr std::string_view frontend_dist = "../frontend/dist";

// The default window icon: a 32 × 32 RGBA shield on a transparent ground.
constexpr std::array<std::uint8_t, 32 * 32 * 4> make_icon() {
    // Value-initialised to zeros, so every pixel outside the shape stays fully transparent without
    // the loop having to clear it.
    std::array<std::uint8_t, 32 * 32 * 4> pixels{};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Distance from the two central columns 15 and 16, which both get dx 0; e.g. x = 10
            // gives 5 and x = 20 gives 4.
            int dx = x < 16 ? 15 - x : x - 16;
            // The half width stays 12 through row 17, then shrinks by one per row; at y = 20 it is
            // 10, so columns 6 to 25 are inside, and at y = 29 it is 1, leaving only columns 15
            // and 16.
            int half_width = y < 18 ? 12 : 12 - (y - 18);
            bool inside = y >= 3 && y < 30 && dx < half_width;
            // Row-major with four bytes per pixel, so pixel (x, y) starts at byte (y * 32 + x) *
            // 4.
            auto* p = &pixels[static_cast<std::size_t>((y * 32 + x) * 4)];
            p[0] = inside ? 0x25 : 0;
            p[1] = inside ? 0x63 : 0;
            p[2] = inside ? 0xeb : 0;
            p[3] = inside ? 0xff : 0;
        }
    }
    return pixels;
}
// Computed at compile time; generated_context copies it into the context's default icon.
constexpr auto default_icon = make_icon();

nlohmann::json updater_settings() {
    return {
        {"endpoints", {fmt::format("https://{}/latest.json", hosts::download_host)}},
        {"pubkey", std::string(hosts::updater_pubkey)},
        {"windows", {{"installMode", "passive"}}},
    };
}

}  // namespace

fw::WindowConfig main_window_config() {
    fw::WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Quelda";
    window.width = 1280;
    window.height = 800;
    window.min_size = std::pair{1024, 600};
    window.center = true;
    window.resizable = true;
    window.background = dark_background;
    window.drag_drop = true;
    return window;
}

std::expected<fw::AppContext, std::string> generated_context(const fw::EmbeddedAssets& assets) {
    fw::AppContext context;
    auto& config = context.config;
    config.product_name = product_name;
    config.version = std::string(version_text);
    config.identifier = identifier;
    config.description = description;
    config.authors = product_name;
    config.windows = {main_window_config()};
    config.csp = std::string(content_security_policy);
    config.dev_url = dev_url;
    config.frontend_dist = frontend_dist;
    config.bundle_type = bundle_type;
    config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
    config.plugins["updater"] = updater_settings();

    auto version = fw::parse_semver(version_text);
    // The version error is passed on unchanged, unlike the permission error below, which gets a
    // prefix.
    if (!version) return std::unexpected(version.error());
    context.package_version = *version;
    context.assets = assets;
    context.default_icon_rgba = default_icon;

    auto tables = permission_tables();
    if (!tables) return std::unexpected(fmt::format("permission tables: {}", tables.error()));
    // Moved into a shared pointer to const, so from here on the tables can only be read.
    context.permissions = std::make_shared<const fw::acl::PermissionTables>(std::move(*tables));
    return context;
}

}  // namespace quelda
