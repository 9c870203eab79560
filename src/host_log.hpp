#pragma once
// The shell's own notices on standard error and its plain-text log files in the data folder.
// None of these routines ever fails visibly: every error on the way is swallowed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelda {

// The variable's value when it is set and valid UTF-8 text; read afresh on every call.
std::optional<std::string> text_env(const char* name);

// HOME, else USERPROFILE (each only when set and valid UTF-8), else "."; read afresh on every call.
std::filesystem::path home_dir();
// The home folder's ".quelda".
std::filesystem::path data_dir();
// The data folder's "logs".
std::filesystem::path logs_dir();
// The data folder's "backend.pid".
std::filesystem::path backend_pid_path();

// "{prefix}{text}\n" on standard error in one piece, so that lines of different threads never mix.
void print_line(std::string_view prefix, std::string_view text);
// "[host] {message}\n" on standard error only.
void notice(std::string_view message);
// The notice, and the message as one line of "host.log".
void host_log(std::string_view message);
// Appends the line and a line feed to the named file in the logs folder; a file already larger
// than 2 MiB is first moved to its name with ".1" appended.
void append_log_line(std::string_view file_name, std::string_view line);

}  // namespace quelda
