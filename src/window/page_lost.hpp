#pragma once
// A main window whose page process ended (a crash, the kernel's memory killer) loads its page
// again; the page then boots as after a start and reads the backend's state.
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"

namespace quelda {

// A page that keeps ending soon after it is loaded is not loaded for ever: after this many ends
// within the span the window is left as it is.
inline constexpr int page_reloads_within_span = 3;
inline constexpr std::chrono::seconds page_reload_span{60};

class LostPageReloader {
public:
    using Clock = std::chrono::steady_clock;

    explicit LostPageReloader(std::optional<std::string> frontend_origin)
        : frontend_origin_(std::move(frontend_origin)) {}

    // On the main thread, when the page process of a window ended.
    void page_ended(fw::App& app, std::string_view label, std::string_view reason,
                    Clock::time_point now = Clock::now());

private:
    std::optional<std::string> frontend_origin_;
    std::deque<Clock::time_point> reloads_;
};

}  // namespace quelda
