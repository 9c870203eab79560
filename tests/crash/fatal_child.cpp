// Dies of a fatal error in the way its first argument names; the panic hook tests run it as a child
// process with crash reporting pointed at a folder of their own.
//
// It prints "location {file}:{line}" for fatal errors it raises itself, and after a fatal error on a
// thread of its own it prints what it saw of that thread's end and exits with 0.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

#include "crash/panic_hook.hpp"
#include "fw/fatal.hpp"
#include "fw/pool.hpp"

namespace {

constexpr auto kBound = std::chrono::seconds(20);

void say(const std::string& line) {
    std::puts(line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void fatal_here(std::source_location location = std::source_location::current()) {
    say("location " + std::string(location.file_name()) + ":" + std::to_string(location.line()));
    fw::fatal("the message the report must not hold", location);
}

// Fulfils the promise when the thread's stack is unwound past it.
struct UnwindSignal {
    std::promise<void>& unwound;
    ~UnwindSignal() { unwound.set_value(); }
};

[[gnu::noinline]] void throw_error() { throw std::runtime_error("escaped a noexcept function"); }
void throw_through_noexcept() noexcept { throw_error(); }

// True once the thread sits in the system call that stops it for good; false when that does not
// happen within the bound (for instance because the process is being aborted).
bool wait_until_parked(pid_t tid) {
    auto deadline = std::chrono::steady_clock::now() + kBound;
    auto parked = std::to_string(SYS_pause) + " ";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream syscall_file("/proc/self/task/" + std::to_string(tid) + "/syscall");
        std::string current;
        std::getline(syscall_file, current);
        if (current.starts_with(parked)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int wait_and_report(std::future<void>& hook_done, std::future<void>* unwound) {
    if (hook_done.wait_for(kBound) != std::future_status::ready) return 3;
    say("hook done");
    if (unwound != nullptr) {
        if (unwound->wait_for(kBound) != std::future_status::ready) return 4;
        say("thread unwound");
    }
    say("process still running");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    fw::mark_main_thread();
    fw::install_terminate_handler();
    quelda::crash::install_panic_hook("1.0.3");

    std::promise<void> hook_done_promise;
    auto hook_done = hook_done_promise.get_future();
    fw::set_panic_hook([previous = fw::take_panic_hook(), &hook_done_promise](const fw::PanicInfo& info) {
        previous(info);
        hook_done_promise.set_value();
    });
    std::promise<void> unwound_promise;
    auto unwound = unwound_promise.get_future();

    if (mode == "main") fatal_here();
    if (mode == "uncaught-main") throw std::runtime_error("nobody catches this");
    if (mode == "named") {
        fw::spawn_thread(argc > 2 ? argv[2] : "named", [&] {
            UnwindSignal signal{unwound_promise};
            fatal_here();
        });
        return wait_and_report(hook_done, &unwound);
    }
    if (mode == "unnamed") {
        std::thread thread([&] {
            UnwindSignal signal{unwound_promise};
            fatal_here();
        });
        thread.join();
        say("joined");
        return wait_and_report(hook_done, &unwound);
    }
    if (mode == "uncaught-thread") {
        fw::spawn_thread("pump", [&] {
            UnwindSignal signal{unwound_promise};
            throw std::runtime_error("pump broke");
        });
        return wait_and_report(hook_done, &unwound);
    }
    if (mode == "terminate-thread") {
        std::promise<pid_t> tid;
        auto thread_tid = tid.get_future();
        std::thread([&tid] {
            tid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
            throw_through_noexcept();
        }).detach();
        if (!wait_until_parked(thread_tid.get())) return 5;
        say("thread parked");
        return wait_and_report(hook_done, nullptr);
    }
    return 2;
}
