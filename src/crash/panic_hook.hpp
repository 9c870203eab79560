#pragma once
// The crash panic hook: every fatal error, on any thread, leaves a crash report saying where it
// happened and on which thread (never what its message said) before the previous hook runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "crash/crash_report.hpp"
#include "fw/fatal.hpp"

namespace quelda::crash {

// The app version cell: written once by start-up, read by the hook; "unknown" until written.
void set_app_version(std::string version);
std::string app_version();

// Everything above the project's own source tree dropped from a source path.
std::string clean_frame_path(std::string_view file);

// The thread rule of the reports: the thread's own name, else "main" on the main thread, else
// "unnamed"; at most 64 characters.
std::string report_thread_name();

CrashReport panic_report(std::string_view file, std::uint32_t line, std::string_view thread,
                         std::string_view app_version, std::uint64_t created_at);

// Writes the panic's report, then hands the panic on to the previous hook.
void crash_panic_hook(const fw::PanicInfo& info, const fw::PanicHook& previous);

// Stores the app version and installs crash_panic_hook in front of the hook now in force.
void install_panic_hook(std::string app_version);

}  // namespace quelda::crash
