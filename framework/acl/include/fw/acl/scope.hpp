#pragma once
// The scope checks of the scoped platform commands, applied to the scopes the judge admitted.
#include <expected>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fw/ipc.hpp"

namespace fw::acl {

// A path the command may open: it must match an allow entry {"path": glob} and no deny entry, with
// "$HOME" at the start of an entry standing for home. "*" stays inside one folder; "**" reaches any
// depth. The path is made absolute and normal first, so ".." cannot climb out of an admitted folder.
// Error: "Not allowed to open path {path}".
std::expected<void, std::string> check_path_scope(const CommandScopes& scopes, const std::filesystem::path& path,
                                                  const std::filesystem::path& home);

// A URL the command may open: its parsed form must match an allow entry {"url": glob} and no deny
// entry. Error: "Not allowed to open url {url}".
std::expected<void, std::string> check_url_scope(const CommandScopes& scopes, std::string_view url);

// The paths that may be read, admitted at run time: the file the user chose in a file dialog, or a
// dropped file or folder (a folder with everything below it). Admissions last until the process
// ends. Safe to use from any thread.
class ReadScope {
public:
    void admit_file(const std::filesystem::path& path);
    void admit_folder(const std::filesystem::path& path);
    // A dropped path: a folder admits everything below it, anything else only itself.
    void admit_dropped(const std::filesystem::path& path);

    // Error: "forbidden path: {path}".
    std::expected<void, std::string> check(const std::filesystem::path& path) const;

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> files_;
    std::vector<std::filesystem::path> folders_;
};

}  // namespace fw::acl
