#pragma once
// The two threads that copy the backend's output, line by line, to the shell's standard error and
// to a log file each. They only copy; nothing in the shell interprets the backend's output.
#include "platform/unique_fd.hpp"

namespace quelda {

// "[backend] " on standard error, "sidecar-stdout.log".
void pump_backend_stdout(platform::UniqueFd stream);
// "[backend:err] " on standard error, "sidecar-stderr.log".
void pump_backend_stderr(platform::UniqueFd stream);

}  // namespace quelda
