// The platform plugins against a window-less application and a scripted desktop: the commands'
// answers, the scopes they apply, and what the dialogs admit for reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "fw/plugins.hpp"
#include "fw/plugins/desktop.hpp"
#include "runtime_hooks.hpp"
#include "support.hpp"

namespace fw::plugins {
namespace {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// An App with no windows whose main-thread posts run at once on the caller's thread. Plugin work
// may still go to the pool of two worker threads and answer from there, which is why Call waits on
// a condition variable.
class TestApp final : public App {
public:
    StateMap& state() override { return state_; }
    const AppContext& context() const override { return context_; }
    ThreadPool& pool() override { return pool_; }
    void emit(std::string_view, const json&) override {}
    // Whatever a plugin posts to the main thread has finished before run_on_main returns.
    void run_on_main(std::function<void()> fn) override { fn(); }
    Window* get_window(std::string_view) override { return nullptr; }
    // Window creation always fails, so no plugin under test opens a window.
    std::expected<Window*, std::string> create_window(const WindowConfig&) override {
        return std::unexpected("no windows here");
    }
    // Only records the code; the restart test reads it back.
    void request_exit(int code) override { exit_requests.push_back(code); }
    // Aborts, so a plugin that ends the process at once takes the whole test binary down instead
    // of passing unnoticed.
    [[noreturn]] void exit_now(int) override { std::abort(); }
    fsys::path resource_dir() const override { return {}; }

    // Tests write the configuration and package version here directly.
    AppContext context_;
    std::vector<int> exit_requests;

private:
    StateMap state_;
    ThreadPool pool_{2};
};

// Answers the dialogs as the test says and records what was asked of the desktop.
class ScriptedDesktop final : public Desktop {
public:
    // Both file dialogs record their options and answer at once with choice; nullopt answers as a
    // cancel.
    void choose_file(const FileDialogOptions& options, PathAnswer done) override {
        file_dialogs.push_back(options);
        done(choice);
    }
    void choose_save_path(const FileDialogOptions& options, PathAnswer done) override {
        file_dialogs.push_back(options);
        done(choice);
    }
    // Records the message box and answers with accept.
    void ask(const MessageOptions& options, std::function<void(bool)> done) override {
        messages.push_back(options);
        done(accept);
    }
    // Answers with whatever the last write left, or nothing before the first write.
    void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override { done(clipboard); }
    void write_clipboard_text(const std::string& text) override { clipboard = text; }
    std::expected<void, std::string> open_uri(const std::string& uri) override {
        opened.push_back(uri);
        return {};
    }
    std::expected<void, std::string> reveal(const fsys::path& path) override {
        revealed.push_back(path);
        return {};
    }

    // Tests set choice, accept and clipboard before a request. The recording lists grow with every
    // request, and the tests that compare them clear them first.
    std::optional<fsys::path> choice;
    bool accept = true;
    std::optional<std::string> clipboard;
    std::vector<FileDialogOptions> file_dialogs;
    std::vector<MessageOptions> messages;
    std::vector<std::string> opened;
    std::vector<fsys::path> revealed;
};

// A JSON reply leaves bytes empty; a binary reply sets ok, a null value and the bytes.
struct Answer {
    bool ok = false;
    json value;
    std::optional<std::vector<std::uint8_t>> bytes;
};

// One call of a page and its answer, which may come from another thread.
class Call {
public:
    // The call comes from window "main" of a local page. Both reply paths write into the shared
    // State, so wait sees whichever answered.
    explicit Call(std::string command, json args = json::object(), CommandScopes scopes = {})
        : state_(std::make_shared<State>()),
          invoke_(std::move(command), std::move(args), "main", "main", {Origin::Kind::Local, "quelda://localhost/"},
                  [state = state_](bool ok, json value) { state->set({ok, std::move(value), std::nullopt}); }) {
        // Set before any plugin sees the call, so its scope checks use them.
        invoke_.set_scopes(std::move(scopes));
        invoke_.set_binary_reply(
            [state = state_](std::vector<std::uint8_t> bytes) { state->set({true, nullptr, std::move(bytes)}); });
    }

    const Invoke& invoke() const { return invoke_; }

    // Waits up to ten seconds for either reply. On timeout it records a failure naming the command
    // and returns an Answer with ok false, so the test fails instead of hanging.
    Answer wait() const {
        std::unique_lock lock(state_->mutex);
        if (!state_->changed.wait_for(lock, 10s, [&] { return state_->answer.has_value(); })) {
            ADD_FAILURE() << invoke_.command() << " got no answer";
            return {};
        }
        return *state_->answer;
    }

private:
    // Shared with both reply callbacks through state_, so an answer that arrives after the Call is
    // gone still writes to live state.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Answer> answer;
        // Keeps only the latest answer; a second reply replaces the first.
        void set(Answer a) {
            std::lock_guard lock(mutex);
            answer = std::move(a);
            changed.notify_all();
        }
    };
    std::shared_ptr<State> state_;
    Invoke invoke_;
};

class PluginsTest : public ::testing::Test {
protected:
    // Each test gets its own folder under the temp folder, named from the process id and the test
    // name, and HOME points there. home_dir and "$HOME" in scopes then resolve inside it.
    void SetUp() override {
        root_ = fsys::temp_directory_path() / ("fw-plugins-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fsys::remove_all(root_);
        fsys::create_directories(root_);
        saved_home_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        ::setenv("HOME", root_.c_str(), 1);
        // The desktop-backed plugins share one ScriptedDesktop, so a test scripts them all through
        // desktop_.
        plugins_.push_back(fs());
        plugins_.push_back(dialog(desktop_));
        plugins_.push_back(clipboard(desktop_));
        plugins_.push_back(opener(desktop_));
        plugins_.push_back(process());
        // The built-in modules come after the platform plugins, and initialize runs over all of
        // them in that order.
        for (auto& module : detail::builtin_plugins()) plugins_.push_back(std::move(module));
        for (auto& plugin : plugins_) plugin->initialize(app_);
    }

    // HOME is put back only when it was set before the test.
    void TearDown() override {
        if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
        fsys::remove_all(root_);
    }

    // The plugin named in "plugin:{name}|…" handles the call; its answer is awaited.
    Answer call(std::string command, json args = json::object(), CommandScopes scopes = {}) {
        Call c(command, std::move(args), std::move(scopes));
        // "plugin:" is seven characters, so for "plugin:fs|read_file" find('|') is 9 and substr(7,
        // 2) gives "fs".
        auto name = command.substr(7, command.find('|') - 7);
        for (auto& plugin : plugins_) {
            if (plugin->name() == name) {
                // handle must claim the call; the answer is then awaited, whether it came during
                // handle or later from the pool.
                EXPECT_TRUE(plugin->handle(app_, c.invoke())) << command;
                return c.wait();
            }
        }
        ADD_FAILURE() << "no plugin for " << command;
        return {};
    }

    // Makes the parent folders and writes in binary mode, so the bytes on disk are exactly the
    // text's.
    fsys::path file(const std::string& relative, const std::string& text) {
        auto path = root_ / relative;
        fsys::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

    fsys::path root_;
    std::optional<std::string> saved_home_;
    std::shared_ptr<TestApp> app_ = std::make_shared<TestApp>();
    std::shared_ptr<ScriptedDesktop> desktop_ = std::make_shared<ScriptedDesktop>();
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

// The read scope starts empty. A path becomes readable only once a dialog returned it, and the
// refusal echoes the path as it was asked.
TEST_F(PluginsTest, AFileCanBeReadOnlyAfterTheOpenDialogChoseIt) {
    auto chosen = file("docs/letter.txt", "Dear Ms Example");
    auto before = call("plugin:fs|read_file", {{"path", chosen.string()}});
    EXPECT_FALSE(before.ok);
    EXPECT_EQ(before.value, "forbidden path: " + chosen.string());

    desktop_->choice = chosen;
    // Filters are a list of objects, each with a name and a list of extensions.
    auto opened = call("plugin:dialog|open", {{"filters", {{{"name", "Documents"}, {"extensions", {"txt", "pdf"}}}}}});
    ASSERT_TRUE(opened.ok) << opened.value;
    EXPECT_EQ(opened.value, chosen.string());

    auto after = call("plugin:fs|read_file", {{"path", chosen.string()}});
    ASSERT_TRUE(after.ok) << after.value;
    EXPECT_EQ(after.bytes, bytes_of("Dear Ms Example"));
    // Only that file: its neighbour stays forbidden.
    auto neighbour = file("docs/other.txt", "x");
    // Choosing a file admits that file alone, not its folder.
    EXPECT_FALSE(call("plugin:fs|read_file", {{"path", neighbour.string()}}).ok);
}

// The save dialog's answer is admitted for reading as well; title and defaultPath reach the
// desktop as title and default_path.
TEST_F(PluginsTest, ThePathChosenInTheSaveDialogIsAdmittedToo) {
    auto target = file("out/result.txt", "saved before");
    desktop_->choice = target;
    auto saved = call("plugin:dialog|save", {{"title", "Save"}, {"defaultPath", (root_ / "out").string()}});
    ASSERT_TRUE(saved.ok) << saved.value;
    EXPECT_EQ(saved.value, target.string());
    ASSERT_EQ(desktop_->file_dialogs.size(), 1u);
    EXPECT_EQ(desktop_->file_dialogs[0].title, "Save");
    EXPECT_EQ(desktop_->file_dialogs[0].default_path, root_ / "out");
    EXPECT_TRUE(call("plugin:fs|read_file", {{"path", target.string()}}).ok);
}

// A cancelled dialog answers ok with null rather than with an error.
TEST_F(PluginsTest, TheOpenDialogGetsTheFiltersAndTheCallingWindowAndCancelGivesNull) {
    desktop_->choice = std::nullopt;
    auto cancelled = call("plugin:dialog|open", {{"filters", {{{"name", "Documents"}, {"extensions", {"txt", "pdf"}}}}}});
    ASSERT_TRUE(cancelled.ok) << cancelled.value;
    EXPECT_TRUE(cancelled.value.is_null());
    ASSERT_EQ(desktop_->file_dialogs.size(), 1u);
    const auto& asked = desktop_->file_dialogs[0];
    EXPECT_EQ(asked.window_label, "main");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "Documents");
    EXPECT_EQ(asked.filters[0].extensions, (std::vector<std::string>{"txt", "pdf"}));

    // A filters value that is not a list is refused before any dialog opens, so the recorded count
    // stays at one.
    auto bad = call("plugin:dialog|open", {{"filters", "txt"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(desktop_->file_dialogs.size(), 1u);
}

// "dropped-not" shares a textual prefix with "dropped" and is still refused, so admission goes by
// whole path components. A path that climbs out with ".." and a relative path are refused too,
// each echoed as given.
TEST_F(PluginsTest, ADroppedFolderAdmitsEverythingBelowItAndNothingBeside) {
    auto inside = file("dropped/sub/deep.txt", "deep");
    auto beside = file("dropped-not/x.txt", "beside");
    detail::read_scope(*app_)->admit_dropped(root_ / "dropped");

    EXPECT_EQ(call("plugin:fs|read_file", {{"path", inside.string()}}).bytes, bytes_of("deep"));
    for (const auto& path : {beside.string(), (root_ / "dropped/../dropped-not/x.txt").string(), std::string("x.txt")}) {
        auto refused = call("plugin:fs|read_file", {{"path", path}});
        EXPECT_FALSE(refused.ok) << path;
        EXPECT_EQ(refused.value, "forbidden path: " + path);
    }
}

TEST_F(PluginsTest, ReadFileReportsBadArgumentsAndUnreadableFiles) {
    auto missing = root_ / "gone.txt";
    // Admitting a path does not need the file to exist; the read then fails with the system's
    // error text.
    detail::read_scope(*app_)->admit_file(missing);
    auto gone = call("plugin:fs|read_file", {{"path", missing.string()}});
    EXPECT_FALSE(gone.ok);
    EXPECT_NE(gone.value.get<std::string>().find("No such file"), std::string::npos) << gone.value;

    auto no_path = call("plugin:fs|read_file");
    EXPECT_FALSE(no_path.ok);
    // Built by invalid_args, with the command cut after the '|'.
    EXPECT_EQ(no_path.value, "invalid args `path` for command `read_file`: missing");
    // A number where the path's text belongs is refused as well.
    EXPECT_FALSE(call("plugin:fs|read_file", {{"path", 42}}).ok);
}

TEST_F(PluginsTest, StatTellsTheSizeOfAnAdmittedFileOnly) {
    auto chosen = file("docs/report.pdf", std::string(1234, 'x'));
    // stat keeps the same scope as read_file and refuses a path that was not admitted.
    EXPECT_EQ(call("plugin:fs|stat", {{"path", chosen.string()}}).value, "forbidden path: " + chosen.string());
    detail::read_scope(*app_)->admit_file(chosen);
    auto facts = call("plugin:fs|stat", {{"path", chosen.string()}});
    ASSERT_TRUE(facts.ok) << facts.value;
    EXPECT_EQ(facts.value, (json{{"size", 1234}, {"isFile", true}, {"isDirectory", false}}));

    // A dropped folder makes the folder itself visible to stat. A missing file below it fails with
    // the system's text, not as forbidden.
    detail::read_scope(*app_)->admit_dropped(root_ / "docs");
    EXPECT_EQ(call("plugin:fs|stat", {{"path", (root_ / "docs").string()}}).value["isDirectory"], true);
    auto missing = root_ / "docs/gone.txt";
    auto gone = call("plugin:fs|stat", {{"path", missing.string()}});
    EXPECT_FALSE(gone.ok);
    EXPECT_NE(gone.value.get<std::string>().find("No such file"), std::string::npos) << gone.value;
}

TEST_F(PluginsTest, ReadFileDeliversEveryByteOfALargeFile) {
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // 131 is odd, so i * 131 % 256 runs through all 256 byte values in every block of 256; a lost,
    // doubled or shifted chunk then shows as a mismatch.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 % 256);
    auto big = file("big.bin", content);
    detail::read_scope(*app_)->admit_file(big);
    auto read = call("plugin:fs|read_file", {{"path", big.string()}});
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, bytes_of(content));
}

// A sparse file: its size is what counts, nothing of it is read (or held in memory).
TEST_F(PluginsTest, AFileTooLargeForThePageIsRefusedBeforeItIsRead) {
    auto huge = file("huge.bin", "");
    // resize_file makes the file 3 << 30 = 3221225472 bytes long without writing data. The refusal
    // must therefore come from the size before any reading starts.
    std::filesystem::resize_file(huge, 3ull << 30);
    detail::read_scope(*app_)->admit_file(huge);
    auto refused = call("plugin:fs|read_file", {{"path", huge.string()}});
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, fmt::format("failed to read file at path {}: the file is too large (3221225472 bytes; "
                                         "the page can take at most 1610612733 bytes)",
                                         huge.string()));
}

// Paths without a size to go by: each is refused at once, and none is read into memory. The FIFO
// has a writer that never closes it and 64 KiB waiting, so a read to its end would never end, and
// neither would one of /dev/zero.
TEST_F(PluginsTest, OnlyARegularFileIsReadAndNoMoreOfItThanItsSize) {
    auto fifo = root_ / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, the FIFO does not block on open, and this process keeps a
    // writer on it, so a reader never sees end of file.
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string chunk(1 << 16, 'x');
    // Data waits in the pipe, so a read would find bytes at once rather than block.
    ASSERT_GT(::write(writer, chunk.data(), chunk.size()), 0);

    struct Case {
        fsys::path path;
        std::string refusal;
    };
    // The FIFO and /dev/zero are refused for their type. /proc/self/status reports a size of 0 yet
    // yields text when read, so the read stops once more arrives than the size allows.
    const Case cases[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"/proc/self/status", "the file holds more than its size of 0 bytes"},
    };
    // On Linux ru_maxrss counts KiB, so the peak may grow by less than 16 MiB across all three
    // refusals.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    for (const auto& c : cases) {
        detail::read_scope(*app_)->admit_file(c.path);
        auto refused = call("plugin:fs|read_file", {{"path", c.path.string()}});
        EXPECT_FALSE(refused.ok) << c.path;
        EXPECT_EQ(refused.value, fmt::format("failed to read file at path {}: {}", c.path.string(), c.refusal));
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB more at the peak";
    ::close(writer);
}

TEST_F(PluginsTest, MessageBoxesAnswerTrueForYesAndCarryTheirTexts) {
    struct Case {
        const char* command;
        bool user_accepts;
        MessageButtons buttons;
    };
    // confirm shows OK and Cancel, ask shows Yes and No, and message shows a single OK; the answer
    // is true exactly when the desktop accepts.
    const Case cases[] = {
        {"plugin:dialog|confirm", true, MessageButtons::OkCancel},
        {"plugin:dialog|confirm", false, MessageButtons::OkCancel},
        {"plugin:dialog|ask", true, MessageButtons::YesNo},
        {"plugin:dialog|ask", false, MessageButtons::YesNo},
        {"plugin:dialog|message", true, MessageButtons::Ok},
    };
    for (const auto& c : cases) {
        desktop_->accept = c.user_accepts;
        desktop_->messages.clear();
        // The kind text "warning" arrives as MessageKind::Warning.
        auto answer = call(c.command, {{"message", "Delete the rule?"}, {"title", "Quelda"}, {"kind", "warning"}});
        ASSERT_TRUE(answer.ok) << c.command << ": " << answer.value;
        EXPECT_EQ(answer.value, c.user_accepts) << c.command;
        ASSERT_EQ(desktop_->messages.size(), 1u);
        const auto& shown = desktop_->messages[0];
        EXPECT_EQ(shown.message, "Delete the rule?");
        EXPECT_EQ(shown.title, "Quelda");
        EXPECT_EQ(shown.kind, MessageKind::Warning);
        EXPECT_EQ(shown.buttons, c.buttons);
    }
}

TEST_F(PluginsTest, MessageBoxesRefuseBadArgumentsWithoutShowingAnything) {
    // No message at all, a message that is not text, an unknown kind and a title that is not text
    // are each refused, and the check on messages afterwards shows no box was shown for any of
    // them.
    const json bad_args[] = {
        json::object(),
        {{"message", 1}},
        {{"message", "m"}, {"kind", "shout"}},
        {{"message", "m"}, {"title", false}},
    };
    for (const auto& args : bad_args) {
        auto answer = call("plugin:dialog|confirm", args);
        EXPECT_FALSE(answer.ok) << args;
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args")) << answer.value;
    }
    EXPECT_TRUE(desktop_->messages.empty());
    // Without a kind, the box is Info.
    auto defaults = call("plugin:dialog|confirm", {{"message", "m"}});
    ASSERT_TRUE(defaults.ok);
    EXPECT_EQ(desktop_->messages.at(0).kind, MessageKind::Info);
}

TEST_F(PluginsTest, ClipboardTextGoesOutAndComesBack) {
    // The clipboard holds nothing at first, so a read before any write is an error.
    auto empty = call("plugin:clipboard-manager|read_text");
    EXPECT_FALSE(empty.ok);
    // A write answers ok with null.
    EXPECT_TRUE(call("plugin:clipboard-manager|write_text", {{"text", "[PERSON_1] wrote"}}).value.is_null());
    EXPECT_EQ(desktop_->clipboard, "[PERSON_1] wrote");
    EXPECT_EQ(call("plugin:clipboard-manager|read_text").value, "[PERSON_1] wrote");
    // A write without text is refused.
    EXPECT_FALSE(call("plugin:clipboard-manager|write_text").ok);
}

TEST_F(PluginsTest, OpenUrlOpensOnlyWhatTheOpenersScopeAllows) {
    // The scope's entries are url patterns with a trailing "*". A file URL, a javascript URL and
    // text that is no URL match none of them, and each is refused with the url echoed while
    // nothing is opened.
    const CommandScopes opener_scope{
        {json{{"url", "mailto:*"}}, json{{"url", "tel:*"}}, json{{"url", "http://*"}}, json{{"url", "https://*"}}},
        {}};
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"mailto:support@example.com", true},
        {"https://example.com/#download", true},
        {"tel:+491234", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        desktop_->opened.clear();
        auto answer = call("plugin:opener|open_url", {{"url", c.url}}, opener_scope);
        EXPECT_EQ(answer.ok, c.opened) << c.url;
        if (c.opened) {
            EXPECT_EQ(desktop_->opened, std::vector<std::string>{c.url});
        } else {
            EXPECT_EQ(answer.value, std::string("Not allowed to open url ") + c.url);
            EXPECT_TRUE(desktop_->opened.empty());
        }
    }
}

TEST_F(PluginsTest, OpenPathOpensTheDataAndLogsFoldersBelowHomeOnly) {
    // The entries admit the data folder, its logs folder and anything below logs, with $HOME
    // resolved to the test's HOME, root_.
    const CommandScopes data_scope{
        {json{{"path", "$HOME/.quelda"}}, json{{"path", "$HOME/.quelda/logs"}}, json{{"path", "$HOME/.quelda/logs/**"}}},
        {}};
    auto home = root_.string();
    struct Case {
        std::string path;
        bool opened;
    };
    // Home itself and a sibling of logs are refused. So is a path whose text starts inside logs
    // but climbs out with "..".
    const Case cases[] = {
        {home + "/.quelda", true},
        {home + "/.quelda/logs", true},
        {home + "/.quelda/logs/host.log", true},
        {home, false},
        {home + "/.quelda/crash-reports", false},
        {home + "/.quelda/logs/../../.ssh", false},
    };
    for (const auto& c : cases) {
        desktop_->opened.clear();
        auto answer = call("plugin:opener|open_path", {{"path", c.path}}, data_scope);
        EXPECT_EQ(answer.ok, c.opened) << c.path;
        if (c.opened) {
            EXPECT_EQ(desktop_->opened, std::vector<std::string>{"file://" + c.path});
        } else {
            EXPECT_EQ(answer.value, "Not allowed to open path " + c.path);
            EXPECT_TRUE(desktop_->opened.empty());
        }
    }
}

TEST_F(PluginsTest, RevealShowsTheItemInTheFileManager) {
    auto item = file("report.txt", "r");
    // No scopes are passed, and reveal still answers ok and hands the path through unchanged.
    ASSERT_TRUE(call("plugin:opener|reveal_item_in_dir", {{"path", item.string()}}).ok);
    EXPECT_EQ(desktop_->revealed, std::vector<fsys::path>{item});
}

// Restart only asks the loop to end with restart_exit_code; TestApp records the request, so
// nothing restarts during the test.
TEST_F(PluginsTest, RestartAnswersAndAsksTheLoopToEndWithTheRestartCode) {
    auto answer = call("plugin:process|restart");
    ASSERT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(app_->exit_requests, std::vector<int>{restart_exit_code});
}

TEST_F(PluginsTest, TheAppModuleAnswersTheApplicationsIdentity) {
    auto& config = app_->context_.config;
    config.product_name = "Quelda";
    config.identifier = "io.quelda.desktop";
    config.bundle_type = "unknown";
    config.version = "1.0.3";
    EXPECT_EQ(call("plugin:app|version").value, "1.0.3");
    EXPECT_EQ(call("plugin:app|name").value, "Quelda");
    EXPECT_EQ(call("plugin:app|identifier").value, "io.quelda.desktop");
    EXPECT_EQ(call("plugin:app|bundle_type").value, "unknown");

    config.version.reset();
    // With the configured version cleared, the package version is used: SemVer{2, 0, 1, "beta.1",
    // ""} reads "2.0.1-beta.1", and the empty last part adds nothing.
    app_->context_.package_version = SemVer{2, 0, 1, "beta.1", ""};
    EXPECT_EQ(call("plugin:app|version").value, "2.0.1-beta.1");
}

TEST_F(PluginsTest, ThePathModuleResolvesHomeAndJoinsParts) {
    // "home" resolves through HOME to root_, and a given path is joined onto it. The "desktop"
    // directory and a call without any directory are refused.
    EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "home"}}).value, root_.string());
    EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "home"}, {"path", ".quelda"}}).value,
              root_.string() + "/.quelda");
    EXPECT_FALSE(call("plugin:path|resolve_directory", {{"directory", "desktop"}}).ok);
    EXPECT_FALSE(call("plugin:path|resolve_directory").ok);

    struct Case {
        std::vector<std::string> parts;
        std::string joined;
    };
    // Trailing separators and empty parts drop out, and the result is made lexically normal: {"a",
    // "./b", "../c"} joins to "a/./b/../c", which becomes "a/c". A lone "/" stays "/", and no
    // parts give ".".
    const Case cases[] = {
        {{"/home/u", ".quelda", "logs"}, "/home/u/.quelda/logs"},
        {{"/home/u/", ".quelda/"}, "/home/u/.quelda"},
        {{"/home/u", "", "logs"}, "/home/u/logs"},
        {{"a", "./b", "../c"}, "a/c"},
        {{"/"}, "/"},
        {{}, "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("plugin:path|join", {{"paths", c.parts}}).value, c.joined) << json(c.parts);
    }
    // A part that is not text is refused.
    EXPECT_FALSE(call("plugin:path|join", {{"paths", {"a", 1}}}).ok);
}

TEST_F(PluginsTest, GrantedCommandsThisPlatformDoesNotCarryOutSaySo) {
    // One command per plugin, built-in modules included, that its plugin accepts but does not
    // carry out; each answers the not_available text as an error.
    for (const char* command : {"plugin:window|theme", "plugin:webview|webview_size", "plugin:menu|new",
                                "plugin:tray|new", "plugin:image|size", "plugin:resources|close",
                                "plugin:event|emit_to", "plugin:app|framework_version", "plugin:path|basename",
                                "plugin:fs|write_file", "plugin:dialog|pick_color", "plugin:process|exit",
                                "plugin:opener|open_everything", "plugin:clipboard-manager|clear"}) {
        auto answer = call(command);
        EXPECT_FALSE(answer.ok) << command;
        EXPECT_EQ(answer.value, "not available on this platform") << command;
    }
}

}  // namespace
}  // namespace fw::plugins
