#pragma once
// What the platform plugins share: reading a command's arguments, the answer for commands this
// platform does not offer, the home folder and the read scope.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fw/acl/scope.hpp"
#include "fw/app.hpp"

namespace fw::plugins::detail {

// The answer of a granted command that this platform does not carry out.
inline constexpr std::string_view not_available = "not available on this platform";

// "read_file" of "plugin:fs|read_file".
std::string_view command_of(const Invoke& call);

// A required text argument, or the error that names it.
std::expected<std::string, std::string> text_arg(const Invoke& call, std::string_view name);
// An optional text argument: nothing when absent or null, an error when of another type.
std::expected<std::optional<std::string>, std::string> optional_text_arg(const Invoke& call,
                                                                         std::string_view name);
std::string invalid_args(const Invoke& call, std::string_view name, std::string_view reason);

// The parts joined with "/" and made lexically normal, without a trailing separator: "." for none.
std::string join_paths(const std::vector<std::string>& parts);

// "file:///…" for an absolute path.
std::expected<std::string, std::string> file_uri(const std::filesystem::path& path);

// The user's home folder: HOME, else the one the system's user database names.
std::filesystem::path home_dir();

// The paths admitted for reading at run time, kept by the fs plugin; nullptr without one.
acl::ReadScope* read_scope(App& app);

}  // namespace fw::plugins::detail
