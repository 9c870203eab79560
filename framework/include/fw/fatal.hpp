#pragma once
// The one fatal-error routine ("panic") of the program.
//
// fatal() runs the installed panic hook (which by default prints the message to standard error),
// then ends the process with exit code 101 on the main thread, or only the calling thread on any
// other thread. Uncaught exceptions and std::terminate take the same path.
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace fw {

struct PanicInfo {
    std::string_view message;
    std::source_location location;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Returns the hook now installed (the default printer when none was set) and leaves the default in
// its place; the caller installs its own hook and calls the returned one after its own work.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// The default handling: "thread '{name}' panicked at {file}:{line}:{column}:\n{message}\n" on
// standard error, where an unnamed thread other than the main thread is "<unnamed>".
void default_panic_hook(const PanicInfo& info);

// On a thread other than the main thread the stack is unwound (destructors run, locks held through
// RAII are released) and the thread ends; a thread that meets a noexcept boundary on the way stops
// for good at that boundary instead.
[[noreturn]] void fatal(std::string message,
                        std::source_location location = std::source_location::current());

// Routes std::terminate (and so every exception nothing catches) through the panic hook; then the
// process ends with 101 on the main thread, and on any other thread only that thread stops.
void install_terminate_handler();

// Runs a thread's whole body; an exception escaping it is that thread's fatal error.
void run_thread_body(const std::function<void()>& body);

// Thread names. Linux threads inherit the process name, so the names this program gives its own
// threads are tracked here; a thread that was never named has none.
void set_thread_name(std::string name);
// The thread's own name; "main" for the main thread when it was not given one.
std::optional<std::string> thread_name();
bool is_main_thread();
// Marks the calling thread as the main thread; called once at the start of main().
void mark_main_thread();

}  // namespace fw
