/*
 * Installs a panic hook that writes a crash report for each panic and then hands the panic to the
 * hook that was in force before it. The report names the panic's source location, trimmed to the
 * project's own tree, and the reporting thread. The app version sits in a mutex-guarded cell that
 * install_panic_hook fills once and each panic reads; it reads "unknown" until filled. A
 * std::exception thrown while the report is built is caught, so the previous hook still runs.
 */
#include "crash/panic_hook.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quelda::crash {
namespace {

constexpr std::size_t kThreadNameChars = 64;
constexpr std::size_t kFrameFileChars = 256;

std::mutex version_mutex;
std::optional<std::string> version_cell;

// Splits on '/' and drops empty and "." parts, keeping ".." as it is; "/a/./b//c.cpp" gives a, b,
// c.cpp.
std::vector<std::string_view> path_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return parts;
}

// Where the project's own tree starts: the last "src" or "src-shell" part, else the last two parts.
std::size_t first_kept_part(const std::vector<std::string_view>& parts) {
    // Searches from the end, so the last match wins: "home/x/src/app/src/main.cpp" keeps
    // "src/main.cpp".
    for (auto i = parts.size(); i-- > 0;) {
        if (parts[i] == "src" || parts[i] == "src-shell") return i;
    }
    // Without a match the last two parts stay ("a/b/c.cpp" keeps "b/c.cpp"); two parts or fewer
    // are kept whole.
    return parts.size() > 2 ? parts.size() - 2 : 0;
}

}  // namespace

void set_app_version(std::string version) {
    std::lock_guard lock(version_mutex);
    // Only the first call takes effect; a later version is ignored.
    if (!version_cell) version_cell = std::move(version);
}

std::string app_version() {
    std::lock_guard lock(version_mutex);
    return version_cell.value_or("unknown");
}

std::string clean_frame_path(std::string_view file) {
    std::string path(file);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string_view rest(path);
    // Backslashes are already slashes here, so "C:\q\src\x.cpp" loses "C:" and ends as
    // "src/x.cpp".
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    auto parts = path_parts(rest);
    // An empty path, or one made only of slashes and ".", has no parts to keep.
    if (parts.empty()) return "<unknown>";
    std::string kept;
    for (auto i = first_kept_part(parts); i < parts.size(); ++i) {
        if (!kept.empty()) kept += '/';
        kept += parts[i];
    }
    return truncate_chars(kept, kFrameFileChars);
}

std::string report_thread_name() {
    return truncate_chars(fw::thread_name().value_or("unnamed"), kThreadNameChars);
}

CrashReport panic_report(std::string_view file, std::uint32_t line, std::string_view thread,
                         std::string_view app_version, std::uint64_t created_at) {
    auto report = report_header(app_version, created_at, "panic");
    report.frames.push_back(CrashFrame{.file = clean_frame_path(file), .line = line, .function = "panic"});
    report.context = {{"thread", json_string_value(thread)}};
    return report;
}

void crash_panic_hook(const fw::PanicInfo& info, const fw::PanicHook& previous) {
    try {
        write_crash_report(panic_report(info.location.file_name(), info.location.line(),
                                        report_thread_name(), app_version(),
                                        whole_minute(unix_now_secs())));
    } catch (const std::exception&) {
        // Building the report failed; the panic itself still has to be handled.
    }
    // Runs whether or not the report was written.
    previous(info);
}

void install_panic_hook(std::string app_version) {
    set_app_version(std::move(app_version));
    // The hook in force is taken out and captured by the new hook, so the chain of hooks is kept.
    fw::set_panic_hook([previous = fw::take_panic_hook()](const fw::PanicInfo& info) {
        crash_panic_hook(info, previous);
    });
}

}  // namespace quelda::crash
