#include "fw/platform.hpp"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace fw {
namespace {

// Set once before any thread starts; read afterwards only, also in a forked child.
std::optional<mode_t> started_mask;

// Read without setting it: setting it for a moment would change it for every other thread too.
mode_t current_file_mask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

}  // namespace

void keep_created_files_private() {
    mode_t started = ::umask(077);
    if (!started_mask) started_mask = started;
}

mode_t started_file_mask() { return started_mask ? *started_mask : current_file_mask(); }

std::filesystem::path executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace fw
