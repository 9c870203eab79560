#include <gtest/gtest.h>

#include "fw/acl/judge.hpp"

namespace {

using namespace fw::acl;
using fw::json;
using Kind = fw::Origin::Kind;

Glob glob(std::string_view text) { return *Glob::parse(text); }

OriginPattern localhost_pattern() {
    return {std::make_shared<const fw::urlpattern::UrlPattern>(*fw::urlpattern::UrlPattern::create("http://localhost:*/*")),
            "http://localhost:*/*"};
}

// Each command granted to window "main" by a local and a remote entry.
std::shared_ptr<const PermissionTables> tables() {
    auto t = std::make_shared<PermissionTables>();
    auto grant = [&](const std::string& name, std::optional<std::uint64_t> scope = {}) {
        t->allowed[name].push_back(CommandEntry{{}, {glob("main")}, {}, scope});
        t->allowed[name].push_back(CommandEntry{localhost_pattern(), {glob("main")}, {}, scope});
    };
    grant("plugin:dialog|open");
    grant("plugin:opener|open_path", 1);
    grant("plugin:opener|open_url");
    grant("plugin:fs|read_file");
    t->command_scopes[1] = Scope{{json{{"path", "$HOME/.app"}}}, {}};
    t->global_scopes["opener"] = Scope{{json{{"url", "https://*"}}}, {}};
    t->global_scopes["fs"] = Scope{};
    // A tools web view may reach one command from any window.
    t->allowed["plugin:clipboard-manager|read_text"].push_back(CommandEntry{{}, {}, {glob("tools-*")}, {}});
    return t;
}

fw::Invoke call(std::string command, Kind kind, std::string url, std::string window = "main",
                std::string webview = "main") {
    return fw::Invoke(std::move(command), json::object(), std::move(window), std::move(webview),
                      fw::Origin{kind, std::move(url)}, nullptr);
}

struct JudgeCase {
    std::string command;
    Kind kind;
    std::string url;
    std::string window;
    bool admitted;
};

TEST(Judge, AdmitsOnOriginAndWindowAndRejectsEverythingElseWithTheAclText) {
    Judge judge(tables());
    const std::vector<JudgeCase> cases{
        {"plugin:dialog|open", Kind::Local, "quelda://localhost/index.html", "main", true},
        {"plugin:dialog|open", Kind::Remote, "http://localhost:1420/", "main", true},
        {"plugin:dialog|open", Kind::Remote, "http://localhost:5173/deep/path?x#y", "main", true},
        {"plugin:dialog|open", Kind::Remote, "http://localhost:1420/", "other", false},
        {"plugin:dialog|open", Kind::Local, "quelda://localhost/index.html", "other", false},
        {"plugin:dialog|open", Kind::Remote, "http://127.0.0.1:1420/", "main", false},
        {"plugin:dialog|open", Kind::Remote, "https://localhost/", "main", false},
        {"plugin:dialog|open", Kind::Remote, "http://evil.example/", "main", false},
        {"plugin:dialog|open", Kind::Remote, "not a url", "main", false},
        {"plugin:dialog|ask", Kind::Local, "quelda://localhost/index.html", "main", false},
        {"plugin:fs|write_file", Kind::Remote, "http://localhost:1420/", "main", false},
        {"plugin:process|exit", Kind::Remote, "http://localhost:1420/", "main", false},
        {"plugin:dialog", Kind::Local, "quelda://localhost/index.html", "main", false},
        {"plugin:dialog|open|extra", Kind::Local, "quelda://localhost/index.html", "main", true},
        {"plugin:DIALOG|open", Kind::Local, "quelda://localhost/index.html", "main", false},
        {"plugin:clipboard-manager|read_text", Kind::Local, "quelda://localhost/", "any", true},  // by web view
        {"plugin:clipboard-manager|read_text", Kind::Remote, "http://localhost:1/", "any", false},
        // The app's own commands are not looked up.
        {"get_api_token", Kind::Remote, "http://127.0.0.1:1420/", "main", true},
        {"no_such_command", Kind::Remote, "http://evil.example/", "other", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " from " + c.url + " in " + c.window);
        auto webview = c.window == "any" ? "tools-1" : c.window;
        auto result = judge.judge(call(c.command, c.kind, c.url, c.window, webview));
        EXPECT_EQ(result.has_value(), c.admitted);
        if (!result) {
            EXPECT_EQ(result.error(), "Command " + c.command + " not allowed by ACL");
        }
    }
}

TEST(Judge, PassesTheEntrysScopeAndTheModulesGlobalScope) {
    Judge judge(tables());
    auto open_path = judge.judge(call("plugin:opener|open_path", Kind::Remote, "http://localhost:9/"));
    ASSERT_TRUE(open_path);
    EXPECT_EQ(open_path->allow, (std::vector<json>{json{{"path", "$HOME/.app"}}, json{{"url", "https://*"}}}));
    auto open_url = judge.judge(call("plugin:opener|open_url", Kind::Local, "quelda://localhost/"));
    ASSERT_TRUE(open_url);
    EXPECT_EQ(open_url->allow, (std::vector<json>{json{{"url", "https://*"}}}));
    auto read = judge.judge(call("plugin:fs|read_file", Kind::Local, "quelda://localhost/"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->allow.empty());
}

TEST(Judge, DeniedEntriesWinAndExemptCommandsPass) {
    auto t = std::make_shared<PermissionTables>(*tables());
    t->denied["plugin:dialog|open"].push_back(CommandEntry{localhost_pattern(), {glob("main")}, {}, {}});
    Judge judge(t, {"plugin:__channel__|fetch"});
    EXPECT_FALSE(judge.judge(call("plugin:dialog|open", Kind::Remote, "http://localhost:1/")));
    EXPECT_TRUE(judge.judge(call("plugin:dialog|open", Kind::Local, "quelda://localhost/")));
    EXPECT_TRUE(judge.judge(call("plugin:__channel__|fetch", Kind::Remote, "http://evil.example/", "x")));
}

TEST(Judge, SplitsPluginNamesAtTheBar) {
    EXPECT_EQ(split_plugin_command("plugin:fs|read_file")->module, "fs");
    EXPECT_EQ(split_plugin_command("plugin:fs|read_file")->command, "read_file");
    EXPECT_EQ(split_plugin_command("plugin:fs|read_file|x")->command, "read_file");
    EXPECT_EQ(split_plugin_command("plugin:fs")->command, "");
    EXPECT_FALSE(split_plugin_command("get_backend_port"));
    EXPECT_EQ(not_found_message("nope"), "Command nope not found");
}

}  // namespace
