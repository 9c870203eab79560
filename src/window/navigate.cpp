/*
 * Points the main window at the local frontend server once its port is known, painting the theme
 * background first and logging the address; without a port or window it does nothing.
 */
#include "window/navigate.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "host_log.hpp"
#include "window/theme.hpp"

namespace quelda {

void navigate_main_window(const fw::AppHandle& app, std::optional<std::uint16_t> frontend_port) {
    if (!frontend_port) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fw::Window* window = app->get_window("main");
    if (!window) return;
    apply_theme_background(*window);
    auto url = fmt::format("http://localhost:{}", *frontend_port);
    (void)window->navigate(url);
    notice(fmt::format("Navigated window to {}", url));
}

}  // namespace quelda
