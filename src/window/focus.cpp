#include "window/focus.hpp"

namespace quelda {

// Every window of the framework is built together with its one web view, so the window found by
// the label is always a web-view window.
fw::Window* get_main_window(fw::App& app) { return app.get_window("main"); }

void focus_main_window(const fw::AppHandle& app, std::vector<std::string>, std::string) {
    app->run_on_main([app] {
        if (fw::Window* window = get_main_window(*app)) {
            (void)window->unminimize();
            (void)window->set_focus();
        }
    });
}

}  // namespace quelda
