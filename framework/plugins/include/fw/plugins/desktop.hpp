#pragma once
// The desktop's native services behind the platform plugins: file dialogs, message boxes, the
// clipboard, and handing URLs and files to the desktop's own handlers. The platform plugins reach
// the desktop only through this interface, so an application (or a test) may give them another.
//
// Every operation is started on the main thread; the answers arrive on the main thread too.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fw/app.hpp"

namespace fw::plugins {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dots: {"txt", "pdf"}
};

struct FileDialogOptions {
    std::string window_label;  // the window the dialog belongs to
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<std::filesystem::path> default_path;
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageOptions {
    std::string window_label;
    std::string message;
    std::string title;
    MessageKind kind = MessageKind::Info;
    MessageButtons buttons = MessageButtons::Ok;
};

class Desktop {
public:
    using PathAnswer = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~Desktop() = default;
    // The chosen file, or nothing when the user cancelled.
    virtual void choose_file(const FileDialogOptions& options, PathAnswer done) = 0;
    virtual void choose_save_path(const FileDialogOptions& options, PathAnswer done) = 0;
    // True when the user accepted (OK or Yes); a box with only OK answers true once closed.
    virtual void ask(const MessageOptions& options, std::function<void(bool accepted)> done) = 0;
    // The clipboard's text, or nothing when it holds none.
    virtual void read_clipboard_text(std::function<void(std::optional<std::string>)> done) = 0;
    virtual void write_clipboard_text(const std::string& text) = 0;
    // Hands a URL (a web or mail link, or a file: URL) to the desktop's handler for it.
    virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
    // Shows the item selected in the desktop's file manager.
    virtual std::expected<void, std::string> reveal(const std::filesystem::path& path) = 0;
};

// The desktop of this platform (GTK and GIO).
std::shared_ptr<Desktop> native_desktop();

// The plugins that use the desktop, given another desktop than the native one.
std::unique_ptr<Plugin> dialog(std::shared_ptr<Desktop> desktop);
std::unique_ptr<Plugin> clipboard(std::shared_ptr<Desktop> desktop);
std::unique_ptr<Plugin> opener(std::shared_ptr<Desktop> desktop);

}  // namespace fw::plugins
