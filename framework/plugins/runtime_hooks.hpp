#pragma once
// What the GTK runtime takes from the platform plugins: the framework's built-in modules, the
// rule for which pages the application's own commands answer, the restart, and the handlers it
// connects to each web context and web view (downloads, file drops, navigation policy).
#include <memory>
#include <string_view>
#include <vector>

#include "fw/app.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace fw::plugins::detail {

// The framework's own modules ("app", "path", "event", ...), registered before the app's plugins.
std::vector<std::unique_ptr<Plugin>> builtin_plugins();

// Whether a page at the URL is the application's own: a page of the app's scheme, or an http or
// https page of a loopback host (localhost, 127.0.0.1, [::1]). Only such pages may call the
// application's own commands, and a window navigates only to such pages.
bool is_own_page(std::string_view url);

// Gives up the single-instance claim and replaces the process with a fresh start of the same
// executable and arguments. On failure it reports on standard error and ends with exit code 1.
[[noreturn]] void restart_process();

// Saves the context's downloads into the user's download folder and tells the pages how each
// ended: the event "download-finished" with the download's source "url" and the saved "name", or
// "download-failed" with the "url" and the "error".
void attach_web_context(App& app, WebKitWebContext* context);
// The window's file drops (when its configuration allows them) and its navigation policy.
void attach_web_view(App& app, const WindowConfig& config, GtkWindow* window, WebKitWebView* view);

// The GTK window of the window with the label, for dialogs that belong to it; nullptr when none.
GtkWindow* gtk_window_for(std::string_view label);

}  // namespace fw::plugins::detail
