#pragma once
// The set-up hook: the one place where the backend is started.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fw/app.hpp"

namespace quelda {

struct SetupParams {
    std::string api_token;
    std::string app_version;
    std::optional<std::uint16_t> frontend_port;
    std::uint16_t backend_port;
    bool dev_mode;
};

// Runs once on the main thread after the main window exists: clears a stale backend, starts the
// backend with its threads, points the main window at the loopback server and starts the
// white-window self-heal. Every failure is logged (and, where the front end must know,
// reported as backend-failed); the hook itself always succeeds.
void on_setup(const fw::AppHandle& app, SetupParams params);

// "http://localhost:{port}", the page the main window shows; nothing without a frontend port.
std::optional<std::string> frontend_origin(std::optional<std::uint16_t> frontend_port);

// Kills a backend left over from an earlier run, if the PID file names one, and deletes the file.
void clear_stale_backend();
// The PID file's number: white space around it and a leading plus sign are allowed.
std::optional<std::uint32_t> parse_pid(std::string_view text);

// Where the backend program may be, in order of preference; a base that is empty (unknown) gives
// no candidate.
std::vector<std::filesystem::path> backend_candidates(const std::filesystem::path& resource_dir,
                                                      const std::optional<std::string>& appdir,
                                                      const std::filesystem::path& executable);
// The first candidate that exists; else the first candidate; else the bare program name.
std::filesystem::path locate_backend_binary(const fw::App& app);

// A list of names as it appears in the log: ["a", "b \"c\""].
std::string quoted_name_list(const std::vector<std::string>& names);

}  // namespace quelda
