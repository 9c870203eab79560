#include "fw/fatal.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace fw {
namespace {

std::mutex hook_mutex;
PanicHook current_hook;  // empty means the default
thread_local std::optional<std::string> own_thread_name;
// Static initialisation runs on the main thread.
std::thread::id main_thread_id = std::this_thread::get_id();
thread_local bool in_panic = false;

}  // namespace

void default_panic_hook(const PanicInfo& info) {
    auto name = thread_name().value_or(is_main_thread() ? "main" : "<unnamed>");
    auto text = fmt::format("\nthread '{}' panicked at {}:{}:{}:\n{}\n", name, info.location.file_name(),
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
    if (!in_panic) {
        in_panic = true;
        PanicHook hook;
        {
            std::lock_guard lock(hook_mutex);
            hook = current_hook;
        }
        PanicInfo info{message, location};
        if (hook) {
            hook(info);
        } else {
            default_panic_hook(info);
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (is_main_thread()) {
        _exit(101);
    }
    pthread_exit(nullptr);
}

void install_terminate_handler() {
    std::set_terminate([] {
        std::string message = "terminate called without an active exception";
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
                message = "unknown exception";
            }
        }
        fatal(std::move(message));
    });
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
