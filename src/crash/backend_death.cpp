/*
 * Builds and writes the report for a backend that ended on its own. backend_death_report starts
 * from the shared header with error type "sidecar_died" and adds the exit code, the signal (JSON
 * null when absent) and the uptime. report_backend_death stamps it with the current time rounded
 * down to the minute and passes it to write_crash_report.
 */
#include "crash/backend_death.hpp"

namespace quelda::crash {

CrashReport backend_death_report(std::string_view app_version, std::int32_t exit_code, std::optional<int> signal,
                                 std::uint64_t uptime_secs, std::uint64_t created_at) {
    auto report = report_header(app_version, created_at, "sidecar_died");
    report.context = {
        {"exit_code", exit_code},
        {"signal", signal ? nlohmann::json(*signal) : nlohmann::json(nullptr)},
        {"uptime_secs", uptime_secs},
    };
    return report;
}

void report_backend_death(std::string_view app_version, std::int32_t exit_code, std::optional<int> signal,
                          std::uint64_t uptime_secs) {
    write_crash_report(
        backend_death_report(app_version, exit_code, signal, uptime_secs, whole_minute(unix_now_secs())));
}

}  // namespace quelda::crash
