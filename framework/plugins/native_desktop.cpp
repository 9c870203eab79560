// The desktop services of this platform: GTK's native file choosers and message boxes, the GTK
// clipboard, GIO's default handlers, and the file manager's D-Bus interface for revealing a file.
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include <fmt/format.h>

#include "fw/platform.hpp"
#include "fw/plugins/desktop.hpp"
#include "runtime_hooks.hpp"
#include "support.hpp"

namespace fw::plugins {
namespace {

// Lets a unique_ptr drop one GObject reference; unique_ptr never calls it for null.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <typename F>
gpointer boxed(F function) {
    // Moves the callable to the heap for a C callback's user data; unboxed takes it back, so each
    // boxed pointer must be unboxed exactly once or it leaks.
    return new F(std::move(function));
}

template <typename F>
std::unique_ptr<F> unboxed(gpointer data) {
    return std::unique_ptr<F>(static_cast<F*>(data));
}

// Frees the error after copying its text; a failure that left no GError reads "unknown error".
std::string take_error(GError* error) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
}

// "*.pdf" that also matches "REPORT.PDF": GTK 3 patterns are case-sensitive.
std::string any_case_pattern(std::string_view extension) {
    // Each letter becomes a bracket pair and glob characters are bracketed to match literally,
    // e.g. "Pdf" gives "*.[pP][dD][fF]" and "a?" gives "*.[aA][?]"; digits and dots are copied.
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += fmt::format("[{}{}]", static_cast<char>(std::tolower(c)), static_cast<char>(std::toupper(c)));
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += fmt::format("[{}]", static_cast<char>(c));
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
}

// Without a default path GTK keeps its own starting folder.
void set_default_path(GtkFileChooser* chooser, const std::optional<std::filesystem::path>& path, bool saving) {
    if (!path) return;
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as not a folder instead of
    // throwing.
    if (std::filesystem::is_directory(*path, error)) {
        gtk_file_chooser_set_current_folder(chooser, path->c_str());
        return;
    }
    // A file path opens its folder and, when saving, proposes its name: "/home/u/report.txt" gives
    // folder /home/u and name "report.txt".
    if (path->has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path->parent_path().c_str());
    if (saving) gtk_file_chooser_set_current_name(chooser, path->filename().c_str());
}

// Shows the chooser without blocking; done is called once, from the response handler.
void run_file_chooser(GtkFileChooserAction action, const FileDialogOptions& options, Desktop::PathAnswer done) {
    bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    // An empty title passes null, leaving the dialog GTK's default title.
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        options.title.empty() ? nullptr : options.title.c_str(), detail::gtk_window_for(options.window_label),
        action, saving ? "_Save" : "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(native);
    add_filters(chooser, options.filters);
    set_default_path(chooser, options.default_path, saving);
    // When saving, the user is asked before an existing file is replaced.
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    // The unary plus turns the capture-less lambda into a plain function pointer, as a C signal
    // handler must be.
    g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto answer = unboxed<Desktop::PathAnswer>(data);
                         std::optional<std::filesystem::path> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             // A null name gives no path, so even an accepted dialog can answer
                             // nothing.
                             if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                                 chosen = name;
                                 g_free(name);
                             }
                         }
                         // The dialog's own reference is released here; the answer is already held
                         // by the unique_ptr and runs after.
                         g_object_unref(dialog);
                         (*answer)(std::move(chosen));
                     }),
                     boxed(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Info, and any other value, falls through to the information type.
GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::Warning:
            return GTK_MESSAGE_WARNING;
        case MessageKind::Error:
            return GTK_MESSAGE_ERROR;
        case MessageKind::Info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

// Ok, and any other value, falls through to a single OK button.
GtkButtonsType buttons_type(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::OkCancel:
            return GTK_BUTTONS_OK_CANCEL;
        case MessageButtons::YesNo:
            return GTK_BUTTONS_YES_NO;
        case MessageButtons::Ok:
            break;
    }
    return GTK_BUTTONS_OK;
}

// User data for a message box's response: the callback and whether the box offers only OK.
struct AskAnswer {
    std::function<void(bool)> done;
    bool only_ok;
};
using ClipboardText = std::function<void(std::optional<std::string>)>;

class NativeDesktop final : public Desktop {
public:
    void choose_file(const FileDialogOptions& options, PathAnswer done) override {
        run_file_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, options, std::move(done));
    }

    void choose_save_path(const FileDialogOptions& options, PathAnswer done) override {
        run_file_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, options, std::move(done));
    }

    void ask(const MessageOptions& options, std::function<void(bool)> done) override {
        GtkWidget* box = gtk_message_dialog_new(detail::gtk_window_for(options.window_label),
                                                GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                message_type(options.kind), buttons_type(options.buttons), "%s",
                                                options.message.c_str());
        if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(box), options.title.c_str());
        // With only OK, every response, closing the box included, counts as accepted, as ask
        // promises.
        bool only_ok = options.buttons == MessageButtons::Ok;
        g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                             auto answer = unboxed<AskAnswer>(data);
                             // The box is destroyed before done runs, so it is gone whenever the
                             // caller reacts.
                             gtk_widget_destroy(GTK_WIDGET(dialog));
                             answer->done(answer->only_ok || response == GTK_RESPONSE_OK ||
                                          response == GTK_RESPONSE_YES);
                         }),
                         boxed(AskAnswer{std::move(done), only_ok}));
        gtk_widget_show(box);
    }

    void read_clipboard_text(ClipboardText done) override {
        // The answer comes asynchronously; a null text (no text on the clipboard) becomes nullopt.
        gtk_clipboard_request_text(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
            +[](GtkClipboard*, const gchar* text, gpointer data) {
                auto answer = unboxed<ClipboardText>(data);
                (*answer)(text ? std::optional<std::string>(text) : std::nullopt);
            },
            boxed(std::move(done)));
    }

    void write_clipboard_text(const std::string& text) override {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(),
                               static_cast<gint>(text.size()));
    }

    std::expected<void, std::string> open_uri(const std::string& uri) override { return open_with_default(uri); }

    // The file manager selects the item; where none answers on D-Bus, its folder is opened.
    std::expected<void, std::string> reveal(const std::filesystem::path& path) override {
        // A path that cannot become a file: URL is refused before anything is shown.
        auto item = detail::file_uri(path);
        if (!item) return std::unexpected(item.error());
        // Without a session bus nothing can answer ShowItems, so the folder is opened directly.
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus) return open_folder_of(path);
        const gchar* items[] = {item->c_str(), nullptr};
        // ShowItems gets an array of one URI and an empty startup id; the path is boxed so shown
        // can fall back to its folder.
        g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                               "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, shown, boxed(path));
        g_object_unref(bus);
        // Success means only that the request was sent; a failed reveal surfaces later in shown,
        // on stderr.
        return {};
    }

private:
    // The handler GIO would pick: the one for the link's scheme, else the one for what the
    // location holds (a folder's file manager, a document's viewer).
    static GObjectPtr<GAppInfo> default_handler(const std::string& uri, GError** error) {
        // The scheme's handler wins, so "mailto:" goes to the mail program; an empty scheme is
        // skipped.
        if (gchar* scheme = g_uri_parse_scheme(uri.c_str())) {
            GObjectPtr<GAppInfo> handler(scheme[0] != '\0' ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr);
            g_free(scheme);
            if (handler) return handler;
        }
        // Otherwise the handler for what the location holds, e.g. the file manager for a folder.
        GObjectPtr<GFile> location(g_file_new_for_uri(uri.c_str()));
        return GObjectPtr<GAppInfo>(g_file_query_default_handler(location.get(), nullptr, error));
    }

    // Runs in the launched program's process between fork and exec.
    static void restore_file_mask(gpointer mask) { ::umask(static_cast<mode_t>(GPOINTER_TO_UINT(mask))); }

    // The program runs for the person, with the file mask they started this process with, not the
    // private one this process keeps for its own files.
    static std::expected<void, std::string> open_with_default(const std::string& uri) {
        GError* error = nullptr;
        auto handler = default_handler(uri, &error);
        // When no handler is found the error may still be null, which take_error turns into
        // "unknown error".
        if (!handler) return std::unexpected(fmt::format("failed to open {}: {}", uri, take_error(error)));
        // A one-element list on the stack, built without allocating.
        GList uris{const_cast<gchar*>(uri.c_str()), nullptr, nullptr};
        bool launched = false;
        // Only a desktop-file handler takes a child setup; other handlers start with this
        // process's own file mask, which children inherit.
        if (G_IS_DESKTOP_APP_INFO(handler.get())) {
            // The mask travels as a pointer-sized integer to restore_file_mask in the child.
            launched = g_desktop_app_info_launch_uris_as_manager(
                G_DESKTOP_APP_INFO(handler.get()), &uris, nullptr, G_SPAWN_SEARCH_PATH, restore_file_mask,
                GUINT_TO_POINTER(static_cast<guint>(started_file_mask())), nullptr, nullptr, &error);
        } else {
            launched = g_app_info_launch_uris(handler.get(), &uris, nullptr, &error);
        }
        if (!launched) return std::unexpected(fmt::format("failed to open {}: {}", uri, take_error(error)));
        return {};
    }

    // "/home/u/a.txt" opens file: for /home/u with its default handler.
    static std::expected<void, std::string> open_folder_of(const std::filesystem::path& path) {
        auto folder = detail::file_uri(path.parent_path());
        if (!folder) return std::unexpected(folder.error());
        return open_with_default(*folder);
    }

    // Called once with the D-Bus reply; it takes back ownership of the boxed path.
    static void shown(GObject* bus, GAsyncResult* result, gpointer data) {
        auto path = unboxed<std::filesystem::path>(data);
        GError* error = nullptr;
        // Any reply means a file manager took the request; its contents are not needed.
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error)) {
            g_variant_unref(reply);
            return;
        }
        // A failed call always sets error; it is dropped and the folder opened instead, and if
        // that fails too only stderr shows it.
        g_error_free(error);
        if (auto opened = open_folder_of(*path); !opened) std::fprintf(stderr, "%s\n", opened.error().c_str());
    }
};

}  // namespace

std::shared_ptr<Desktop> native_desktop() {
    // One desktop per process, made on the first call; every caller shares it.
    static const std::shared_ptr<Desktop> desktop = std::make_shared<NativeDesktop>();
    return desktop;
}

}  // namespace fw::plugins
