#pragma once
// The permission tables: which plugin commands a page may call, from which origins, in which
// windows, and with which scopes. Built once with the application context and only read after.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fw/ipc.hpp"

#include "fw/acl/glob.hpp"
#include "fw/urlpattern/urlpattern.hpp"

namespace fw::acl {

// A compiled URL pattern for remote pages, together with the text it was made from. The pattern is
// immutable and shared, so any thread may test against it.
struct OriginPattern {
    std::shared_ptr<const urlpattern::UrlPattern> pattern;
    std::string text;
};

struct CommandEntry {
    // Nothing: the entry is for local pages (the app's own scheme). Else remote pages whose URL
    // the pattern matches.
    std::optional<OriginPattern> remote;
    std::vector<Glob> windows;
    std::vector<Glob> webviews;
    std::optional<std::uint64_t> scope;  // a number in the command-scope table
};

// Scope entries are JSON objects as the tables hold them, such as {"path": "$HOME/.app"} or
// {"url": "https://*"}.
struct Scope {
    std::vector<fw::json> allow;
    std::vector<fw::json> deny;
};

struct PermissionTables {
    std::map<std::string, std::vector<CommandEntry>> allowed;  // "plugin:{module}|{command}" → entries
    std::map<std::string, std::vector<CommandEntry>> denied;
    std::map<std::uint64_t, Scope> command_scopes;
    std::map<std::string, Scope> global_scopes;  // module → scope for all its commands
};

}  // namespace fw::acl
