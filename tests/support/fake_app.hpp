/*
 * A window-less fw::App for unit tests. emit and request_exit append to vectors under one mutex,
 * and events() and exit_requests() return copies, so a test can read them while pool threads still
 * emit. run_on_main calls the function at once on the calling thread, window lookups find nothing,
 * and creating a window fails. RecordedCall builds an fw::Invoke addressed to "main" whose reply
 * callback stores the outcome for result().
 */
#pragma once
// An application without a window system, for unit tests: it records events, runs main-thread work
// at once and keeps real managed state and a real pool.
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fw/app.hpp"

namespace quelda::testing {

class FakeApp : public fw::App {
public:
    fw::StateMap& state() override { return state_; }
    const fw::AppContext& context() const override { return context_; }
    fw::ThreadPool& pool() override { return pool_; }

    void emit(std::string_view event, const fw::json& payload) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(event), payload);
    }
    void run_on_main(std::function<void()> fn) override { fn(); }
    fw::Window* get_window(std::string_view) override { return nullptr; }
    std::expected<fw::Window*, std::string> create_window(const fw::WindowConfig&) override {
        return std::unexpected("no window system in tests");
    }
    void request_exit(int code) override {
        std::lock_guard lock(mutex_);
        exit_requests_.push_back(code);
    }
    // The override is noreturn, so it cannot simply return. Throwing fails the test instead of
    // ending the test process.
    [[noreturn]] void exit_now(int) override { throw std::logic_error("exit_now in a unit test"); }
    std::filesystem::path resource_dir() const override { return resource_dir_; }

    std::vector<std::pair<std::string, fw::json>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<int> exit_requests() const {
        std::lock_guard lock(mutex_);
        return exit_requests_;
    }

    // These fields are public so a test can fill them in before handing the app over.
    fw::AppContext context_;
    std::filesystem::path resource_dir_;

private:
    fw::StateMap state_;
    fw::ThreadPool pool_{2};
    // The mutex is mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, fw::json>> events_;
    std::vector<int> exit_requests_;
};

// A call whose answer is kept for inspection.
struct RecordedCall {
    struct Answer {
        std::mutex mutex;
        std::optional<std::pair<bool, fw::json>> value;
    };
    // The reply callback holds its own copy of this pointer, so a late answer still has somewhere
    // to go after the RecordedCall is gone.
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    fw::Invoke call;

    explicit RecordedCall(std::string command, fw::json args = fw::json::object())
        : call(std::move(command), std::move(args), "main", "main", {},
               [answer = answer](bool ok, fw::json value) {
                   std::lock_guard lock(answer->mutex);
                   answer->value.emplace(ok, std::move(value));
               }) {}

    // Returns an empty optional until the call has been answered, and otherwise the ok flag with
    // its value.
    std::optional<std::pair<bool, fw::json>> result() const {
        std::lock_guard lock(answer->mutex);
        return answer->value;
    }
};

}  // namespace quelda::testing
