/*
 * Replaces a main window whose front end never signalled that it booted. A named thread sleeps for
 * the boot wait, then reads the FrontendBooted flag under its lock; while that flag is still
 * false, it destroys the old main window and builds a new one. Each window step runs on the main
 * thread while the self-heal thread blocks on its result. The shared HealInFlight flag stays
 * raised across the gap between the two windows and is lowered once the rebuild ends, whether it
 * worked or not. A failed build asks the app to exit with code 1.
 */
#include "window/self_heal.hpp"

#include <expected>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "fw/pool.hpp"
#include "fw/urlpattern/url.hpp"
#include "host_log.hpp"
#include "quelda/app_config.hpp"
#include "state.hpp"
#include "window/focus.hpp"
#include "window/theme.hpp"

namespace quelda {
namespace {

// Runs the work on the main thread, where windows live, and hands its result back to this thread.
template <typename Work>
auto on_main_thread(fw::App& app, Work work) {
    std::packaged_task task(std::move(work));
    auto result = task.get_future();
    // The task lives on this thread's stack until the main thread has run it.
    app.run_on_main([&task] { task(); });
    // get() waits until the main thread has run the task and hands back its return value, or
    // rethrows what the work threw.
    return result.get();
}

// True when there was a main window to destroy.
bool destroy_main_window(fw::App& app) {
    fw::Window* window = get_main_window(app);
    if (!window) return false;
    (void)window->destroy();
    return true;
}

std::expected<void, std::string> build_main_window(fw::App& app, const fw::WindowConfig& config) {
    auto window = app.create_window(config);
    if (!window) return std::unexpected(window.error());
    apply_theme_background(**window);
    return {};
}

std::string healed_page(const std::optional<std::string>& frontend_origin) {
    if (frontend_origin) {
        if (auto url = fw::urlpattern::parse_url(*frontend_origin)) return url->href();
    }
    // An origin that is absent or fails to parse falls back to the URL of the regular main window
    // config.
    return main_window_config().url;
}

void rebuild_main_window(const SelfHealArgs& args) {
    fw::App& app = *args.app;
    auto& heal_in_flight = app.state().require_state<HealInFlight>().value;
    // From here the run-loop callback keeps the moment without any window from ending the app.
    heal_in_flight.store(true);
    if (on_main_thread(app, [&] { return destroy_main_window(app); })) {
        // The pause follows only a real destroy; with no old window the rebuild starts at once.
        std::this_thread::sleep_for(pause_after_destroy);
    }
    auto config = healed_window_config(args.frontend_origin);
    // config lives on this thread and is captured by reference, which holds because on_main_thread
    // waits until the build has run.
    auto built = on_main_thread(app, [&] { return build_main_window(app, config); });
    if (!built) {
        host_log(fmt::format("Failed to recreate main window: {}", built.error()));
        // The flag is lowered before the exit request, so the run-loop callback treats the
        // windowless state as final again.
        heal_in_flight.store(false);
        app.request_exit(1);
        return;
    }
    host_log("Main window recreated after white-window self-heal");
    heal_in_flight.store(false);
}

}  // namespace

fw::WindowConfig healed_window_config(const std::optional<std::string>& frontend_origin) {
    fw::WindowConfig config;
    config.label = "main";
    config.url = healed_page(frontend_origin);
    config.title = "Quelda";
    config.width = 1280;
    config.height = 800;
    config.min_size = std::pair{1024, 600};
    config.background = dark_background;
    return config;
}

void heal_unbooted_window(const SelfHealArgs& args) {
    {
        auto& booted = args.app->state().require_state<FrontendBooted>();
        std::scoped_lock order(booted.order);
        // Once the front end has booted nothing is rebuilt; the lock is released at the end of
        // this block, before the rebuild starts.
        if (booted.value.load()) return;
        host_log("Frontend did not signal boot within 10s — recreating main window (white-window self-heal)");
    }
    rebuild_main_window(args);
}

void white_window_self_heal(SelfHealArgs args) {
    std::this_thread::sleep_for(boot_wait);
    heal_unbooted_window(args);
}

void start_self_heal(const fw::AppHandle& app, std::optional<std::string> frontend_origin) {
    fw::spawn_thread("white-window-self-heal",
                     [args = SelfHealArgs{app, std::move(frontend_origin)}]() mutable {
                         white_window_self_heal(std::move(args));
                     });
}

}  // namespace quelda
