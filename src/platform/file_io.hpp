#pragma once
// Whole-file reads and writes through close-on-exec descriptors, so that no descriptor of the
// shell leaks into a child that another thread starts at the same moment.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quelda::platform {

// The file's bytes, or the system's error number.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& file);
// Creates or truncates the file and writes the bytes.
std::expected<void, int> write_whole_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace quelda::platform
