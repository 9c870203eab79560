#pragma once
// Where the web view's downloads are saved: the page chooses only a name, the folder is the
// user's download folder, and an existing file is never replaced.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace fw::plugins::detail {

// The name a download is saved under: the last component of what the page suggested, without
// control characters, "..", leading dots and trailing dots or blanks, so that a suggestion can
// neither reach another folder nor hide itself; "download" when nothing usable is left.
std::string download_file_name(std::string_view suggested);

// The user's download folder (XDG), else "Downloads" in the home folder.
std::filesystem::path download_folder(const char* xdg_download_dir, const std::filesystem::path& home);

// Creates a new, empty file for the download in the folder (made when missing): the name itself,
// else "name (1).ext", "name (2).ext" and so on. Creating it is what reserves the name, so two
// downloads of one name never write into one file.
std::expected<std::filesystem::path, std::string> reserve_download(const std::filesystem::path& folder,
                                                                   const std::string& name);

}  // namespace fw::plugins::detail
