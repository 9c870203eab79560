#pragma once
// The fixture of the end-to-end tests in the real shell's window: a copy of the shell with a private
// home, started under automation, the page driver attached, and an orderly exit at the end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/page_driver.hpp"
#include "support/shell_harness.hpp"

namespace quelda::testing {

// Holds the stand-in back until the test opens the gate (a FIFO beside it), so that the test
// decides when the backend can start and become ready.
inline std::filesystem::path gated_backend(const std::filesystem::path& folder) {
    auto gate = folder / "gate";
    ::mkfifo(gate.c_str(), 0600);
    auto script = folder / "gated-backend";
    std::ofstream(script) << "#!/bin/sh\nread -r _ < '" << gate.string() << "'\nexec '"
                          << QUELDA_STANDIN_BACKEND << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

class ShellWindowTest : public ::testing::Test {
protected:
    // ctest ends a test after 300 s without a word on what it waited for. Every wait of a test
    // ends within its part of that time, so a test that waits in vain fails with the wait's own
    // message; the rest is left for the shell's orderly exit. A busy machine runs these tests in
    // well under a minute.
    static constexpr std::chrono::seconds test_budget = 220s;
    static constexpr std::chrono::seconds exit_budget = 60s;

    // The bound, or less: what is left of the test's time.
    std::chrono::milliseconds within(std::chrono::milliseconds bound = 120s) const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            started_ + test_budget - std::chrono::steady_clock::now());
        return std::clamp(left, 0ms, bound);
    }

    void TearDown() override {
        page_.reset();
        if (!shell_) return;
        if (HasFailure()) std::cerr << "shell output:\n" << shell_->stderr_text();
        // An orderly exit, so that the shell stops its backend itself.
        shell_->signal(SIGTERM);
        EXPECT_TRUE(shell_->wait_exit(exit_budget)) << "the shell did not end on SIGTERM";
    }

    void start_shell(std::map<std::string, std::string> extra_environment = {}) {
        const bool counts_beacons = !extra_environment.contains("QUELDA_TEST_IGNORE_BOOT_BEACON");
        auto environment = home_.environment();
        environment.merge(target_.environment());
        environment.merge(extra_environment);
        shell_.emplace(ShellProcess::Options{install_.executable(), home_.home(), environment,
                                             target_.arguments()});
        auto attached = PageDriver::attach(target_, within());
        ASSERT_TRUE(attached) << attached.error() << "\n" << shell_->stderr_text();
        page_ = std::move(*attached);
        // On a busy machine the page may boot late enough for the self-heal to replace it; what a
        // test leaves in the page must go to the one that stays.
        if (counts_beacons) {
            ASSERT_TRUE(shell_->wait_for_lasting_page(within())) << shell_->host_log();
            // A heal that rebuilt the window before then can end the session with the window it
            // destroyed.
            if (page_->lost()) {
                page_.reset();
                auto again = PageDriver::attach(target_, within());
                ASSERT_TRUE(again) << again.error() << "\n" << shell_->stderr_text();
                page_ = std::move(*again);
            }
        }
    }

    // Reads the page with the expression until what it gives passes the check; gives the last
    // reading, and fails the test (naming what was awaited) when the bound passes first.
    json wait_for_reading(std::string_view expression, const std::function<bool(const json&)>& passes,
                          std::string_view what, std::chrono::milliseconds bound = 120s) {
        bound = within(bound);
        json reading;
        bool passed = wait_until(
            [&] {
                auto read = page_->eval(expression);
                if (!read) return false;
                reading = *read;
                return passes(reading);
            },
            bound);
        EXPECT_TRUE(passed) << "the page never showed " << what << " within " << bound.count()
                            << " ms; last seen: " << reading.dump();
        return reading;
    }

    // Waits until the page's expression is true.
    bool page_shows(std::string_view expression, std::chrono::milliseconds bound = 120s) {
        bound = within(bound);
        return wait_until(
            [&] {
                auto shown = page_->eval(expression);
                return shown && *shown == true;
            },
            bound);
    }

    // Reloading ends the script that asks for it, so its outcome says nothing; the marker tells
    // the old page from the new one.
    void reload() {
        ASSERT_TRUE(succeeded(page_->eval("window.beforeReload = true")));
        (void)page_->eval("location.reload()");
        ASSERT_TRUE(page_shows("window.beforeReload === undefined", 120s)) << "the page was not reloaded";
    }

    // A screen just rendered may not have been painted yet: the picture waits for two frames.
    void keep_picture(std::string_view name) {
        EXPECT_TRUE(succeeded(page_->eval(
            "new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted)))")));
        EXPECT_TRUE(succeeded(page_->screenshot(test_artifact("shell") / name)));
    }

    pid_t backend_pid() {
        auto file = shell_->data_dir() / "backend.pid";
        EXPECT_TRUE(wait_until([&] { return !read_text(file).empty(); }, within())) << "no PID file";
        return std::stoi(read_text(file));
    }

    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    AppInstall install_;
    ShellHome home_;
    AutomationTarget target_ = AutomationTarget::make();
    std::optional<ShellProcess> shell_;
    std::unique_ptr<PageDriver> page_;
};

}  // namespace quelda::testing
