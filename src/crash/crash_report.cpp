/*
 * Writes crash reports as JSON files and supplies the helpers for building them.
 * write_crash_report wraps write_report_file, which stops quietly at each failed step. It writes
 * only when the switch variable allows it and a ".enabled" marker exists. It prunes the oldest
 * ".json" reports, serializes the report in an envelope, writes a temporary file, and renames it
 * into place. File names start with zero-padded seconds, so sorting names sorts by age.
 */
#include "crash/crash_report.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "host_log.hpp"
#include "platform/file_io.hpp"
#include "platform/uuid.hpp"

namespace quelda::crash {
namespace fs = std::filesystem;
namespace {

// UTF-8 continuation bytes have the top bits 10; masking with 0xC0 and comparing with 0x80 picks
// them out.
bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool reporting_switched_off() {
    const char* value = std::getenv("QUELDA_CRASH_REPORTING_SURFACE");
    // Only the exact value "0" switches reporting off; unset or any other value leaves it on.
    return value != nullptr && std::string_view(value) == "0";
}

bool reporting_enabled_in(const fs::path& dir) {
    std::error_code error;
    // The marker must be a regular file; an error while checking counts as not enabled.
    return fs::is_regular_file(dir / ".enabled", error);
}

std::optional<std::vector<fs::path>> existing_reports(const fs::path& dir) {
    std::error_code error;
    fs::directory_iterator listing(dir, error);
    // An unreadable or missing folder means no report is written.
    if (error) return std::nullopt;
    return list_crash_report_files(std::move(listing));
}

// Like removing a file: a folder that happens to end in ".json" stays.
void delete_file(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a symlink is removed as a link while a real
    // directory is kept.
    if (fs::is_directory(fs::symlink_status(path, error))) return;
    fs::remove(path, error);
}

void prune_oldest(std::vector<fs::path> reports, std::size_t keep) {
    // The zero-padded seconds at the start of each name put the oldest first.
    std::sort(reports.begin(), reports.end());
    // Written as i + keep < size so that fewer than keep reports cannot wrap an unsigned
    // subtraction. With 7 reports and keep 5, the loop deletes indexes 0 and 1.
    for (std::size_t i = 0; i + keep < reports.size(); ++i) delete_file(reports[i]);
}


void write_report_file(const CrashReport& report) {
    if (reporting_switched_off()) return;
    auto dir = crash_reports_dir();
    if (!reporting_enabled_in(dir)) return;
    auto reports = existing_reports(dir);
    if (!reports) return;
    prune_oldest(std::move(*reports), kKeptOlderReports);
    auto text = serialize_envelope(CrashReportEnvelope{.attempts = 0, .report = report});
    if (!text) return;
    auto uuid = platform::random_uuid_v4();
    if (!uuid) return;
    auto final_path = dir / crash_report_file_name(unix_now_secs(), *uuid);
    // The temporary name ends in ".tmp", so listing skips a half-written file, and a failed rename
    // leaves only that skipped file.
    auto temporary_path = fs::path(final_path).concat(".tmp");
    // A report may quote what the program was working on: it is the user's alone.
    if (!platform::write_whole_file(temporary_path, *text, 0600)) return;
    std::error_code error;
    fs::rename(temporary_path, final_path, error);
}

}  // namespace

// Counts lead bytes only, so a multi-byte character is never split. For "héllo" with n = 2, the
// cut falls at the byte before "l", giving "hé"; n = 0 gives "".
std::string truncate_chars(std::string_view text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_utf8_continuation(text[i])) continue;
        if (chars == n) return std::string(text.substr(0, i));
        ++chars;
    }
    return std::string(text);
}

std::uint64_t unix_secs(std::chrono::system_clock::time_point time) {
    auto secs = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    // floor rounds toward the past, and a time before the epoch clamps to 0.
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t unix_now_secs() { return unix_secs(std::chrono::system_clock::now()); }

// Integer division drops the seconds: 125 becomes 120.
std::uint64_t whole_minute(std::uint64_t secs) { return secs / 60 * 60; }

nlohmann::json json_string_value(std::string_view text) { return nlohmann::json(std::string(text)); }

CrashReport report_header(std::string_view app_version, std::uint64_t created_at,
                          std::string_view error_type) {
    // Only the app version is cut, to kAppVersionChars characters; the other fields come from
    // constants.
    return CrashReport{
        .schema = std::string(kReportSchema),
        .source = std::string(kReportSource),
        .app_version = truncate_chars(app_version, kAppVersionChars),
        .os = std::string(kReportOs),
        .arch = std::string(kReportArch),
        .created_at = created_at,
        .error_type = std::string(error_type),
    };
}

std::expected<std::string, std::string> serialize_envelope(const CrashReportEnvelope& envelope) {
    try {
        // dump throws on text it cannot encode, such as invalid UTF-8; the message is returned
        // instead.
        return nlohmann::json(envelope).dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(e.what());
    }
}

std::string crash_report_file_name(std::uint64_t secs, std::string_view uuid) {
    // Ten-digit padding makes name order match time order: 42 seconds gives "0000000042-host-"
    // followed by the UUID's first 8 characters.
    return fmt::format("{:010}-host-{}.json", secs, uuid.substr(0, 8));
}

fs::path crash_reports_dir() {
    auto data_dir = text_env("QUELDA_DATA_DIR");
    // A non-empty QUELDA_DATA_DIR overrides the default; an empty one falls back.
    if (data_dir && !data_dir->empty()) return fs::path(*data_dir) / "crash-reports";
    return quelda::data_dir() / "crash-reports";
}

std::vector<fs::path> list_crash_report_files(fs::directory_iterator listing) {
    std::vector<fs::path> reports;
    std::error_code error;
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        // Stops at the first iteration error and returns what was found so far.
        if (error) break;
        if (listing->path().extension() == ".json") reports.push_back(listing->path());
    }
    return reports;
}

void write_crash_report(const CrashReport& report) {
    // Only std::exception is caught; any other thrown type still propagates.
    try {
        write_report_file(report);
    } catch (const std::exception&) {
        // A crash report is best effort: the caller is a panicking thread or the death watcher.
    }
}

}  // namespace quelda::crash
