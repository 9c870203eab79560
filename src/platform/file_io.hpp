#pragma once
// Whole-file reads and writes through close-on-exec descriptors, so that no descriptor of the
// shell leaks into a child that another thread starts at the same moment.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quelda::platform {

// The file's bytes, or the system's error number.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& file);
// Creates or truncates the file and writes the bytes; a file it creates gets the mode (less the
// umask).
std::expected<void, int> write_whole_file(const std::filesystem::path& file, std::string_view bytes,
                                          mode_t mode = 0666);
// Creates the folder with every missing parent, each one readable by its owner alone (0700 whatever
// the umask); folders that exist are left as they are.
std::expected<void, int> create_private_folders(const std::filesystem::path& folder);

}  // namespace quelda::platform
