#pragma once
// Downloading an update into memory with progress reports.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelda::update {

struct DownloadProgress {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;  // the announced length
};

inline constexpr std::uint64_t progress_step = 0x100000;  // one MiB
// A server that stops sending must not hold the download (and a worker) for ever.
inline constexpr std::chrono::seconds download_stall_limit{30};

// The whole body of a 2xx answer. Progress is reported once at least one MiB more has arrived than at
// the last report, and when the announced length is reached. Failures give "Download request failed
// with status: 404 Not Found" or the HTTP client's message, also when nothing arrived for the stall
// limit.
std::expected<std::vector<unsigned char>, std::string> download_update(
    const std::string& url, const std::string& user_agent,
    const std::function<void(const DownloadProgress&)>& on_progress,
    std::chrono::seconds stall_limit = download_stall_limit);

}  // namespace quelda::update
