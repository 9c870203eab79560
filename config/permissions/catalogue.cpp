// The catalogue of the platform modules' permissions: constant data.
#include <algorithm>

#include "quelda/permissions.hpp"

namespace quelda {

namespace {

using fw::json;

// Command names use underscores and permission identifiers use dashes; e.g. "read_text_file_lines"
// becomes "read-text-file-lines". allow_all and find both go through this function, so the two
// spellings always agree.
std::string dashed(std::string_view command) {
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

// Takes default_set before permissions so the optional scope permissions can trail as a defaulted
// argument, then reorders them to match the struct's field order.
ModuleCatalogue module(std::string name, std::string command_module, bool has_scope,
                       std::vector<std::string> commands, std::vector<std::string> default_set,
                       std::vector<CataloguePermission> permissions = {}) {
    return ModuleCatalogue{std::move(name),     std::move(command_module), has_scope, std::move(commands),
                           std::move(permissions), std::move(default_set)};
}

// A default set of exactly the allow permissions of the given commands.
std::vector<std::string> allow_all(const std::vector<std::string>& commands) {
    // e.g. {"emit", "emit_to"} gives {"allow-emit", "allow-emit-to"}; no deny- identifiers are
    // produced here.
    std::vector<std::string> out;
    for (const auto& command : commands) out.push_back("allow-" + dashed(command));
    return out;
}

// For modules whose default set admits every command: has_scope is false and no extra permissions
// are added.
ModuleCatalogue module_allowing_all(std::string name, std::string command_module, std::vector<std::string> commands) {
    auto defaults = allow_all(commands);
    return module(std::move(name), std::move(command_module), false, std::move(commands), std::move(defaults));
}

// Module names must be unique, because the resolver takes the first module with a matching name.
// The command_module is what appears in the "plugin:{module}|{command}" table keys.
std::vector<ModuleCatalogue> build_catalogue() {
    std::vector<ModuleCatalogue> modules;
    // The core module has no commands of its own; its default set only names other modules'
    // default sets, and each item contains a colon, so the resolver uses it as written.
    modules.push_back(module("core", "core", false, {},
                             {"core:app:default", "core:event:default", "core:image:default", "core:menu:default",
                              "core:path:default", "core:resources:default", "core:tray:default",
                              "core:webview:default", "core:window:default"}));
    // The default set admits only the read-only queries and the listener commands; setters such as
    // set_app_theme stay out unless they are granted by name.
    modules.push_back(module("core:app", "app", false,
                             {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
                              "framework_version", "identifier", "name", "register_listener", "remove_data_store",
                              "remove_listener", "set_app_theme", "set_dock_visibility", "version"},
                             {"allow-version", "allow-name", "allow-framework-version", "allow-identifier",
                              "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}));
    modules.push_back(module_allowing_all("core:event", "event", {"emit", "emit_to", "listen", "unlisten"}));
    modules.push_back(module_allowing_all("core:image", "image", {"from_bytes", "from_path", "new", "rgba", "size"}));
    modules.push_back(module_allowing_all(
        "core:menu", "menu",
        {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
         "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
         "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
         "text"}));
    modules.push_back(module_allowing_all("core:path", "path",
                                          {"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                                           "resolve", "resolve_directory"}));
    modules.push_back(module_allowing_all("core:resources", "resources", {"close"}));
    modules.push_back(module_allowing_all(
        "core:tray", "tray",
        {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
         "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}));
    modules.push_back(module("core:webview", "webview", false,
                             {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
                              "internal_toggle_devtools", "print", "reparent", "set_webview_background_color",
                              "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom",
                              "webview_close", "webview_hide", "webview_position", "webview_show", "webview_size"},
                             {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                              "allow-internal-toggle-devtools"}));
    // The queries are listed separately so they can form the default set, while the setters are
    // appended only to the command list.
    const std::vector<std::string> window_queries{
        "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size",
        "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
        "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
        "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme",
        "title"};
    std::vector<std::string> window_commands = window_queries;
    for (const char* setter : {"center", "close", "create", "destroy", "hide", "maximize", "minimize",
                               "request_user_attention", "set_always_on_bottom", "set_always_on_top",
                               "set_decorations", "set_focus", "set_fullscreen", "set_position", "set_resizable",
                               "set_size", "set_title", "show", "start_dragging", "toggle_maximize", "unmaximize",
                               "unminimize"}) {
        window_commands.emplace_back(setter);
    }
    // The module knows all 48 commands, but its default set allows just the 26 queries.
    modules.push_back(module("core:window", "window", false, window_commands, allow_all(window_queries)));
    // An empty default set means that granting "clipboard-manager:default" resolves to nothing, so
    // these commands must be granted one by one.
    modules.push_back(module("clipboard-manager", "clipboard-manager", false,
                             {"clear", "read_image", "read_text", "write_html", "write_image", "write_text"}, {}));
    modules.push_back(module("dialog", "dialog", false, {"ask", "confirm", "message", "open", "save"},
                             {"allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save"}));
    // has_scope makes the resolver create a global scope under "fs", possibly empty, whenever any
    // fs permission is granted; the default set is empty.
    modules.push_back(module("fs", "fs", true,
                             {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
                              "read_dir", "read_file", "read_text_file", "read_text_file_lines",
                              "read_text_file_lines_next", "remove", "rename", "seek", "size", "stat", "truncate",
                              "unwatch", "watch", "write", "write_file", "write_text_file"},
                             {}));
    // allow-default-urls carries no commands, only a scope. Resolving it therefore widens the
    // opener module's global scope with the four URL patterns instead of adding table entries.
    modules.push_back(module("opener", "opener", true, {"open_path", "open_url", "reveal_item_in_dir"},
                             {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
                             {CataloguePermission{"allow-default-urls",
                                                  {},
                                                  {},
                                                  {{json{{"url", "mailto:*"}}, json{{"url", "tel:*"}},
                                                    json{{"url", "http://*"}}, json{{"url", "https://*"}}},
                                                   {}}}}));
    modules.push_back(module("process", "process", false, {"exit", "restart"}, {"allow-exit", "allow-restart"}));
    // The default set allows only the open command; execute, spawn and the other commands need an
    // explicit grant.
    modules.push_back(module("shell", "shell", true, {"execute", "kill", "open", "spawn", "stdin_write"},
                             {"allow-open"}));
    modules.push_back(module_allowing_all("updater", "updater", {"check", "download", "download_and_install", "install"}));
    return modules;
}

}  // namespace

// Explicit permissions are searched first, so one of them would shadow a generated allow-/deny-
// permission with the same identifier. Otherwise the identifier is compared with each command's
// dashed form; e.g. "deny-read-dir" in fs yields a permission that denies read_dir with an empty
// scope. A copy is returned, so the caller may add to its scope.
std::optional<CataloguePermission> ModuleCatalogue::find(std::string_view identifier) const {
    for (const auto& permission : permissions) {
        if (permission.identifier == identifier) return permission;
    }
    for (const auto& command : commands) {
        if (identifier == "allow-" + dashed(command)) return CataloguePermission{std::string(identifier), {command}, {}, {}};
        if (identifier == "deny-" + dashed(command)) return CataloguePermission{std::string(identifier), {}, {command}, {}};
    }
    return std::nullopt;
}

// Built on the first call and then reused; C++ makes the initialisation of a static local
// thread-safe, and every call returns the same vector.
const std::vector<ModuleCatalogue>& permission_catalogue() {
    static const std::vector<ModuleCatalogue> catalogue = build_catalogue();
    return catalogue;
}

}  // namespace quelda
