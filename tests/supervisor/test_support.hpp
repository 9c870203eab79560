#pragma once
// Shared pieces of the supervisor tests: a fake application that records what the supervisor does
// to it, and bounded waits on observable things. The bounds are far beyond an idle machine's need:
// they only end a wait for what never comes, also on a machine busy with another full run.
#include <sys/syscall.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fw/app.hpp"
#include "platform/child_process.hpp"
#include "state.hpp"
#include "support/test_system.hpp"

namespace quelda::testing {

namespace fs = std::filesystem;

// Waits until the process has ended (a zombie counts), at most for the bound.
inline bool wait_process_gone(std::uint32_t pid, std::chrono::milliseconds bound = 120s) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return true;
    pollfd watch{fd, POLLIN, 0};
    int ready = ::poll(&watch, 1, static_cast<int>(bound.count()));
    ::close(fd);
    return ready == 1;
}

// The fixture installed in the folder under the backend's name, behaving as the config says.
inline fs::path install_fixture(const fs::path& folder, const nlohmann::json& config) {
    auto program = folder / "quelda-backend";
    fs::create_directories(folder);
    fs::create_symlink(FIXTURE_BACKEND, program);
    write_text(program.string() + ".json", config.dump());
    return program;
}

// What the fixture recorded of its start: its arguments, environment and pid.
inline nlohmann::json wait_record(const fs::path& program, std::chrono::milliseconds bound = 120s) {
    auto record = program.string() + ".record.json";
    if (!wait_until([&] { return fs::exists(record); }, bound)) return nullptr;
    return nlohmann::json::parse(read_text(record));
}

// What the supervisor did to the application, in order: events and the window steps.
struct Step {
    std::string name;
    nlohmann::json payload;
};

class FakeApp : public fw::App {
public:
    explicit FakeApp(fs::path resource_dir) : resource_dir_(std::move(resource_dir)), pool_(1) {
        state_.emplace_state<BackendReady>();
        state_.emplace_state<HealInFlight>();
        state_.emplace_state<SidecarChild>();
    }

    fw::StateMap& state() override { return state_; }
    const fw::AppContext& context() const override { return context_; }
    fw::ThreadPool& pool() override { return pool_; }
    void emit(std::string_view event, const fw::json& payload) override { record(std::string(event), payload); }
    void run_on_main(std::function<void()> fn) override { fn(); }
    fw::Window* get_window(std::string_view) override { return nullptr; }
    std::expected<fw::Window*, std::string> create_window(const fw::WindowConfig&) override {
        return std::unexpected("no windows here");
    }
    void request_exit(int code) override { record("request_exit", code); }
    [[noreturn]] void exit_now(int code) override { std::_Exit(code); }
    fs::path resource_dir() const override { return resource_dir_; }

    void record(std::string name, nlohmann::json payload) {
        {
            std::lock_guard lock(mutex_);
            steps_.push_back({std::move(name), std::move(payload)});
        }
        changed_.notify_all();
    }

    std::vector<Step> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }

    // The first step of that name, waiting for it at most for the bound.
    std::optional<Step> wait_for(const std::string& name, std::chrono::milliseconds bound = 120s) {
        std::unique_lock lock(mutex_);
        std::optional<Step> found;
        changed_.wait_for(lock, bound, [&] {
            for (const auto& step : steps_) {
                if (step.name == name) found = step;
            }
            return found.has_value();
        });
        return found;
    }

    // The step names in order.
    std::vector<std::string> step_names() const {
        std::vector<std::string> names;
        for (const auto& step : steps()) names.push_back(step.name);
        return names;
    }

    bool backend_ready() { return state_.require_state<BackendReady>().value.load(); }
    bool backend_failed() { return state_.require_state<BackendReady>().failed.load(); }
    std::optional<std::uint32_t> child_pid() {
        auto& sidecar = state_.require_state<SidecarChild>();
        std::lock_guard lock(sidecar.mutex);
        return sidecar.child ? std::optional(sidecar.child->pid()) : std::nullopt;
    }

private:
    fw::StateMap state_;
    fw::AppContext context_;
    fs::path resource_dir_;
    fw::ThreadPool pool_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Step> steps_;
};

}  // namespace quelda::testing
