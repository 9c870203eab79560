#pragma once
// A main window whose page process ended (a crash, the kernel's memory killer) loads its page
// again; the page then boots as after a start and reads the backend's state.
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"

namespace quelda {

// A page that keeps ending soon after it is loaded is not loaded over and over: after this many
// loads within the span the next one waits until the span allows it.
inline constexpr int page_reloads_within_span = 3;
inline constexpr std::chrono::seconds page_reload_span{60};

class LostPageReloader {
public:
    using Clock = std::chrono::steady_clock;
    // Runs the work once the wait is over, off the calling thread.
    using Later = std::function<void(Clock::duration wait, std::function<void()> work)>;

    explicit LostPageReloader(std::optional<std::string> frontend_origin, Later later = after_a_pause);

    // On the main thread, when the page process of a window ended.
    void page_ended(const fw::AppHandle& app, std::string_view label, std::string_view reason,
                    Clock::time_point now = Clock::now());

    static void after_a_pause(Clock::duration wait, std::function<void()> work);

private:
    void reload(fw::App& app, Clock::time_point now);

    std::optional<std::string> frontend_origin_;
    Later later_;
    std::deque<Clock::time_point> reloads_;
    // A window without a page process has no further end to report: its one later load is waiting.
    bool reload_waits_ = false;
};

}  // namespace quelda
