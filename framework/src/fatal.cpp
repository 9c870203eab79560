#include "fw/fatal.hpp"

#include <cxxabi.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace fw {
namespace {

std::mutex hook_mutex;
PanicHook current_hook;  // empty means the default
thread_local std::optional<std::string> own_thread_name;
// Static initialisation runs on the main thread.
std::thread::id main_thread_id = std::this_thread::get_id();
thread_local bool panicking = false;

PanicHook installed_hook() {
    std::lock_guard lock(hook_mutex);
    return current_hook ? current_hook : PanicHook(default_panic_hook);
}

// A fatal error raised while the hook itself runs (or while this thread unwinds from one) must not
// run the hook a second time.
void run_hook_once(const PanicInfo& info) {
    if (std::exchange(panicking, true)) return;
    installed_hook()(info);
    std::fflush(stdout);
    std::fflush(stderr);
}

std::string describe_current_exception() {
    auto current = std::current_exception();
    if (!current) return "terminate called without an active exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// The runtime calls the terminate handler inside a catch-everything block, so unwinding from there
// would only abort the whole process; the thread stays where it is and does no further work.
[[noreturn]] void stop_thread_here() {
    for (;;) pause();
}

[[noreturn]] void on_terminate() {
    run_hook_once(PanicInfo{describe_current_exception(), std::source_location::current()});
    if (is_main_thread()) _exit(101);
    stop_thread_here();
}

}  // namespace

void default_panic_hook(const PanicInfo& info) {
    auto name = thread_name().value_or("<unnamed>");
    auto text = fmt::format("thread '{}' panicked at {}:{}:{}:\n{}\n", name, info.location.file_name(),
                            info.location.line(), info.location.column(), info.message);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

PanicHook take_panic_hook() {
    std::lock_guard lock(hook_mutex);
    PanicHook taken = current_hook ? std::move(current_hook) : PanicHook(default_panic_hook);
    current_hook = nullptr;
    return taken;
}

void set_panic_hook(PanicHook hook) {
    std::lock_guard lock(hook_mutex);
    current_hook = std::move(hook);
}

[[noreturn]] void fatal(std::string message, std::source_location location) {
    run_hook_once(PanicInfo{message, location});
    if (is_main_thread()) _exit(101);
    pthread_exit(nullptr);
}

void install_terminate_handler() { std::set_terminate(on_terminate); }

void run_thread_body(const std::function<void()>& body) {
    try {
        body();
    } catch (const abi::__forced_unwind&) {
        // The thread is ending through fatal(); let it finish unwinding.
        throw;
    } catch (...) {
        fatal(describe_current_exception());
    }
}

void set_thread_name(std::string name) {
    // The system name is limited to 15 bytes; the tracked name keeps the whole text.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    own_thread_name = std::move(name);
}

std::optional<std::string> thread_name() {
    if (own_thread_name) return own_thread_name;
    if (is_main_thread()) return std::string("main");
    return std::nullopt;
}

bool is_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

}  // namespace fw
