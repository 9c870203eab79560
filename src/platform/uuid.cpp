/*
 * Makes version-4 UUID text from 16 kernel random bytes: random_uuid_v4 fills them with getrandom,
 * and format_uuid_v4 stamps the version and variant bits and prints them as 8-4-4-4-12 lowercase
 * hex groups.
 */
#include "platform/uuid.hpp"

#include <sys/random.h>

#include <cerrno>

#include <fmt/format.h>

namespace quelda::platform {

std::string format_uuid_v4(std::array<std::uint8_t, 16> b) {
    // Version nibble 4, variant bits 10: b[6]=0xab gives 0x4b, b[8]=0xff gives 0xbf.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
                       "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                       b[13], b[14], b[15]);
}

std::optional<std::string> random_uuid_v4() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // Loops because a call may return fewer bytes than asked.
        auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    return format_uuid_v4(bytes);
}

}  // namespace quelda::platform
