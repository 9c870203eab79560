/*
 * Tests the main window's resolved permission tables and how a judge applies them. tables()
 * resolves the tables once and caches them. The first tests check the set of allowed commands, the
 * shape of each entry, the scopes and the errors for grants that do not resolve. The judge tests
 * cross every origin with both windows and a list of commands, then check which folders and links
 * the opener scopes admit.
 */
#include <gtest/gtest.h>

#include <set>

#include "fw/acl/judge.hpp"
#include "fw/acl/scope.hpp"
#include "quelda/permissions.hpp"

namespace {

using fw::acl::Judge;
using fw::acl::PermissionTables;
using fw::json;
using Kind = fw::Origin::Kind;

// Resolved once for all tests; a resolution error surfaces as an exception on first use rather
// than as a failed assertion.
const PermissionTables& tables() {
    static const PermissionTables resolved = [] {
        auto t = quelda::permission_tables();
        if (!t) throw std::runtime_error(t.error());
        return std::move(*t);
    }();
    return resolved;
}

// The expected keys of the allowed table, grouped by command module; the counts add up to 99, e.g.
// 26 window queries, 22 menu commands and 11 tray commands.
std::set<std::string> granted_commands() {
    const std::vector<std::pair<std::string, std::vector<std::string>>> by_module{
        {"app", {"bundle_type", "framework_version", "identifier", "name", "register_listener", "remove_listener", "version"}},
        {"clipboard-manager", {"read_text", "write_text"}},
        {"dialog", {"confirm", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"fs", {"read_file", "stat"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                  "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                  "set_text", "text"}},
        {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"process", {"restart"}},
        {"resources", {"close"}},
        {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                  "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                    "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                    "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                    "primary_monitor", "scale_factor", "theme", "title"}},
    };
    std::set<std::string> names;
    for (const auto& [module, commands] : by_module) {
        for (const auto& command : commands) names.insert("plugin:" + module + "|" + command);
    }
    return names;
}

TEST(PermissionTables, TheGrantResolvesToTheNinetyNineCommandsEachWithALocalAndARemoteEntry) {
    std::set<std::string> resolved;
    // Only the names in the allowed table are compared here; the denied table is checked empty in
    // the next test.
    for (const auto& [name, entries] : tables().allowed) resolved.insert(name);
    EXPECT_EQ(resolved, granted_commands());
    EXPECT_EQ(resolved.size(), 99u);

    std::set<const void*> patterns;
    for (const auto& [name, entries] : tables().allowed) {
        SCOPED_TRACE(name);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_FALSE(entries[0].remote);
        ASSERT_TRUE(entries[1].remote);
        EXPECT_EQ(entries[1].remote->text, "http://localhost:*/*");
        // A use count of 1 shows that the table entry is the only owner, since add_entries
        // compiles the pattern anew for each command.
        EXPECT_EQ(entries[1].remote->pattern.use_count(), 1);
        patterns.insert(entries[1].remote->pattern.get());
        // open_path is the grant's only scoped permission, so it gets scope id 1 and every other
        // entry has none.
        std::optional<std::uint64_t> scope = name == "plugin:opener|open_path" ? std::optional<std::uint64_t>(1) : std::nullopt;
        for (const auto& entry : entries) {
            ASSERT_EQ(entry.windows.size(), 1u);
            EXPECT_EQ(entry.windows[0].text(), "main");
            EXPECT_TRUE(entry.webviews.empty());
            EXPECT_EQ(entry.scope, scope);
        }
    }
    EXPECT_EQ(patterns.size(), 99u);  // no two entries share a compiled pattern
}

TEST(PermissionTables, ScopesAndTheEmptyDeniedTable) {
    EXPECT_TRUE(tables().denied.empty());
    ASSERT_EQ(tables().command_scopes.size(), 1u);
    const auto& scope = tables().command_scopes.at(1);
    EXPECT_EQ(scope.allow, (std::vector<json>{json{{"path", "$HOME/.quelda"}}, json{{"path", "$HOME/.quelda/logs"}},
                                               json{{"path", "$HOME/.quelda/logs/**"}}}));
    EXPECT_TRUE(scope.deny.empty());
    // fs appears with an empty global scope only because its module has the scope flag; opener's
    // global scope holds the four patterns from allow-default-urls.
    ASSERT_EQ(tables().global_scopes.size(), 2u);
    EXPECT_TRUE(tables().global_scopes.at("fs").allow.empty());
    EXPECT_TRUE(tables().global_scopes.at("fs").deny.empty());
    EXPECT_EQ(tables().global_scopes.at("opener").allow,
              (std::vector<json>{json{{"url", "mailto:*"}}, json{{"url", "tel:*"}}, json{{"url", "http://*"}},
                                 json{{"url", "https://*"}}}));
}

// Covers three failures: an unknown permission of a known module, an unknown module, and a remote
// origin without a protocol, which add_entries reports with its "remote origin pattern" prefix.
TEST(PermissionTables, AGrantThatDoesNotResolveIsAnError) {
    quelda::Grant grant = quelda::main_window_grant();
    grant.permissions.push_back({"dialog:allow-everything", {}});
    EXPECT_FALSE(quelda::resolve_grant(grant, quelda::permission_catalogue()));
    grant = quelda::main_window_grant();
    grant.permissions.push_back({"no-such-module:default", {}});
    EXPECT_FALSE(quelda::resolve_grant(grant, quelda::permission_catalogue()));
    grant = quelda::main_window_grant();
    grant.remote_origin = "/no/protocol";
    auto failed = quelda::resolve_grant(grant, quelda::permission_catalogue());
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("remote origin pattern"), std::string::npos);
}

// Passes the window label as both the window and the webview label.
fw::Invoke call(const std::string& command, Kind kind, const std::string& url, const std::string& window,
                json args = json::object()) {
    return fw::Invoke(command, std::move(args), window, window, fw::Origin{kind, url}, nullptr);
}

// Plain http on localhost with any port is admitted; a numeric loopback address, https or another
// host is not, because the pattern names the protocol and the host literally.
struct Origin {
    Kind kind;
    std::string url;
    bool granted;  // whether the remote pattern or the local entry admits it
};

TEST(PermissionJudge, OriginTimesWindowTimesCommand) {
    Judge judge(std::make_shared<const PermissionTables>(tables()));
    const std::vector<Origin> origins{
        {Kind::Local, "quelda://localhost/index.html", true},
        {Kind::Remote, "http://localhost:1420/", true},
        {Kind::Remote, "http://localhost:5173/index.html?x#y", true},
        {Kind::Remote, "http://127.0.0.1:1420/", false},
        {Kind::Remote, "https://localhost/", false},
        {Kind::Remote, "http://evil.example:1420/", false},
    };
    const std::vector<std::pair<std::string, bool>> commands{
        {"plugin:dialog|open", true},
        {"plugin:fs|read_file", true},
        {"plugin:process|restart", true},
        {"plugin:fs|write_file", false},
        {"plugin:process|exit", false},
        {"plugin:dialog|ask", false},
        {"plugin:shell|execute", false},
        {"plugin:updater|check", false},
        {"plugin:window|set_title", false},
    };
    for (const auto& origin : origins) {
        for (const std::string window : {"main", "other"}) {
            for (const auto& [command, granted] : commands) {
                SCOPED_TRACE(command + " from " + origin.url + " in " + window);
                auto result = judge.judge(call(command, origin.kind, origin.url, window));
                bool expected = granted && origin.granted && window == "main";
                EXPECT_EQ(result.has_value(), expected);
                // The message is compared only for calls that were expected to fail and did fail.
                if (!expected && !result) {
                    EXPECT_EQ(result.error(), "Command " + command + " not allowed by ACL");
                }
            }
            // The app's own commands pass the judge on every origin and in every window.
            EXPECT_TRUE(judge.judge(call("get_api_token", origin.kind, origin.url, window)));
        }
    }
}

struct ScopeCase {
    std::string target;
    bool allowed;
};

// The home directory is passed in explicitly, so $HOME in the scope expands to this fixed test
// path.
TEST(PermissionJudge, TheAdmittedScopesDecideWhichFoldersAndLinksMayBeOpened) {
    Judge judge(std::make_shared<const PermissionTables>(tables()));
    const std::string home = "/home/tester";
    // open_path is judged from a remote origin and open_url from the local one, so both entry
    // kinds are covered.
    auto open_path = judge.judge(call("plugin:opener|open_path", Kind::Remote, "http://localhost:1420/", "main"));
    ASSERT_TRUE(open_path);
    const std::vector<ScopeCase> paths{
        {home + "/.quelda", true},
        {home + "/.quelda/logs", true},
        {home + "/.quelda/logs/host.log", true},
        {home, false},
        {home + "/.quelda/crash-reports", false},
        {home + "/.quelda/logs/../backend.pid", false},
    };
    // The scope admits the base folder, the logs folder and anything below logs; a sibling of logs
    // is rejected, and so is a ".." segment that leaves logs.
    for (const auto& c : paths) EXPECT_EQ(fw::acl::check_path_scope(*open_path, c.target, home).has_value(), c.allowed) << c.target;

    auto open_url = judge.judge(call("plugin:opener|open_url", Kind::Local, "quelda://localhost/index.html", "main"));
    ASSERT_TRUE(open_url);
    const std::vector<ScopeCase> urls{
        {"mailto:support@example.com", true},
        {"https://example.com/help", true},
        {"tel:+49301234", true},
        {"file:///etc/passwd", false},
        {"file:///home/tester/.quelda/logs", false},
    };
    // file: URLs fail even for a path that the open_path scope admits, because the URL scope holds
    // only the mailto, tel, http and https patterns.
    for (const auto& c : urls) EXPECT_EQ(fw::acl::check_url_scope(*open_url, c.target).has_value(), c.allowed) << c.target;
}

}  // namespace
