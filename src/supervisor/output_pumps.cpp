#include "supervisor/output_pumps.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include <utf8.h>

#include "host_log.hpp"

namespace quelda {
namespace {

constexpr std::size_t read_buffer_bytes = 8192;

struct PumpSettings {
    std::string_view prefix;
    std::string_view log_file;
};

// False when the line is not UTF-8, which ends the pump for good.
bool copy_line(std::string_view line, const PumpSettings& settings) {
    if (!utf8::is_valid(line.begin(), line.end())) return false;
    print_line(settings.prefix, line);
    append_log_line(settings.log_file, line);
    return true;
}

// Copies every complete line at the front of pending and drops it; false when the pump must stop.
bool copy_complete_lines(std::string& pending, std::size_t scan_from, const PumpSettings& settings) {
    std::size_t start = 0;
    for (auto end = pending.find('\n', scan_from); end != std::string::npos; end = pending.find('\n', start)) {
        std::string_view line(pending.data() + start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!copy_line(line, settings)) return false;
        start = end + 1;
    }
    pending.erase(0, start);
    return true;
}

// After a line that is not UTF-8 nothing more is copied, but the stream is still read to its end:
// a closed pipe would kill the backend at its next write (SIGPIPE), and a full one would block it.
void drain(const platform::UniqueFd& stream) {
    char buffer[read_buffer_bytes];
    for (;;) {
        ssize_t got = ::read(stream.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
    }
}

// Runs until the stream ends or fails; the last piece of the stream counts as a line even without
// a line feed. A line that is not UTF-8 ends the copying for good.
void pump_lines(platform::UniqueFd stream, const PumpSettings& settings) {
    std::string pending;
    char buffer[read_buffer_bytes];
    for (;;) {
        ssize_t got = ::read(stream.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return;
        if (got == 0) {
            if (!pending.empty()) copy_line(pending, settings);
            return;
        }
        std::size_t scan_from = pending.size();
        pending.append(buffer, static_cast<std::size_t>(got));
        if (!copy_complete_lines(pending, scan_from, settings)) return drain(stream);
    }
}

}  // namespace

void pump_backend_stdout(platform::UniqueFd stream) {
    pump_lines(std::move(stream), {"[backend] ", "sidecar-stdout.log"});
}

void pump_backend_stderr(platform::UniqueFd stream) {
    pump_lines(std::move(stream), {"[backend:err] ", "sidecar-stderr.log"});
}

}  // namespace quelda
