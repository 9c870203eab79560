#include "window/page_lost.hpp"

#include <fmt/format.h>

#include "host_log.hpp"
#include "window/self_heal.hpp"
#include "window/theme.hpp"

namespace quelda {

void LostPageReloader::page_ended(fw::App& app, std::string_view label, std::string_view reason,
                                  Clock::time_point now) {
    if (label != "main") return;
    fw::Window* window = app.get_window(label);
    if (!window) return;
    std::erase_if(reloads_, [&](Clock::time_point at) { return now - at >= page_reload_span; });
    if (std::ssize(reloads_) >= page_reloads_within_span) {
        host_log(fmt::format("The main window's page ended ({}) again — not loaded again after {} loads "
                             "within {} s",
                             reason, page_reloads_within_span, page_reload_span.count()));
        return;
    }
    reloads_.push_back(now);
    host_log(fmt::format("The main window's page ended ({}) — loading it again", reason));
    apply_theme_background(*window);
    if (auto loaded = window->navigate(healed_window_config(frontend_origin_).url); !loaded) {
        host_log(fmt::format("Could not load the main window's page again: {}", loaded.error()));
    }
}

}  // namespace quelda
