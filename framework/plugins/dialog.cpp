// The dialog plugin: the native open and save dialogs and message boxes. A path the user chose is
// admitted for reading, so the page can read the file it asked the user for.
#include "fw/plugins.hpp"
#include "fw/plugins/desktop.hpp"
#include "support.hpp"

namespace fw::plugins {
namespace {

// An absent or null "filters" gives an empty list. Each entry needs a "name" text and an
// "extensions" list of texts; any JSON exception (not a list, missing key, wrong type) rejects the
// whole argument. For example, [{"name":"Images","extensions":["png","jpg"]}] yields one filter.
std::expected<std::vector<FileFilter>, std::string> filters_arg(const Invoke& call) {
    const auto& args = call.args();
    auto it = args.is_object() ? args.find("filters") : args.end();
    if (it == args.end() || it->is_null()) return std::vector<FileFilter>{};
    std::vector<FileFilter> filters;
    try {
        for (const auto& filter : it->get<std::vector<json>>()) {
            filters.push_back({filter.at("name").get<std::string>(),
                               filter.at("extensions").get<std::vector<std::string>>()});
        }
    } catch (const json::exception&) {
        return std::unexpected(detail::invalid_args(call, "filters", "expected a list of {name, extensions}"));
    }
    return filters;
}

// Reads title, defaultPath and filters in that order and reports the first failure. A missing
// title becomes an empty text, and default_path stays empty unless the page gave one. The calling
// window's label is passed along with the options.
std::expected<FileDialogOptions, std::string> file_dialog_options(const Invoke& call) {
    auto title = detail::optional_text_arg(call, "title");
    if (!title) return std::unexpected(title.error());
    auto default_path = detail::optional_text_arg(call, "defaultPath");
    if (!default_path) return std::unexpected(default_path.error());
    auto filters = filters_arg(call);
    if (!filters) return std::unexpected(filters.error());
    FileDialogOptions options{call.window_label(), title->value_or(""), std::move(*filters), std::nullopt};
    if (*default_path) options.default_path = **default_path;
    return options;
}

// A missing kind counts as "info"; any text other than info, warning or error is rejected rather
// than falling back.
std::expected<MessageKind, std::string> kind_arg(const Invoke& call) {
    auto kind = detail::optional_text_arg(call, "kind");
    if (!kind) return std::unexpected(kind.error());
    if (!*kind || **kind == "info") return MessageKind::Info;
    if (**kind == "warning") return MessageKind::Warning;
    if (**kind == "error") return MessageKind::Error;
    return std::unexpected(detail::invalid_args(call, "kind", "expected info, warning or error"));
}

class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

    std::string_view name() const override { return "dialog"; }

    // open and save share one routine that differs only in the Desktop member it calls; message,
    // confirm and ask differ only in their buttons.
    bool handle(const AppHandle& app, const Invoke& call) override {
        auto command = detail::command_of(call);
        if (command == "open") {
            choose(app, call, &Desktop::choose_file);
        } else if (command == "save") {
            choose(app, call, &Desktop::choose_save_path);
        } else if (command == "message") {
            ask(call, MessageButtons::Ok);
        } else if (command == "confirm") {
            ask(call, MessageButtons::OkCancel);
        } else if (command == "ask") {
            ask(call, MessageButtons::YesNo);
        } else {
            call.reject(std::string(detail::not_available));
        }
        return true;
    }

private:
    using Chooser = void (Desktop::*)(const FileDialogOptions&, Desktop::PathAnswer);

    // The member pointer selects choose_file or choose_save_path with identical options. A
    // cancelled dialog resolves null. A chosen path is admitted to the read scope, when one
    // exists, before the path is returned, so a later read of that file by the page is permitted;
    // this holds for save paths too.
    void choose(const AppHandle& app, const Invoke& call, Chooser chooser) {
        auto options = file_dialog_options(call);
        if (!options) return call.reject(options.error());
        ((*desktop_).*chooser)(*options, [app, call](std::optional<std::filesystem::path> chosen) {
            if (!chosen) return call.resolve(nullptr);
            if (auto* scope = detail::read_scope(*app)) scope->admit_file(*chosen);
            call.resolve(chosen->string());
        });
    }

    // message is required, while title and kind are optional; the first bad argument rejects the
    // call. The page receives one boolean: whether the person accepted.
    void ask(const Invoke& call, MessageButtons buttons) {
        auto message = detail::text_arg(call, "message");
        if (!message) return call.reject(message.error());
        auto title = detail::optional_text_arg(call, "title");
        if (!title) return call.reject(title.error());
        auto kind = kind_arg(call);
        if (!kind) return call.reject(kind.error());
        desktop_->ask({call.window_label(), std::move(*message), title->value_or(""), *kind, buttons},
                      [call](bool accepted) { call.resolve(accepted); });
    }

    std::shared_ptr<Desktop> desktop_;
};

}  // namespace

std::unique_ptr<Plugin> dialog(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<DialogPlugin>(std::move(desktop));
}

std::unique_ptr<Plugin> dialog() { return dialog(native_desktop()); }

}  // namespace fw::plugins
