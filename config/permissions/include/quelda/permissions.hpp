#pragma once
// The permission tables of the main window, resolved from one grant against the catalogue of the
// platform modules' permissions.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "fw/acl/tables.hpp"

namespace quelda {

// One permission of a module: the commands it allows or denies and the scope it carries. A
// permission with commands and a scope scopes those commands; one with a scope alone widens the
// module's global scope.
struct CataloguePermission {
    std::string identifier;  // within its module, e.g. "allow-open-url"
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    fw::acl::Scope scope;
};

// A module's permissions as the platform defines them: an allow and a deny permission for every
// command, ready-made scope permissions, and the default set. A default-set item without a colon
// names a permission of the module itself; "module:default" names another module's default set.
struct ModuleCatalogue {
    std::string name;            // e.g. "core:app", "opener"
    std::string command_module;  // the module in its command names: "plugin:{command_module}|…"
    bool has_scope = false;      // whether the module's commands apply a global scope
    std::vector<std::string> commands;
    std::vector<CataloguePermission> permissions;  // besides the allow-/deny- permission of each command
    std::vector<std::string> default_set;

    // The permission with the identifier, including the generated allow-/deny- ones.
    std::optional<CataloguePermission> find(std::string_view identifier) const;
};

const std::vector<ModuleCatalogue>& permission_catalogue();

// A permission named as "{module}:{identifier}", with the scope the grant itself adds to it.
struct GrantedPermission {
    std::string name;
    fw::acl::Scope scope;
};

// Permissions given to pages in the windows that match a label pattern, on the local origin and
// on the remote origin pattern.
struct Grant {
    std::string window;
    std::string remote_origin;
    std::vector<GrantedPermission> permissions;
};

const Grant& main_window_grant();

// Resolves the grant against the catalogue; an error names what did not resolve or parse.
std::expected<fw::acl::PermissionTables, std::string> resolve_grant(const Grant& grant,
                                                                    const std::vector<ModuleCatalogue>& catalogue);

// The tables of this program: the main window's grant resolved against the catalogue.
std::expected<fw::acl::PermissionTables, std::string> permission_tables();

}  // namespace quelda
