// The framework's runtime over GTK 3 and WebKitGTK: the main loop, windows with web views by
// label, the app's own URI scheme, the page bridge and events, run-loop events.
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <sodium.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bridge_js.hpp"
#include "fw/app.hpp"
#include "fw/fatal.hpp"
#include "fw/platform.hpp"
#include "fw/plugins.hpp"
#include "gobject_ptr.hpp"
#include "runtime_hooks.hpp"

namespace fw {
namespace {

// The name the page's bridge posts script messages under; it also forms the signal detail
// "script-message-with-reply-received::<name>" in WebViewWindow's constructor.
constexpr std::string_view bridge_handler_name = "quelda";

// Text for a web process ending, used both in the stderr line and for the app's handler; a reason
// outside the three listed gives "unknown reason".
const char* web_process_end(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded the memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "terminated by the app";
    }
    return "unknown reason";
}

// Queues fn to run once on the GLib main loop at default priority. The function is boxed on the
// heap because the C callback only carries a pointer; the callback takes ownership with
// unique_ptr, deletes the box after the call, and returns G_SOURCE_REMOVE so it runs only once.
void post_to_main(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(data));
            (*call)();
            return G_SOURCE_REMOVE;
        },
        boxed, nullptr);
}

// The tag and the standard base64 (with padding, as the page's decoder expects) in one string,
// made in place: the answer to a large file must not be held twice.
std::string tagged_base64(char tag, const std::vector<std::uint8_t>& bytes) {
    // sodium_base64_encoded_len includes the terminating NUL, so 3 input bytes need 4 characters
    // plus NUL, and with the tag the buffer is 6 long.
    std::string out(1 + sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    out[0] = tag;
    sodium_bin2base64(out.data() + 1, out.size() - 1, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // For 3 input bytes, what remains is the tag and 4 base64 characters.
    out.pop_back();  // the terminating NUL
    return out;
}

// Each channel 0-255 is scaled to 0.0-1.0; for example, 128 becomes about 0.502.
GdkRGBA to_gdk(Rgba c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

#ifdef QUELDA_TEST_BUILD
// The driver starts a browser with "--automation"; a test that starts the shell itself passes it too.
bool automation_requested() {
    gchar* contents = nullptr;
    gsize length = 0;
    // /proc/self/cmdline holds the arguments separated by NUL bytes; if it cannot be read,
    // automation is not requested.
    if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return false;
    std::string arguments(contents, length);
    g_free(contents);
    // Only an argument exactly equal to "--automation" counts.
    return std::ranges::any_of(std::views::split(arguments, '\0'), [](auto argument) {
        return std::string_view(argument.begin(), argument.end()) == "--automation";
    });
}
#endif

std::string app_url(const std::string& page) {
    // Anything containing "://" is taken as a full URL and passed through.
    if (page.find("://") != std::string::npos) return page;
    auto path = page.starts_with('/') ? page : "/" + page;
    // A bare page becomes a path on the app scheme's localhost host; for example, "index.html"
    // gives "<scheme>://localhost/index.html".
    return fmt::format("{}://localhost{}", app_scheme, path);
}

// The theme the GTK settings (or GTK_THEME, which overrides them) give the window.
std::optional<Theme> read_theme() {
    // A non-empty GTK_THEME decides the theme alone, and the settings are not read.
    if (const char* env = std::getenv("GTK_THEME"); env && *env) {
        return theme_from_gtk_theme_variable(env);
    }
    GtkSettings* settings = gtk_settings_get_default();
    // With no default settings object there is no theme to report.
    if (!settings) return std::nullopt;
    gchar* theme_name = nullptr;
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-theme-name", &theme_name, "gtk-application-prefer-dark-theme", &dark,
                 nullptr);
    // A null theme name is passed on as an empty one.
    std::string name = theme_name ? theme_name : "";
    g_free(theme_name);
    return theme_from_settings(name, dark);
}

class GtkAppImpl;

// A top-level GTK window holding one web view, known to the app by its label. Once GTK has
// destroyed the widgets, forget_widgets clears the pointers, and every method then reports "window
// destroyed" or returns an empty value instead of touching freed widgets.
class WebViewWindow final : public Window {
public:
    WebViewWindow(GtkAppImpl& app, const WindowConfig& config);
    ~WebViewWindow() override;

    const std::string& label() const override { return label_; }
    std::expected<void, std::string> navigate(const std::string& url) override {
        if (!view_) return std::unexpected("window destroyed");
        webkit_web_view_load_uri(view_, app_url(url).c_str());
        return {};
    }
    std::string url() const override {
        const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        return uri ? uri : "";
    }
    // The theme is read from the GTK settings on each call and is the same for every window.
    std::optional<Theme> theme() const override { return read_theme(); }
    std::expected<void, std::string> set_background(Rgba colour) override {
        if (!window_) return std::unexpected("window destroyed");
        // r, g and b stay integers 0-255 while alpha becomes a fraction with three decimals; for
        // example, a = 128 gives 0.502. Loading replaces whatever this window's provider held
        // before.
        auto css = fmt::format("window {{ background-color: rgba({},{},{},{:.3f}); }}", colour.r,
                               colour.g, colour.b, colour.a / 255.0);
        gtk_css_provider_load_from_data(css_.get(), css.c_str(), -1, nullptr);
        return {};
    }
    std::expected<void, std::string> set_webview_background(Rgba colour) override {
        if (!view_) return std::unexpected("window destroyed");
        auto rgba = to_gdk(colour);
        webkit_web_view_set_background_color(view_, &rgba);
        return {};
    }
    std::expected<void, std::string> unminimize() override {
        if (!window_) return std::unexpected("window destroyed");
        gtk_window_deiconify(GTK_WINDOW(window_));
        return {};
    }
    std::expected<void, std::string> set_focus() override {
        if (!window_) return std::unexpected("window destroyed");
        gtk_window_present(GTK_WINDOW(window_));
        return {};
    }
    std::expected<void, std::string> destroy() override {
        if (!window_) return std::unexpected("window destroyed");
        // Destroying the widget fires the "destroy" handler, which removes this window from the
        // app through window_destroyed.
        gtk_widget_destroy(window_);
        return {};
    }
    std::string title() const override {
        const char* t = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
        return t ? t : "";
    }
    std::pair<int, int> inner_size() const override {
        int w = 0, h = 0;
        if (window_) gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
        return {w, h};
    }

    WebKitWebView* view() const { return view_; }
    WebKitUserContentManager* content() const { return content_.get(); }
    // Called only from window_destroyed, after GTK has destroyed the widgets.
    void forget_widgets() {
        window_ = nullptr;
        view_ = nullptr;
    }

private:
    GtkAppImpl& app_;
    std::string label_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // Holds the bridge script and the message handler; the view receives it when it is
    // constructed.
    GObjectPtr<WebKitUserContentManager> content_;
    // This window's own style provider, which set_background reloads.
    GObjectPtr<GtkCssProvider> css_;
};

// One listener registered by a page: the event name, an app-wide id handed back to the page for
// unlisten, and the page's handler number passed back to __dispatch.
struct Listener {
    std::string event;
    std::uint64_t id;
    std::int64_t handler;
};

// The application, whose windows, listeners and plugins are touched only on the GTK main thread.
// Other threads reach it only through emit, run_on_main and request_exit, which post to the main
// loop. The posted closures hold a shared_ptr to the app, so it lives until they run.
class GtkAppImpl final : public App, public std::enable_shared_from_this<GtkAppImpl> {
public:
    GtkAppImpl(std::unique_ptr<StateMap> state, AppContext context,
               std::vector<std::unique_ptr<Plugin>> plugins,
               std::function<bool(const AppHandle&, const Invoke&)> invoke_handler,
               std::function<void(const AppHandle&)> setup, std::unique_ptr<CommandJudge> judge,
               SchemeHandler scheme_handler, WebProcessEndedHandler web_process_ended)
        : state_(std::move(state)),
          context_(std::move(context)),
          pool_(std::max(4u, std::thread::hardware_concurrency())),
          plugins_(std::move(plugins)),
          invoke_handler_(std::move(invoke_handler)),
          setup_(std::move(setup)),
          judge_(std::move(judge)),
          scheme_handler_(std::move(scheme_handler)),
          web_process_ended_(std::move(web_process_ended)) {}

    StateMap& state() override { return *state_; }
    const AppContext& context() const override { return context_; }
    ThreadPool& pool() override { return pool_; }

    void emit(std::string_view event, const json& payload) override {
        // The event and payload are copied into the closure, because the caller's references may
        // be gone by the time it runs.
        post_to_main([self = shared_from_this(), event = std::string(event), payload] {
            self->deliver_event(event, payload);
        });
    }

    void run_on_main(std::function<void()> fn) override { post_to_main(std::move(fn)); }

    Window* get_window(std::string_view label) override {
        // A linear search by label; labels are unique because create_window refuses duplicates.
        auto it = std::ranges::find_if(windows_, [&](auto& w) { return w->label() == label; });
        return it == windows_.end() ? nullptr : it->get();
    }

    std::expected<Window*, std::string> create_window(const WindowConfig& config) override {
        // A taken label fails without creating anything.
        if (get_window(config.label)) {
            return std::unexpected(fmt::format("a window with label `{}` already exists", config.label));
        }
        windows_.push_back(std::make_unique<WebViewWindow>(*this, config));
        return windows_.back().get();
    }

    void request_exit(int code) override {
        post_to_main([self = shared_from_this(), code] { self->exit_requested(code); });
    }

    [[noreturn]] void exit_now(int code) override {
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips atexit handlers and static destructors, so stdio is flushed by hand first.
        _exit(code);
    }

    std::filesystem::path resource_dir() const override { return executable_path().parent_path(); }

    // --- runtime internals, main thread only ---

    std::expected<void, std::string> initialize() {
        // Plugins first: a second launch ends in the single-instance plugin, and starting the web
        // engine before that would only make the hand-over slower.
        auto handle = shared_from_this();
        // shared_from_this needs the object to be owned by a shared_ptr already, which
        // GtkRuntime::build ensures by calling initialize after make_shared.
        for (auto& plugin : plugins_) plugin->initialize(handle);

        // A single web context shared by every window, which WebViewWindow's constructor reads, so
        // it must exist before run creates any window.
        web_context_.reset(webkit_web_context_new());
#ifdef QUELDA_TEST_BUILD
        // Automation has to be allowed before the first web view exists, which is why it happens
        // here.
        if (automation_requested()) allow_automation();
#endif
        // Every request on the app scheme goes to serve_scheme; the raw this pointer has no
        // destroy notify, so the app must outlive the context.
        webkit_web_context_register_uri_scheme(
            web_context_.get(), std::string(app_scheme).c_str(),
            [](WebKitURISchemeRequest* request, gpointer data) {
                static_cast<GtkAppImpl*>(data)->serve_scheme(request);
            },
            this, nullptr);
        auto* security = webkit_web_context_get_security_manager(web_context_.get());
        // A secure, CORS-enabled scheme lets its pages count as secure origins and be reached by
        // cross-origin requests.
        webkit_security_manager_register_uri_scheme_as_secure(security,
                                                              std::string(app_scheme).c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                    std::string(app_scheme).c_str());
        plugins::detail::attach_web_context(*this, web_context_.get());
        return {};
    }

    [[noreturn]] void run(std::function<void(const AppHandle&, RunEvent&)> on_event) {
        on_event_ = std::move(on_event);
        // The order is: signal watches, configured windows, setup hook, Ready event, then the GTK
        // loop.
        watch_signals();
        for (const auto& config : context_.config.windows) {
            if (auto made = create_window(config); !made) {
                // Startup cannot go on without a configured window, so a failure is reported
                // through fatal.
                fatal(fmt::format("failed to create window `{}`: {}", config.label, made.error()));
            }
        }
        auto handle = shared_from_this();
        if (setup_) setup_(handle);
        RunEvent ready{RunEvent::Kind::Ready};
        dispatch_run_event(ready);
        gtk_main();
        // Reached only when gtk_main returns; Exit is then dispatched with code 0 and run never
        // returns.
        exit_app(0);
    }

    WebKitWebContext* web_context() const { return web_context_.get(); }
    bool automation_enabled() const { return automation_enabled_; }

    void window_destroyed(WebViewWindow* window) {
        // Drops the page's listeners and marks the widgets gone before anything else can reach
        // them.
        listeners_.erase(window->label());
        window->forget_widgets();
        auto it = std::ranges::find_if(windows_, [&](auto& w) { return w.get() == window; });
        if (it == windows_.end()) return;
        // The window object may still be on the stack of a caller; free it after this turn.
        post_to_main([owned = std::shared_ptr<WebViewWindow>(std::move(*it))] {});
        windows_.erase(it);
        // The last window closing raises an exit request without a code, which handlers may
        // prevent.
        if (windows_.empty()) last_window_closed();
    }

    // Commit means a new page replaced the old one, whose handler numbers no longer exist.
    void page_committed(WebViewWindow* window) { listeners_.erase(window->label()); }

    void web_process_ended(WebViewWindow* window, WebKitWebProcessTerminationReason reason) {
        std::fprintf(stderr, "web process of window %s ended: %s\n", window->label().c_str(),
                     web_process_end(reason));
        // The page's listeners went with its process.
        listeners_.erase(window->label());
        // An end requested by the app itself, or any end when no handler is set, only gets the
        // stderr line.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !web_process_ended_) return;
        web_process_ended_(shared_from_this(), window->label(), web_process_end(reason));
    }

    void receive_message(WebViewWindow* window, JSCValue* value, WebKitScriptMessageReply* reply) {
        // The reply object and the JavaScript context are referenced so that an answer can come
        // later and from any thread. send posts the return to the main loop, which then drops both
        // references.
        auto* reply_ref = webkit_script_message_reply_ref(reply);
        auto* js_context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
        // A reply is one text: "J" and the JSON answer, or "B" and the base64 of raw bytes (script
        // message replies carry no array buffers, and a JSON list of numbers would be huge).
        auto send = [reply_ref, js_context](std::string text) {
            post_to_main([reply_ref, js_context, text = std::move(text)] {
                GObjectPtr<JSCValue> js(jsc_value_new_string(js_context, text.c_str()));
                webkit_script_message_reply_return_value(reply_ref, js.get());
                webkit_script_message_reply_unref(reply_ref);
                g_object_unref(js_context);
            });
        };
        // A JSON answer becomes {"ok":true,"value":...} or {"ok":false,"error":...}; the replace
        // handler substitutes invalid UTF-8 instead of throwing while dumping compact,
        // non-ASCII-escaped text.
        auto answer = [send](bool ok, json result) {
            json wire = ok ? json{{"ok", true}, {"value", std::move(result)}}
                           : json{{"ok", false}, {"error", std::move(result)}};
            std::string text(1, 'J');
            text += wire.dump(-1, ' ', false, json::error_handler_t::replace);
            send(std::move(text));
        };
        auto answer_bytes = [send](std::vector<std::uint8_t> bytes) { send(tagged_base64('B', bytes)); };

        json message;
        if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            // With exceptions off, unparsable text gives a discarded value that fails the object
            // check below, as does a non-string message.
            message = json::parse(text, nullptr, false);
            g_free(text);
        }
        if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
            answer(false, "invalid IPC message");
            return;
        }
        auto page_url = window->url();
        // A page whose URL starts with "<scheme>:" counts as local and any other as remote; the
        // URL travels along for the own-page check.
        Origin origin{page_url.starts_with(std::string(app_scheme) + ":") ? Origin::Kind::Local
                                                                           : Origin::Kind::Remote,
                      page_url};
        // A missing "args" becomes an empty object.
        Invoke call(message["cmd"].get<std::string>(), message.value("args", json::object()),
                    window->label(), window->label(), std::move(origin), answer);
        call.set_binary_reply(answer_bytes);
        dispatch_invoke(window, call);
    }

private:
    // Plain commands reach the app's invoke handler, but only from the app's own pages. "plugin:"
    // commands pass the judge, which may reject them or attach scopes, then go to the event
    // commands or to a plugin by name. Any exception thrown on the way rejects the call with its
    // message.
    void dispatch_invoke(WebViewWindow* window, const Invoke& call) {
        auto handle = shared_from_this();
        try {
            if (!call.command().starts_with("plugin:")) {
                // The app's own commands hold its secrets: no page from elsewhere may reach them.
                if (!plugins::detail::is_own_page(call.origin().url)) {
                    call.reject(fmt::format("Command {} not allowed by ACL", call.command()));
                    return;
                }
                // A handler returning false means it does not know the command.
                if (!invoke_handler_ || !invoke_handler_(handle, call)) not_found(call);
                return;
            }
            // The judge sees the original call; this copy carries the scopes it grants.
            Invoke admitted = call;
            if (judge_) {
                auto scopes = judge_->judge(call);
                if (!scopes) {
                    call.reject(scopes.error());
                    return;
                }
                admitted.set_scopes(std::move(*scopes));
            }
            auto bar = call.command().find('|');
            // The name sits between "plugin:" (7 characters) and the first "|", so
            // "plugin:event|listen" gives "event". Without a "|" the name is empty, no plugin
            // matches and the command is not found.
            auto plugin_name = call.command().substr(7, bar == std::string::npos ? 0 : bar - 7);
            if (plugin_name == "event" && handle_event_command(window, admitted)) return;
            for (auto& plugin : plugins_) {
                // A plugin returning false lets later plugins of the same name try.
                if (plugin->name() == plugin_name && plugin->handle(handle, admitted)) return;
            }
            not_found(call);
        } catch (const std::exception& e) {
            call.reject(e.what());
        }
    }

    static void not_found(const Invoke& call) {
        call.reject(fmt::format("Command {} not found", call.command()));
    }

    // Returns false only for commands other than listen, unlisten and emit, so the plugin loop can
    // still try them; bad arguments reject the call and still return true.
    bool handle_event_command(WebViewWindow* window, const Invoke& call) {
        auto command = call.command().substr(call.command().find('|') + 1);
        const auto& args = call.args();
        if (command == "listen") {
            if (!args.contains("event") || !args["event"].is_string() || !args.contains("handler") ||
                !args["handler"].is_number_integer()) {
                call.reject("invalid args for command listen");
                return true;
            }
            // Ids start at 1 and only grow, so 0 names no listener.
            auto id = ++next_listener_id_;
            listeners_[window->label()].push_back(
                {args["event"].get<std::string>(), id, args["handler"].get<std::int64_t>()});
            call.resolve(id);
            return true;
        }
        if (command == "unlisten") {
            // A missing or non-unsigned eventId becomes 0, which removes nothing, yet the call
            // still resolves.
            auto id = args.value("eventId", json()).is_number_unsigned()
                          ? args["eventId"].get<std::uint64_t>()
                          : 0;
            std::erase_if(listeners_[window->label()], [&](auto& l) { return l.id == id; });
            call.resolve(nullptr);
            return true;
        }
        if (command == "emit") {
            if (!args.contains("event") || !args["event"].is_string()) {
                call.reject("invalid args for command emit");
                return true;
            }
            // A page's emit reaches every window's listeners, its own included, at once on the
            // main thread.
            deliver_event(args["event"].get<std::string>(), args.value("payload", json()));
            call.resolve(nullptr);
            return true;
        }
        return false;
    }

    // For each listener of the event in a window with a live view, runs a script calling the
    // bridge's __dispatch with the handler number and {event, id, payload}. The guard makes it a
    // no-op on a page without the bridge, and results are not awaited.
    void deliver_event(const std::string& event, const json& payload) {
        for (auto& [label, listeners] : listeners_) {
            // Every window in windows_ is a WebViewWindow; a label whose window is gone is
            // skipped.
            auto* window = static_cast<WebViewWindow*>(get_window(label));
            if (!window || !window->view()) continue;
            for (const auto& l : listeners) {
                if (l.event != event) continue;
                json message{{"event", event}, {"id", l.id}, {"payload", payload}};
                auto script = fmt::format("window.__QUELDA__&&window.__QUELDA__.__dispatch({},{})",
                                          l.handler,
                                          message.dump(-1, ' ', false, json::error_handler_t::replace));
                webkit_web_view_evaluate_javascript(window->view(), script.c_str(), -1, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
            }
        }
    }

    // Answers an app-scheme request. A missing handler or a path it does not find gives a
    // not-found error. Otherwise the body is streamed from memory with its content type,
    // "no-cache" and, when present, the policy header.
    void serve_scheme(WebKitURISchemeRequest* request) {
        const char* path = webkit_uri_scheme_request_get_path(request);
        auto found = scheme_handler_ ? scheme_handler_(path ? path : "") : std::nullopt;
        if (!found) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // g_bytes_new copies the body, and the stream holds its own reference, so the local one is
        // dropped at once.
        auto* bytes = g_bytes_new(found->body.data(), found->body.size());
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        GObjectPtr<WebKitURISchemeResponse> response(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(found->body.size())));
        webkit_uri_scheme_response_set_content_type(response.get(), found->content_type.c_str());
        auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        headers_set(headers, "Content-Type", found->content_type);
        headers_set(headers, "Cache-Control", "no-cache");
        if (found->content_security_policy) {
            headers_set(headers, "Content-Security-Policy", *found->content_security_policy);
        }
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    static void headers_set(SoupMessageHeaders* headers, const char* name, const std::string& value) {
        soup_message_headers_replace(headers, name, value.c_str());
    }

    // Each signal becomes an exit request with code 128 + signal number; for example, SIGTERM (15)
    // gives 143. The watch stays installed, so a prevented exit can be requested again by a later
    // signal.
    void watch_signals() {
        for (int sig : {SIGINT, SIGTERM}) {
            g_unix_signal_add(
                sig,
                +[](gpointer data) -> gboolean {
                    auto* entry = static_cast<std::pair<GtkAppImpl*, int>*>(data);
                    entry->first->exit_requested(128 + entry->second);
                    return G_SOURCE_CONTINUE;
                },
                new std::pair<GtkAppImpl*, int>(this, sig));
        }
    }

    // Plugins see each run event in order before the app's callback, and any of them may set
    // prevent_exit.
    void dispatch_run_event(RunEvent& event) {
        auto handle = shared_from_this();
        for (auto& plugin : plugins_) plugin->on_run_event(handle, event);
        if (on_event_) on_event_(handle, event);
    }

    void exit_requested(std::optional<int> code) {
        RunEvent event{RunEvent::Kind::ExitRequested, code};
        dispatch_run_event(event);
        // The code defaults to 0 when none was given, as when the last window closed.
        if (!event.prevent_exit) exit_app(code.value_or(0));
    }

    void last_window_closed() { exit_requested(std::nullopt); }

    [[noreturn]] void exit_app(int code) {
        RunEvent event{RunEvent::Kind::Exit, code};
        dispatch_run_event(event);
        // With the restart code, restart_process is called after Exit has been dispatched.
        if (code == plugins::restart_exit_code) plugins::detail::restart_process();
        exit_now(code);
    }

#ifdef QUELDA_TEST_BUILD
    // Tests drive the real window through WebKit's automation (WebKitWebDriver). Automation must be
    // allowed before the first web view exists, and every web view is then created as controlled by
    // automation, so that a main window rebuilt later can be driven as well.
    void allow_automation() {
        automation_enabled_ = true;
        // Windows made after this are created as controlled by automation, since they read
        // automation_enabled_.
        webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
        g_signal_connect(web_context_.get(), "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer data) {
                             static_cast<GtkAppImpl*>(data)->automation_started(session);
                         }),
                         this);
    }

    void automation_started(WebKitAutomationSession* session) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        // The session reports the app's product name.
        webkit_application_info_set_name(info, context_.config.product_name.c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // A session's new browsing context is the main window: the app never opens another one.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                             auto* self = static_cast<GtkAppImpl*>(data);
                             // Always the window labelled "main"; null once it is gone.
                             auto* window = static_cast<WebViewWindow*>(self->get_window("main"));
                             return window ? window->view() : nullptr;
                         }),
                         this);
    }
#endif

    std::unique_ptr<StateMap> state_;
    AppContext context_;
    ThreadPool pool_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::function<bool(const AppHandle&, const Invoke&)> invoke_handler_;
    std::function<void(const AppHandle&)> setup_;
    std::unique_ptr<CommandJudge> judge_;
    SchemeHandler scheme_handler_;
    WebProcessEndedHandler web_process_ended_;
    std::function<void(const AppHandle&, RunEvent&)> on_event_;
    GObjectPtr<WebKitWebContext> web_context_;
    std::vector<std::unique_ptr<WebViewWindow>> windows_;
    // Keyed by window label; a label's list is cleared when its page commits, its web process ends
    // or the window is destroyed.
    std::map<std::string, std::vector<Listener>> listeners_;
    std::uint64_t next_listener_id_ = 0;
    bool automation_enabled_ = false;
};

// The content manager is set up first, because the view takes it at construction. Then come the
// window with its style provider and geometry, the view on the shared context, plugin hooks,
// signals and the first load.
WebViewWindow::WebViewWindow(GtkAppImpl& app, const WindowConfig& config)
    : app_(app), label_(config.label), css_(gtk_css_provider_new()) {
    content_.reset(webkit_user_content_manager_new());
    // The bridge is injected into the top frame only, at document start, before any page script
    // runs.
    WebKitUserScript* bridge = webkit_user_script_new(
        std::string(bridge_js).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), bridge);
    webkit_user_script_unref(bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), std::string(bridge_handler_name).c_str(), nullptr);
    g_signal_connect(content_.get(),
                     fmt::format("script-message-with-reply-received::{}", bridge_handler_name).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                         auto* self = static_cast<WebViewWindow*>(data);
                         self->app_.receive_message(self, value, reply);
                         // TRUE tells WebKit the message will be answered, which happens later
                         // through the reply object.
                         return TRUE;
                     }),
                     this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                   GTK_STYLE_PROVIDER(css_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
    if (config.min_size) {
        GdkGeometry hints{};
        hints.min_width = config.min_size->first;
        hints.min_height = config.min_size->second;
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);

    // These properties have to be given when the view is constructed.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                         "user-content-manager", content_.get(),
                                         "is-controlled-by-automation", app.automation_enabled(),
                                         nullptr));
    plugins::detail::attach_web_view(app, config, GTK_WINDOW(window_), view_);
    if (config.background) {
        (void)set_background(*config.background);
        (void)set_webview_background(*config.background);
    }
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // Only the commit clears listeners; earlier load events leave the old
                         // page's listeners in place.
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             auto* self = static_cast<WebViewWindow*>(data);
                             self->app_.page_committed(self);
                         }
                     }),
                     this);
    // The page's process can end without the window noticing (a crash in the graphics driver, the
    // kernel's memory killer); the line tells such an end apart from one of the app's own.
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         auto* self = static_cast<WebViewWindow*>(data);
                         self->app_.web_process_ended(self, reason);
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Fires both when the user closes the window and on destroy().
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<WebViewWindow*>(data);
                         self->app_.window_destroyed(self);
                     }),
                     this);
    webkit_web_view_load_uri(view_, app_url(config.url).c_str());
    gtk_widget_show_all(window_);
}

// Runs when the app drops a window that GTK has not destroyed yet; disconnecting first keeps the
// destroy handler from calling back into a window being deleted.
WebViewWindow::~WebViewWindow() {
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
}

class GtkApplication final : public Application {
public:
    explicit GtkApplication(std::shared_ptr<GtkAppImpl> app) : app_(std::move(app)) {}
    AppHandle handle() override { return app_; }
    [[noreturn]] void run(std::function<void(const AppHandle&, RunEvent&)> on_event) override {
        app_->run(std::move(on_event));
    }

private:
    std::shared_ptr<GtkAppImpl> app_;
};

}  // namespace

class GtkRuntime {
public:
    // Fails if GTK cannot initialise. The built-in plugins go before the builder's own, so they
    // are initialised and see run events first. The builder's fields are moved out, so one builder
    // builds one app.
    static std::expected<std::unique_ptr<Application>, std::string> build(Builder& b,
                                                                          AppContext context) {
        if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialise GTK");
        auto modules = plugins::detail::builtin_plugins();
        b.plugins_.insert(b.plugins_.begin(), std::make_move_iterator(modules.begin()),
                          std::make_move_iterator(modules.end()));
        auto app = std::make_shared<GtkAppImpl>(std::move(b.state_), std::move(context),
                                                std::move(b.plugins_), std::move(b.invoke_handler_),
                                                std::move(b.setup_), std::move(b.judge_),
                                                std::move(b.scheme_handler_),
                                                std::move(b.web_process_ended_));
        // On failure the error is returned and the app is dropped.
        if (auto ok = app->initialize(); !ok) return std::unexpected(ok.error());
        return std::make_unique<GtkApplication>(std::move(app));
    }
};

// Every builder starts with an empty state map.
Builder::Builder() : state_(std::make_unique<StateMap>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    // Plugins accumulate in call order, while the other setters replace any earlier value.
    plugins_.push_back(std::move(plugin));
    return *this;
}
Builder& Builder::invoke_handler(std::function<bool(const AppHandle&, const Invoke&)> handler) {
    invoke_handler_ = std::move(handler);
    return *this;
}
Builder& Builder::setup(std::function<void(const AppHandle&)> hook) {
    setup_ = std::move(hook);
    return *this;
}
Builder& Builder::judge(std::unique_ptr<CommandJudge> judge) {
    judge_ = std::move(judge);
    return *this;
}
Builder& Builder::scheme_handler(SchemeHandler handler) {
    scheme_handler_ = std::move(handler);
    return *this;
}

Builder& Builder::on_web_process_ended(WebProcessEndedHandler handler) {
    web_process_ended_ = std::move(handler);
    return *this;
}

std::expected<std::unique_ptr<Application>, std::string> Builder::build(AppContext context) {
    return GtkRuntime::build(*this, std::move(context));
}

}  // namespace fw
