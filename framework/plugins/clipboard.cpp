// The clipboard plugin: plain text only.
#include "fw/plugins.hpp"
#include "fw/plugins/desktop.hpp"
#include "support.hpp"

namespace fw::plugins {
namespace {

// Every command routed here is settled, and handle always returns true; commands other than
// write_text and read_text are rejected with the shared not-available text.
class ClipboardPlugin final : public Plugin {
public:
    explicit ClipboardPlugin(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

    std::string_view name() const override { return "clipboard-manager"; }

    bool handle(const AppHandle&, const Invoke& call) override {
        auto command = detail::command_of(call);
        if (command == "write_text") {
            write_text(call);
        } else if (command == "read_text") {
            // The call is captured by value so the desktop's callback can settle it later; an
            // empty optional means the clipboard holds no text and rejects the call rather than
            // resolving an empty string.
            desktop_->read_clipboard_text([call](std::optional<std::string> text) {
                if (text) {
                    call.resolve(std::move(*text));
                } else {
                    call.reject("the clipboard holds no text");
                }
            });
        } else {
            call.reject(std::string(detail::not_available));
        }
        return true;
    }

private:
    // A missing or non-text "text" argument rejects before the clipboard is touched; a successful
    // write resolves the page's promise with null.
    void write_text(const Invoke& call) {
        auto text = detail::text_arg(call, "text");
        if (!text) return call.reject(text.error());
        desktop_->write_clipboard_text(*text);
        call.resolve(nullptr);
    }

    std::shared_ptr<Desktop> desktop_;
};

}  // namespace

std::unique_ptr<Plugin> clipboard(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<ClipboardPlugin>(std::move(desktop));
}

// The overload used by the app passes the native desktop; the other overload accepts any Desktop.
std::unique_ptr<Plugin> clipboard() { return clipboard(native_desktop()); }

}  // namespace fw::plugins
