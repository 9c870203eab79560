#include "fw/acl/scope.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "fw/acl/glob.hpp"
#include "fw/urlpattern/url.hpp"

namespace fw::acl {

namespace {

namespace fs = std::filesystem;

// Lexically normal, without a trailing separator; relative paths have no normal form here, since
// no working folder is meaningful to a page.
std::optional<fs::path> normal_absolute(const fs::path& path) {
    if (!path.is_absolute()) return std::nullopt;
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
    return normal;
}

std::optional<std::string> entry_text(const fw::json& entry, const char* key) {
    if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string()) return std::nullopt;
    return entry[key].get<std::string>();
}

std::string resolve_home(const std::string& pattern, const fs::path& home) {
    constexpr std::string_view variable = "$HOME";
    if (!pattern.starts_with(variable)) return pattern;
    return Glob::escape(normal_absolute(home).value_or(home).string()) + pattern.substr(variable.size());
}

bool any_matches(const std::vector<fw::json>& entries, const char* key, std::string_view text,
                 Glob::Separator separator, const fs::path& home) {
    return std::ranges::any_of(entries, [&](const fw::json& entry) {
        auto pattern = entry_text(entry, key);
        if (!pattern) return false;
        auto glob = Glob::parse(resolve_home(*pattern, home), separator);
        return glob && glob->matches(text);
    });
}

bool allowed(const CommandScopes& scopes, const char* key, std::string_view text, Glob::Separator separator,
             const fs::path& home = {}) {
    return any_matches(scopes.allow, key, text, separator, home) &&
           !any_matches(scopes.deny, key, text, separator, home);
}

bool is_below(const fs::path& path, const fs::path& folder) {
    auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folder_end == folder.end();
}

}  // namespace

std::expected<void, std::string> check_path_scope(const CommandScopes& scopes, const fs::path& path,
                                                  const fs::path& home) {
    auto normal = normal_absolute(path);
    if (!normal || !allowed(scopes, "path", normal->string(), Glob::Separator::Literal, home)) {
        return std::unexpected(fmt::format("Not allowed to open path {}", path.string()));
    }
    return {};
}

std::expected<void, std::string> check_url_scope(const CommandScopes& scopes, std::string_view url) {
    auto parsed = urlpattern::parse_url(url);
    if (!parsed || !allowed(scopes, "url", parsed->href(), Glob::Separator::Any)) {
        return std::unexpected(fmt::format("Not allowed to open url {}", url));
    }
    return {};
}

void ReadScope::admit_file(const fs::path& path) {
    if (auto normal = normal_absolute(path)) {
        std::lock_guard lock(mutex_);
        files_.insert(std::move(*normal));
    }
}

void ReadScope::admit_folder(const fs::path& path) {
    if (auto normal = normal_absolute(path)) {
        std::lock_guard lock(mutex_);
        folders_.push_back(std::move(*normal));
    }
}

void ReadScope::admit_dropped(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) admit_folder(path);
    else admit_file(path);
}

std::expected<void, std::string> ReadScope::check(const fs::path& path) const {
    auto normal = normal_absolute(path);
    if (normal) {
        std::lock_guard lock(mutex_);
        if (files_.contains(*normal) ||
            std::ranges::any_of(folders_, [&](const fs::path& folder) { return is_below(*normal, folder); })) {
            return {};
        }
    }
    return std::unexpected(fmt::format("forbidden path: {}", path.string()));
}

}  // namespace fw::acl
