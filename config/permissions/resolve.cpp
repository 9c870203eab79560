// Resolving a grant: each granted permission, default sets expanded, becomes table entries for its
// commands on the local and the remote origin, its scope a command scope or a global scope.
#include <fmt/format.h>

#include "quelda/permissions.hpp"
#include "remote_origin.hpp"

namespace quelda {

namespace {

using fw::acl::CommandEntry;
using fw::acl::PermissionTables;
using fw::acl::Scope;

// A catalogue permission with the grant's scope already merged in, paired with the module it came
// from. The pointer refers into the catalogue, which must outlive the resolution.
struct Resolved {
    const ModuleCatalogue* module;
    CataloguePermission permission;
};

// Appends without removing duplicates, so a scope entry granted twice appears twice.
void merge(Scope& into, const Scope& from) {
    into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
    into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

bool empty(const Scope& scope) { return scope.allow.empty() && scope.deny.empty(); }

// run moves tables_ out, so each Resolver serves a single resolution.
class Resolver {
public:
    Resolver(const Grant& grant, const std::vector<ModuleCatalogue>& catalogue) : grant_(grant), catalogue_(catalogue) {}

    // Works in two passes. Every granted name is expanded first, so an unknown module or
    // permission fails before any entry is added. The window pattern is parsed before both passes
    // because add_entries dereferences window_.
    std::expected<PermissionTables, std::string> run() {
        auto window = fw::acl::Glob::parse(grant_.window);
        if (!window) return std::unexpected(fmt::format("window pattern: {}", window.error()));
        window_ = std::move(*window);
        std::vector<Resolved> resolved;
        for (const auto& granted : grant_.permissions) {
            if (auto ok = expand(granted.name, granted.scope, resolved); !ok) return std::unexpected(ok.error());
        }
        for (const auto& item : resolved) {
            if (auto ok = add(item); !ok) return std::unexpected(ok.error());
        }
        return std::move(tables_);
    }

private:
    std::expected<void, std::string> expand(const std::string& name, const Scope& scope, std::vector<Resolved>& out) {
        // Splits at the last colon, so "core:app:default" gives module "core:app" and identifier
        // "default", while "core:default" gives module "core".
        auto colon = name.rfind(':');
        if (colon == std::string::npos) return std::unexpected(fmt::format("permission '{}' names no module", name));
        std::string module_name = name.substr(0, colon), identifier = name.substr(colon + 1);
        const ModuleCatalogue* module = find_module(module_name);
        if (!module) return std::unexpected(fmt::format("permission '{}': unknown module", name));
        if (identifier == "default") {
            for (const auto& item : module->default_set) {
                // A default-set item without a colon belongs to its own module: "allow-version"
                // under "core:app" becomes "core:app:allow-version". The grant's scope is passed
                // down to every item.
                std::string item_name = item.find(':') == std::string::npos ? module_name + ":" + item : item;
                if (auto ok = expand(item_name, scope, out); !ok) return ok;
            }
            return {};
        }
        auto permission = module->find(identifier);
        if (!permission) return std::unexpected(fmt::format("permission '{}': unknown permission", name));
        merge(permission->scope, scope);
        out.push_back(Resolved{module, std::move(*permission)});
        return {};
    }

    const ModuleCatalogue* find_module(std::string_view name) const {
        for (const auto& module : catalogue_) {
            if (module.name == name) return &module;
        }
        return nullptr;
    }

    std::expected<void, std::string> add(const Resolved& item) {
        const auto& prefix = item.module->command_module;
        const auto& permission = item.permission;
        // Any granted permission of a scoped module leaves a global scope entry under the command
        // module's name, even one that stays empty.
        if (item.module->has_scope) tables_.global_scopes.try_emplace(prefix);
        if (permission.allow.empty() && permission.deny.empty()) {
            // A permission with no commands contributes only to the global scope; if its scope is
            // also empty, it adds nothing at all.
            if (!empty(permission.scope)) merge(tables_.global_scopes[prefix], permission.scope);
            return {};
        }
        std::optional<std::uint64_t> scope;
        if (!empty(permission.scope)) {
            // Ids start at 1 and follow insertion order: the first scoped permission gets 1, the
            // second 2.
            scope = tables_.command_scopes.size() + 1;
            tables_.command_scopes[*scope] = permission.scope;
        }
        for (const auto& command : permission.allow) {
            if (auto ok = add_entries(tables_.allowed, prefix, command, scope); !ok) return ok;
        }
        for (const auto& command : permission.deny) {
            if (auto ok = add_entries(tables_.denied, prefix, command, scope); !ok) return ok;
        }
        return {};
    }

    // The local and the remote entry of one command; the remote entry compiles its own pattern.
    std::expected<void, std::string> add_entries(std::map<std::string, std::vector<CommandEntry>>& table,
                                                 const std::string& prefix, const std::string& command,
                                                 std::optional<std::uint64_t> scope) {
        auto& entries = table[fmt::format("plugin:{}|{}", prefix, command)];
        // An unscoped repeat of a command that is already present adds nothing; a scoped one adds
        // a further local and remote pair carrying its scope id.
        if (!entries.empty() && !scope) return {};
        // Compiled afresh for every command, so no two remote entries share a pattern object.
        auto remote = parse_remote_origin_pattern(grant_.remote_origin);
        if (!remote) {
            return std::unexpected(fmt::format("remote origin pattern '{}': {}", grant_.remote_origin,
                                               remote.error().message()));
        }
        entries.push_back(CommandEntry{std::nullopt, {*window_}, {}, scope});
        entries.push_back(CommandEntry{std::move(*remote), {*window_}, {}, scope});
        return {};
    }

    const Grant& grant_;
    const std::vector<ModuleCatalogue>& catalogue_;
    std::optional<fw::acl::Glob> window_;
    PermissionTables tables_;
};

}  // namespace

std::expected<PermissionTables, std::string> resolve_grant(const Grant& grant,
                                                           const std::vector<ModuleCatalogue>& catalogue) {
    return Resolver(grant, catalogue).run();
}

std::expected<PermissionTables, std::string> permission_tables() {
    return resolve_grant(main_window_grant(), permission_catalogue());
}

}  // namespace quelda
