#include "fw/acl/judge.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace fw::acl {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bool admits_origin(const CommandEntry& entry, const Origin& origin) {
    if (!entry.remote) return origin.kind == Origin::Kind::Local;
    if (origin.kind != Origin::Kind::Remote) return false;
    // A pattern that could not be run to its end admits nothing.
    auto matched = entry.remote->pattern->test(origin.url);
    return matched && *matched;
}

bool admits_label(const std::vector<Glob>& globs, const std::string& label) {
    return std::ranges::any_of(globs, [&](const Glob& glob) { return glob.matches(label); });
}

bool admits(const CommandEntry& entry, const Invoke& call) {
    return admits_origin(entry, call.origin()) &&
           (admits_label(entry.windows, call.window_label()) || admits_label(entry.webviews, call.webview_label()));
}

std::vector<const CommandEntry*> admitting(const std::map<std::string, std::vector<CommandEntry>>& table,
                                           const std::string& key, const Invoke& call) {
    std::vector<const CommandEntry*> found;
    if (auto it = table.find(key); it != table.end()) {
        for (const auto& entry : it->second) {
            if (admits(entry, call)) found.push_back(&entry);
        }
    }
    return found;
}

void append(CommandScopes& scopes, const Scope& scope) {
    scopes.allow.insert(scopes.allow.end(), scope.allow.begin(), scope.allow.end());
    scopes.deny.insert(scopes.deny.end(), scope.deny.begin(), scope.deny.end());
}

}  // namespace

std::optional<ModuleCommand> split_plugin_command(std::string_view name) {
    if (!name.starts_with(plugin_prefix)) return std::nullopt;
    name.remove_prefix(plugin_prefix.size());
    auto bar = name.find('|');
    if (bar == std::string_view::npos) return ModuleCommand{std::string(name), ""};
    std::string_view command = name.substr(bar + 1);
    return ModuleCommand{std::string(name.substr(0, bar)), std::string(command.substr(0, command.find('|')))};
}

std::string not_allowed_message(std::string_view command) {
    return fmt::format("Command {} not allowed by ACL", command);
}

std::string not_found_message(std::string_view command) { return fmt::format("Command {} not found", command); }

Judge::Judge(std::shared_ptr<const PermissionTables> tables, std::set<std::string> exempt)
    : tables_(std::move(tables)), exempt_(std::move(exempt)) {}

std::expected<CommandScopes, std::string> Judge::judge(const Invoke& call) const {
    auto module_command = split_plugin_command(call.command());
    // The app's own commands have no table entries; the framework's plumbing is not judged.
    if (!module_command || exempt_.contains(call.command())) return CommandScopes{};

    std::string key = fmt::format("{}{}|{}", plugin_prefix, module_command->module, module_command->command);
    if (!admitting(tables_->denied, key, call).empty()) return std::unexpected(not_allowed_message(call.command()));
    auto entries = admitting(tables_->allowed, key, call);
    if (entries.empty()) return std::unexpected(not_allowed_message(call.command()));

    CommandScopes scopes;
    for (const CommandEntry* entry : entries) {
        if (!entry->scope) continue;
        if (auto it = tables_->command_scopes.find(*entry->scope); it != tables_->command_scopes.end()) {
            append(scopes, it->second);
        }
    }
    if (auto it = tables_->global_scopes.find(module_command->module); it != tables_->global_scopes.end()) {
        append(scopes, it->second);
    }
    return scopes;
}

}  // namespace fw::acl
