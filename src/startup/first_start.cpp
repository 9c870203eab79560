/*
 * Records the end of the first start as an empty mark file in the data folder and tests for it on
 * later starts.
 */
#include "startup/first_start.hpp"

#include <filesystem>

#include "host_log.hpp"
#include "platform/file_io.hpp"

namespace quelda {
namespace {

constexpr const char* mark_file_name = "first-start.done";

}  // namespace

bool first_start_ended_before() {
    std::error_code error;
    // An error while testing counts as no mark.
    return std::filesystem::exists(data_dir() / mark_file_name, error);
}

bool end_first_start() {
    if (!platform::create_private_folders(data_dir())) return false;
    return platform::write_whole_file(data_dir() / mark_file_name, "").has_value();
}

}  // namespace quelda
