/*
 * Loads the main window's page again when it ends, at most page_reloads_within_span times within
 * page_reload_span. Past that limit, one reload is scheduled for when the oldest load leaves the
 * span. reloads_ holds the times of recent loads, and reload_waits_ makes further page ends be
 * ignored until the scheduled reload runs on the main thread.
 */
#include "window/page_lost.hpp"

#include <thread>
#include <utility>

#include <fmt/format.h>

#include "fw/pool.hpp"
#include "host_log.hpp"
#include "window/self_heal.hpp"
#include "window/theme.hpp"

namespace quelda {

LostPageReloader::LostPageReloader(std::optional<std::string> frontend_origin, Later later)
    : frontend_origin_(std::move(frontend_origin)), later_(std::move(later)) {}

void LostPageReloader::after_a_pause(Clock::duration wait, std::function<void()> work) {
    // Sleeps on a separate named thread so the caller returns at once; the work runs on that
    // thread.
    fw::spawn_thread("page-reload-later", [wait, work = std::move(work)] {
        std::this_thread::sleep_for(wait);
        work();
    });
}

void LostPageReloader::page_ended(const fw::AppHandle& app, std::string_view label, std::string_view reason,
                                  Clock::time_point now) {
    if (label != "main" || !app->get_window(label) || reload_waits_) return;
    // Loads older than the span are dropped first; e.g. with a limit of 3, a 60 s span and loads
    // at 0, 10 and 20 s, an end at 30 s waits until 60 s.
    std::erase_if(reloads_, [&](Clock::time_point at) { return now - at >= page_reload_span; });
    if (std::ssize(reloads_) < page_reloads_within_span) {
        host_log(fmt::format("The main window's page ended ({}) — loading it again", reason));
        reload(*app, now);
        return;
    }
    // Left without a page the window would stay a frozen picture for good: it waits out the span.
    const auto due = reloads_.front() + page_reload_span;
    const auto wait = due - now;
    host_log(fmt::format("The main window's page ended ({}) again — loading it again in {} s, after {} loads "
                         "within {} s",
                         reason, std::chrono::ceil<std::chrono::seconds>(wait).count(), page_reloads_within_span,
                         page_reload_span.count()));
    reload_waits_ = true;
    // The handle keeps the app, and with it this reloader, until the work has run.
    later_(wait, [this, app, due] {
        app->run_on_main([this, app, due] {
            reload_waits_ = false;
            // Stamped with due rather than the real time, so the next span counts from the
            // scheduled moment.
            reload(*app, due);
        });
    });
}

void LostPageReloader::reload(fw::App& app, Clock::time_point now) {
    fw::Window* window = app.get_window("main");
    if (!window) return;
    // Recorded even if navigation then fails, so failed loads count toward the limit.
    reloads_.push_back(now);
    apply_theme_background(*window);
    if (auto loaded = window->navigate(healed_window_config(frontend_origin_).url); !loaded) {
        host_log(fmt::format("Could not load the main window's page again: {}", loaded.error()));
    }
}

}  // namespace quelda
