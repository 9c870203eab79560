/*
 * Reads text arguments out of a call's JSON and builds the error that names a bad one, and wraps
 * two GLib helpers: turning a path into a file URI, and the home folder. The text and
 * optional-text readers share one lookup, so a missing, null or mistyped argument gets the same
 * checks either way.
 */
#include "support.hpp"

#include <glib.h>

#include <cstdlib>

#include <fmt/format.h>

namespace fw::plugins::detail {

// The part after the first '|' of the command name; a name without '|' gives an empty view, and
// its errors then name an empty command.
std::string_view command_of(const Invoke& call) {
    std::string_view name = call.command();
    auto bar = name.find('|');
    return bar == std::string_view::npos ? std::string_view() : name.substr(bar + 1);
}

std::string invalid_args(const Invoke& call, std::string_view name, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", name, command_of(call), reason);
}

std::expected<std::optional<std::string>, std::string> optional_text_arg(const Invoke& call,
                                                                         std::string_view name) {
    const auto& args = call.args();
    // Arguments that are not an object count as no argument, so text_arg answers "missing" for
    // them.
    auto it = args.is_object() ? args.find(name) : args.end();
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return std::unexpected(invalid_args(call, name, "expected a text"));
    return it->get<std::string>();
}

std::expected<std::string, std::string> text_arg(const Invoke& call, std::string_view name) {
    auto value = optional_text_arg(call, name);
    if (!value) return std::unexpected(value.error());
    if (!*value) return std::unexpected(invalid_args(call, name, "missing"));
    return std::move(**value);
}

std::expected<std::string, std::string> file_uri(const std::filesystem::path& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    // GLib fills error only on failure; its message is copied out before the error is freed.
    if (!uri) {
        std::string message = error->message;
        g_error_free(error);
        return std::unexpected(message);
    }
    std::string text = uri;
    g_free(uri);
    return text;
}

std::filesystem::path home_dir() {
    // An empty HOME is treated like an unset one and falls through to GLib's answer.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return g_get_home_dir();
}

acl::ReadScope* read_scope(App& app) { return app.state().lookup_state<acl::ReadScope>(); }

}  // namespace fw::plugins::detail
