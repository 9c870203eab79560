#include "window/focus.hpp"

namespace quelda {

void focus_main_window(const fw::AppHandle& app, std::vector<std::string>, std::string) {
    app->run_on_main([app] {
        if (fw::Window* window = app->get_window("main")) {
            (void)window->unminimize();
            (void)window->set_focus();
        }
    });
}

}  // namespace quelda
