#pragma once
// The crash report of a backend that ended on its own.
#include <cstdint>
#include <optional>
#include <string_view>

#include "crash/crash_report.hpp"

namespace quelda::crash {

// exit_code is the exit status read as a signed 32-bit number; signal is the number of the signal
// that ended the backend, null in the report when there was none.
CrashReport backend_death_report(std::string_view app_version, std::int32_t exit_code, std::optional<int> signal,
                                 std::uint64_t uptime_secs, std::uint64_t created_at);

// Builds the report for now and hands it to write_crash_report.
void report_backend_death(std::string_view app_version, std::int32_t exit_code, std::optional<int> signal,
                          std::uint64_t uptime_secs);

}  // namespace quelda::crash
