/*
 * Renders an ExitStatus as text and as a shell-style number; a signal outranks the code in both.
 */
#include <fmt/format.h>

#include "platform/child_process.hpp"

namespace quelda::platform {

std::string ExitStatus::text() const {
    if (signal_) return fmt::format("signal: {}", *signal_);
    // Top-bit codes print as eight lowercase hex digits.
    if (code_ & 0x8000'0000u) return fmt::format("exit code: 0x{:08x}", code_);
    return fmt::format("exit code: {}", code_);
}

std::int32_t ExitStatus::reported_code() const {
    if (signal_) return 128 + *signal_;
    return static_cast<std::int32_t>(code_);
}

}  // namespace quelda::platform
