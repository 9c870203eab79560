#pragma once
// The command judge: decides every "plugin:{module}|{command}" call of a page against the permission
// tables and hands the admitted scopes to the command. Bare names (the app's own commands) are not
// looked up.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fw/acl/tables.hpp"
#include "fw/app.hpp"

namespace fw::acl {

struct ModuleCommand {
    std::string module;
    std::string command;
};

// "plugin:dialog|open" → {"dialog", "open"}; nothing for a bare name. Pieces after a second "|"
// are ignored; a name without "|" has an empty command.
std::optional<ModuleCommand> split_plugin_command(std::string_view name);

std::string not_allowed_message(std::string_view command);  // "Command {name} not allowed by ACL"
std::string not_found_message(std::string_view command);    // "Command {name} not found"

class Judge final : public CommandJudge {
public:
    // Commands named in exempt (the framework's own plumbing) pass without a table lookup.
    explicit Judge(std::shared_ptr<const PermissionTables> tables, std::set<std::string> exempt = {});

    std::expected<CommandScopes, std::string> judge(const Invoke& call) const override;

private:
    std::shared_ptr<const PermissionTables> tables_;
    std::set<std::string> exempt_;
};

}  // namespace fw::acl
