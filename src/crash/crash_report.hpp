#pragma once
// The crash report record, its file envelope and the writer that stores one report per event in the
// crash-reports folder, only while crash reporting is enabled there.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quelda::crash {

// This build's platform as the reports name it.
#if defined(_WIN32)
inline constexpr std::string_view kReportOs = "windows";
#elif defined(__linux__)
inline constexpr std::string_view kReportOs = "linux";
#else
#error "crash reports do not know this operating system"
#endif
#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kReportArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kReportArch = "aarch64";
#else
#error "crash reports do not know this processor"
#endif

inline constexpr std::string_view kReportSchema = "quelda-crash-report/1";
inline constexpr std::string_view kReportSource = "host";
inline constexpr std::size_t kAppVersionChars = 32;
// Older reports kept beside the one being written.
inline constexpr std::size_t kKeptOlderReports = 24;

struct CrashFrame {
    std::string file;
    std::uint32_t line = 0;
    std::string function;
};

struct CrashReport {
    std::string schema;
    std::string source;
    std::string app_version;
    std::string os;
    std::string arch;
    std::uint64_t created_at = 0;
    std::string error_type;
    std::vector<CrashFrame> frames;
    nlohmann::json context = nlohmann::json::object();
};

struct CrashReportEnvelope {
    std::uint32_t attempts = 0;
    CrashReport report;
};

// nlohmann's json keeps object keys in a std::map, so they serialise in ascending byte order.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(CrashFrame, file, line, function)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(CrashReport, schema, source, app_version, os, arch, created_at,
                                   error_type, frames, context)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(CrashReportEnvelope, attempts, report)

// The first n characters (Unicode scalar values, not bytes) of the text.
std::string truncate_chars(std::string_view text, std::size_t n);

// Whole seconds since 1970-01-01 UTC; a time before 1970 gives 0.
std::uint64_t unix_secs(std::chrono::system_clock::time_point time);
std::uint64_t unix_now_secs();
// created_at: the seconds less those of the current minute.
std::uint64_t whole_minute(std::uint64_t secs);

// A JSON string holding a copy of the text; the string values of a report's context.
nlohmann::json json_string_value(std::string_view text);

// The common part of both kinds of report: everything but frames and context.
CrashReport report_header(std::string_view app_version, std::uint64_t created_at,
                          std::string_view error_type);

// Compact JSON, keys sorted, no final line end; fails on text that is not valid UTF-8.
std::expected<std::string, std::string> serialize_envelope(const CrashReportEnvelope& envelope);

// "{secs, at least 10 digits}-host-{the first 8 hex digits of the UUID}.json"
std::string crash_report_file_name(std::uint64_t secs, std::string_view uuid);

// QUELDA_DATA_DIR/crash-reports when that is set to non-empty UTF-8, else the data folder's.
std::filesystem::path crash_reports_dir();

// The full paths of the listing's entries whose extension is exactly "json".
std::vector<std::filesystem::path> list_crash_report_files(std::filesystem::directory_iterator listing);

// Writes the report when crash reporting is enabled, keeping at most 24 older reports. Never
// fails visibly.
void write_crash_report(const CrashReport& report);

}  // namespace quelda::crash
