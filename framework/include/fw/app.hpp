#pragma once
// The application: builder, run loop, windows by label, events and managed state.
//
// Everything here except the Window operations may be used from any thread; Window operations
// and window creation happen on the main thread (post work there with App::run_on_main).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fw/context.hpp"
#include "fw/ipc.hpp"
#include "fw/pool.hpp"
#include "fw/state.hpp"

namespace fw {

enum class Theme { Light, Dark };

// The theme a window follows, from the GTK theme name and the dark preference: a dark preference
// or a name ending in "dark" (any case) is dark, any other name light; no name cannot be read.
std::optional<Theme> theme_from_settings(std::string_view theme_name, bool prefer_dark);
// The same from a GTK_THEME value, "name" or "name:variant".
std::optional<Theme> theme_from_gtk_theme_variable(std::string_view value);

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual std::expected<void, std::string> navigate(const std::string& url) = 0;
    virtual std::string url() const = 0;
    // The theme the window follows; nothing when it cannot be read.
    virtual std::optional<Theme> theme() const = 0;
    virtual std::expected<void, std::string> set_background(Rgba colour) = 0;
    virtual std::expected<void, std::string> set_webview_background(Rgba colour) = 0;
    virtual std::expected<void, std::string> unminimize() = 0;
    virtual std::expected<void, std::string> set_focus() = 0;
    virtual std::expected<void, std::string> destroy() = 0;
    virtual std::string title() const = 0;
    virtual std::pair<int, int> inner_size() const = 0;
};

// Run-loop events delivered to the callback given to Application::run.
struct RunEvent {
    enum class Kind { Ready, ExitRequested, Exit };
    Kind kind;
    // ExitRequested: the code asked for (nothing when the last window closed).
    std::optional<int> exit_code;
    // ExitRequested: set to true to keep the application running.
    bool prevent_exit = false;
};

class App;
using AppHandle = std::shared_ptr<App>;

// What the app's own URI scheme answers for a path.
struct SchemeResponse {
    std::string body;
    std::string content_type;
    std::optional<std::string> content_security_policy;
};
using SchemeHandler = std::function<std::optional<SchemeResponse>(std::string_view path)>;

// Told on the main thread when the process behind a window's page ended without the app asking (a
// crash, the kernel's memory killer): the window then shows a frozen picture until it loads a page
// again. The reason is a short text ("crashed", "exceeded the memory limit").
using WebProcessEndedHandler =
    std::function<void(const AppHandle&, std::string_view window_label, std::string_view reason)>;

// The app's own URI scheme: pages served through it count as local origins.
inline constexpr std::string_view app_scheme = "quelda";

class App {
public:
    virtual ~App() = default;

    virtual StateMap& state() = 0;
    virtual const AppContext& context() const = 0;
    virtual ThreadPool& pool() = 0;

    // Sends an event with a JSON payload to every listener of every page.
    virtual void emit(std::string_view event, const json& payload) = 0;
    // Runs fn on the main thread's loop.
    virtual void run_on_main(std::function<void()> fn) = 0;

    // Main thread only.
    virtual Window* get_window(std::string_view label) = 0;
    virtual std::expected<Window*, std::string> create_window(const WindowConfig& config) = 0;

    // Asks the loop to end with the code (an ExitRequested event with that code comes first).
    virtual void request_exit(int code) = 0;
    // Ends the process now with the code, without run-loop events.
    [[noreturn]] virtual void exit_now(int code) = 0;

    // The folder the app's resources live in: the running executable's own folder.
    virtual std::filesystem::path resource_dir() const = 0;
};

// Sends an event whose payload is null; the outcome is ignored.
inline void emit_unit_event(App& app, std::string_view event) { app.emit(event, nullptr); }

// A platform plugin: initialised in registration order before any window exists; it answers the
// page's "plugin:{name}|{command}" calls that the permission judge admitted.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    virtual void initialize(const AppHandle& app) { (void)app; }
    // Handles a command of this plugin; returns false when the plugin has no such command.
    virtual bool handle(const AppHandle& app, const Invoke& call) {
        (void)app;
        (void)call;
        return false;
    }
    virtual void on_run_event(const AppHandle& app, RunEvent& event) {
        (void)app;
        (void)event;
    }
};

// Decides whether a page may call a plugin command; gives the admitted scopes or the error text.
class CommandJudge {
public:
    virtual ~CommandJudge() = default;
    virtual std::expected<CommandScopes, std::string> judge(const Invoke& call) const = 0;
};

class Application {
public:
    virtual ~Application() = default;
    virtual AppHandle handle() = 0;
    // Runs the loop on the calling (main) thread; returns only to end the process.
    [[noreturn]] virtual void run(std::function<void(const AppHandle&, RunEvent&)> on_event) = 0;
};

class Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;

    Builder& plugin(std::unique_ptr<Plugin> plugin);
    template <typename T, typename... Args>
    Builder& manage(Args&&... args) {
        state_->emplace_state<T>(std::forward<Args>(args)...);
        return *this;
    }
    // The app's own command handler; returns false for a name it does not know.
    Builder& invoke_handler(std::function<bool(const AppHandle&, const Invoke&)> handler);
    Builder& setup(std::function<void(const AppHandle&)> hook);
    Builder& judge(std::unique_ptr<CommandJudge> judge);
    // Serves "quelda://localhost/{path}".
    Builder& scheme_handler(SchemeHandler handler);
    Builder& on_web_process_ended(WebProcessEndedHandler handler);

    std::expected<std::unique_ptr<Application>, std::string> build(AppContext context);

private:
    friend class GtkRuntime;
    std::unique_ptr<StateMap> state_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::function<bool(const AppHandle&, const Invoke&)> invoke_handler_;
    std::function<void(const AppHandle&)> setup_;
    std::unique_ptr<CommandJudge> judge_;
    SchemeHandler scheme_handler_;
    WebProcessEndedHandler web_process_ended_;
};

}  // namespace fw
