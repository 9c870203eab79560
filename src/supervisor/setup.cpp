/*
 * Starts and supervises the backend at set-up. on_setup first clears a backend named by an earlier
 * run's PID file, unless it is not this program's backend or belongs to another live shell. It
 * then locates and spawns the backend, writes its PID and stores it in SidecarChild, and starts
 * threads that pump its output, wait for readiness and watch for its exit. Dev mode skips all of
 * this and only waits for a backend started by hand.
 */
#include "supervisor/setup.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <utf8.h>

#include "fw/platform.hpp"
#include "host_log.hpp"
#include "platform/child_process.hpp"
#include "platform/file_io.hpp"
#include "state.hpp"
#include "supervisor/backend_contract.hpp"
#include "supervisor/death_watcher.hpp"
#include "supervisor/output_pumps.hpp"
#include "supervisor/readiness.hpp"
#include "window/navigate.hpp"
#include "window/self_heal.hpp"

namespace quelda {
namespace {

namespace fs = std::filesystem;

// Pause after a forced kill, so the backend that on_setup spawns right afterwards does not start
// while the old one is still ending.
constexpr std::chrono::milliseconds after_stale_kill{200};

std::string error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

std::string lowercase(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The image name is the process's own, so a foreign process that took over the PID is left alone.
bool is_own_backend(std::uint32_t pid) {
    // A PID whose image name cannot be read counts as not ours and is spared.
    auto name = platform::process_image_name(pid);
    return name && lowercase(*name).contains(backend_contract::program_stem);
}

// A second launch that could not hand over runs on its own and finds the running instance's PID
// file: that backend, still the child of another live shell of this program, is not stale.
std::optional<std::uint32_t> running_shell_of(std::uint32_t pid) {
    auto parent = platform::parent_of(pid);
    const auto self = static_cast<std::uint32_t>(::getpid());
    // A parent PID of 1 or below, or this shell itself, does not count as another running shell.
    if (!parent || *parent <= 1 || *parent == self) return std::nullopt;
    auto parent_name = platform::process_image_name(*parent);
    auto own_name = platform::process_image_name(self);
    // The other shell must run under the very same image name as this one.
    if (!parent_name || !own_name || *parent_name != *own_name) return std::nullopt;
    return parent;
}

void stop_stale_process(std::uint32_t pid) {
    if (!is_own_backend(pid)) {
        notice(fmt::format("Stale PID {} is not a quelda backend — not killing", pid));
        return;
    }
    if (auto shell = running_shell_of(pid)) {
        notice(fmt::format("PID {} is the backend of the running quelda PID {} — not killing", pid, *shell));
        return;
    }
    notice(fmt::format("Killing stale backend PID {}", pid));
    platform::force_kill(pid);
    std::this_thread::sleep_for(after_stale_kill);
}

std::string escaped_char(unsigned char c) {
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '\0': return "\\0";
        default:
            if (c < 0x20 || c == 0x7f) return fmt::format("\\u{{{:x}}}", c);
            return std::string(1, static_cast<char>(c));
    }
}

std::vector<std::string> folder_entry_names(fs::directory_iterator listing) {
    std::vector<std::string> names;
    std::error_code error;
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        // An error while stepping ends the listing, and the names gathered so far are still
        // logged.
        if (error) break;
        // Invalid UTF-8 in a name is replaced, so the log line stays valid text.
        names.push_back(utf8::replace_invalid(listing->path().filename().string()));
    }
    return names;
}

// Tells the developer or the user what is there instead of the backend program.
void log_missing_program(const fs::path& path) {
    host_log(fmt::format("ERROR: backend binary not found at {}", path.string()));
    auto folder = path.parent_path();
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) {
        host_log(fmt::format("Cannot read {}: {}", folder.string(), error_text(error)));
        return;
    }
    host_log(fmt::format("Contents of {}: {}", folder.string(), quoted_name_list(folder_entry_names(std::move(listing)))));
}

// The never-ready path takes minutes by design; only the test build lets an end-to-end test
// shorten it.
std::uint32_t readiness_attempts() {
#ifdef QUELDA_TEST_BUILD
    // Parsed as decimal; text with no leading number gives 0.
    if (const char* text = std::getenv("QUELDA_TEST_READINESS_ATTEMPTS")) return std::strtoul(text, nullptr, 10);
#endif
    return ready_attempts;
}

void start_pumps(platform::ChildProcess& child) {
    // std::function needs a copyable body; the shared owner hands the descriptor to the thread.
    auto out = std::make_shared<platform::UniqueFd>(child.take_stdout());
    fw::spawn_thread("backend-stdout", [out] { pump_backend_stdout(std::move(*out)); });
    auto err = std::make_shared<platform::UniqueFd>(child.take_stderr());
    fw::spawn_thread("backend-stderr", [err] { pump_backend_stderr(std::move(*err)); });
}

void write_pid_file(std::uint32_t pid) {
    auto path = backend_pid_path();
    (void)platform::create_private_folders(path.parent_path());
    (void)platform::write_whole_file(path, std::to_string(pid));
    notice(fmt::format("Wrote PID {} to {}", pid, path.string()));
}

void store_child(fw::App& app, std::unique_ptr<platform::ChildProcess> child) {
    auto& sidecar = app.state().require_state<SidecarChild>();
    // This is the same mutex that kill_backend holds, so a kill waits until the store is done.
    std::lock_guard lock(sidecar.mutex);
    sidecar.child = std::move(child);
}

void watch_started_backend(const fw::AppHandle& app, const SetupParams& params,
                           std::unique_ptr<platform::ChildProcess> child) {
    start_pumps(*child);
    // The PID is read before the child is moved into SidecarChild, after which this pointer is
    // empty.
    auto pid = child->pid();
    write_pid_file(pid);
    auto spawned_at = std::chrono::steady_clock::now();
    host_log(fmt::format("Backend spawned (pid {}), waiting for readiness on port {}", pid, params.backend_port));
    // Stored before the threads start: still_supervised checks against SidecarChild, so a
    // readiness thread started earlier would find no supervised backend and end at once.
    store_child(*app, std::move(child));
    fw::spawn_thread("backend-readiness", [app, port = params.backend_port, attempts = readiness_attempts(), pid] {
        wait_backend_ready(app, port, attempts, [&app, pid] { return still_supervised(*app, pid); });
    });
    fw::spawn_thread("backend-watcher", [app, version = params.app_version, spawned_at] {
        watch_backend_exit(app, version, spawned_at);
    });
}

void start_backend(const fw::AppHandle& app, const SetupParams& params) {
    auto path = locate_backend_binary(*app);
    host_log(fmt::format("Spawning backend: {}", path.string()));
    std::error_code error;
    // A missing program is only logged; the spawn is still tried, and its failure is reported
    // below.
    if (!fs::exists(path, error)) log_missing_program(path);

    auto child = platform::ChildProcess::spawn({
        .program = path,
        .arguments = backend_contract::arguments(params.backend_port),
        .environment = backend_contract::environment(params.api_token,
                                                     frontend_origin(params.frontend_port).value_or("")),
    });
    // A failed spawn writes no PID file and starts no threads; backend-failed tells the front end.
    if (!child) {
        host_log(fmt::format("Failed to spawn backend {}: {}", path.string(), child.error()));
        report_backend_failed(*app);
        return;
    }
    watch_started_backend(app, params, std::move(*child));
}

}  // namespace

std::optional<std::string> frontend_origin(std::optional<std::uint16_t> frontend_port) {
    if (!frontend_port) return std::nullopt;
    return fmt::format("http://localhost:{}", *frontend_port);
}

std::optional<std::uint32_t> parse_pid(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return std::nullopt;
    // Trims the surrounding white space, so " +42\n" becomes "+42", and then "42" once the plus
    // sign is dropped.
    text = text.substr(first, text.find_last_not_of(space) - first + 1);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects an empty rest, a minus sign or other non-digit, trailing text such as "42x", and
    // values above the 32-bit range, which from_chars reports as out of range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void clear_stale_backend() {
    auto path = backend_pid_path();
    auto text = platform::read_whole_file(path);
    // An unreadable file, or one that is not valid UTF-8, is left in place.
    if (!text || !utf8::is_valid(text->begin(), text->end())) return;
    if (auto pid = parse_pid(*text)) stop_stale_process(*pid);
    std::error_code ignored;
    // A file whose text is not a number is deleted too, and so is one whose process was spared.
    fs::remove(path, ignored);
}

std::vector<fs::path> backend_candidates(const fs::path& resource_dir, const std::optional<std::string>& appdir,
                                         const fs::path& executable) {
    const auto program = backend_contract::program_name();
    std::vector<fs::path> candidates;
    // The order of the pushes is the order of preference: a resource dir "/r" puts
    // "/r/backend/<program>" first.
    if (!resource_dir.empty()) candidates.push_back(resource_dir / "backend" / program);
    if (appdir) candidates.push_back(fs::path(*appdir) / "usr/lib/Quelda/backend" / program);
    // Relative to the executable's folder: "/x/bin/shell" gives
    // "/x/bin/../lib/Quelda/backend/<program>".
    if (!executable.empty()) candidates.push_back(executable.parent_path() / "../lib/Quelda/backend" / program);
    return candidates;
}

fs::path locate_backend_binary(const fw::App& app) {
    auto candidates = backend_candidates(app.resource_dir(), text_env("APPDIR"), fw::executable_path());
    if (candidates.empty()) return backend_contract::program_name();
    auto found = std::ranges::find_if(candidates, [](const fs::path& candidate) {
        std::error_code error;
        return fs::exists(candidate, error);
    });
    // When none is present, the first candidate is returned, so the missing-program log and the
    // spawn error name the preferred place.
    return found != candidates.end() ? *found : candidates.front();
}

std::string quoted_name_list(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    for (const auto& name : names) {
        std::string text = "\"";
        // Escaped byte by byte: a name x<TAB>y is logged as "x\ty".
        for (unsigned char c : name) text += escaped_char(c);
        quoted.push_back(text + "\"");
    }
    return fmt::format("[{}]", fmt::join(quoted, ", "));
}

void on_setup(const fw::AppHandle& app, SetupParams params) {
    // Dev mode starts nothing else: no stale-backend clearing, no spawn, no navigation and no
    // self-heal, only a readiness wait on the given port.
    if (params.dev_mode) {
        notice(fmt::format("Dev mode — expecting backend on port {}", params.backend_port));
        fw::spawn_thread("backend-readiness", [app, port = params.backend_port] { wait_backend_ready_dev(app, port); });
        return;
    }
    clear_stale_backend();
    start_backend(app, params);
    if (params.frontend_port) navigate_main_window(app, params.frontend_port);
    start_self_heal(app, frontend_origin(params.frontend_port));
}

}  // namespace quelda
