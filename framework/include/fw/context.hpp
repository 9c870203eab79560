#pragma once
// The application context the framework is built from: configuration, the one window's settings,
// the embedded assets and the content security policy.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fw/embedded_assets.hpp"

namespace fw {

namespace acl {
struct PermissionTables;
}

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct WindowConfig {
    std::string label = "main";
    // An app-relative page ("index.html", served through the app's own scheme) or an absolute URL.
    std::string url = "index.html";
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<std::pair<int, int>> min_size;
    bool center = false;
    bool resizable = true;
    std::optional<Rgba> background;
    bool drag_drop = true;
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;
    std::string build;
};

struct AppConfig {
    std::string product_name;
    std::optional<std::string> version;
    std::string identifier;
    std::string description;
    std::string authors;
    std::vector<WindowConfig> windows;
    std::optional<std::string> csp;
    std::string bundle_type;  // the installer kind the program carries a marker of
    std::vector<std::string> icons;
    std::string dev_url;
    std::string frontend_dist;
    nlohmann::json plugins = nlohmann::json::object();  // plugin name → its configuration
};

struct AppContext {
    AppConfig config;
    std::optional<SemVer> package_version;
    EmbeddedAssets assets;
    std::span<const std::uint8_t> default_icon_rgba;  // 32 × 32 RGBA
    // What the pages may call, for the command judge; built with the context and never changed.
    std::shared_ptr<const acl::PermissionTables> permissions;
};

}  // namespace fw
