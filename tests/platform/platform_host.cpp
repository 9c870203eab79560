// A framework app with the platform plugins, the program's permission tables and a scripted file
// dialog, for tests of the platform commands in a real window. Its window "main" shows a blank
// page of the app's own scheme; the tests run script in it through the page driver.
//
// Test commands (bare names):
//   choose_next {"path": text or null}   what the next open or save dialog answers
//   emit {"event": text, "payload": any}  the app emits the event to every page
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "fw/acl/judge.hpp"
#include "fw/app.hpp"
#include "fw/fatal.hpp"
#include "fw/plugins.hpp"
#include "fw/plugins/desktop.hpp"
#include "quelda/permissions.hpp"

namespace {

constexpr std::string_view blank_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>platform host</title></head>
<body style="margin:0;background:#fff"><div id="ready">ready</div></body></html>
)";

// The native desktop, but with file dialogs that answer what the test chose.
class ScriptedDialogs final : public fw::plugins::Desktop {
public:
    void choose_file(const fw::plugins::FileDialogOptions&, PathAnswer done) override { done(take()); }
    void choose_save_path(const fw::plugins::FileDialogOptions&, PathAnswer done) override { done(take()); }
    void ask(const fw::plugins::MessageOptions& options, std::function<void(bool)> done) override {
        native_->ask(options, std::move(done));
    }
    void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override {
        native_->read_clipboard_text(std::move(done));
    }
    void write_clipboard_text(const std::string& text) override { native_->write_clipboard_text(text); }
    std::expected<void, std::string> open_uri(const std::string& uri) override {
        std::fprintf(stderr, "open_uri %s\n", uri.c_str());
        return {};
    }
    std::expected<void, std::string> reveal(const std::filesystem::path& path) override {
        std::fprintf(stderr, "reveal %s\n", path.c_str());
        return {};
    }

    void choose_next(std::optional<std::filesystem::path> path) {
        std::lock_guard lock(mutex_);
        next_ = std::move(path);
    }

private:
    std::optional<std::filesystem::path> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(next_, std::nullopt);
    }

    std::shared_ptr<fw::plugins::Desktop> native_ = fw::plugins::native_desktop();
    std::mutex mutex_;
    std::optional<std::filesystem::path> next_;
};

bool handle_test_command(const fw::AppHandle& app, const fw::Invoke& call, ScriptedDialogs& dialogs) {
    const auto& args = call.args();
    if (call.command() == "choose_next") {
        auto path = args.value("path", fw::json());
        dialogs.choose_next(path.is_string() ? std::optional<std::filesystem::path>(path.get<std::string>())
                                             : std::nullopt);
        call.resolve(nullptr);
        return true;
    }
    if (call.command() == "emit") {
        app->emit(args.value("event", ""), args.value("payload", fw::json()));
        call.resolve(nullptr);
        return true;
    }
    return false;
}

}  // namespace

int main() {
    fw::install_terminate_handler();
    std::fprintf(stderr, "platform host started as %d\n", static_cast<int>(::getpid()));
    auto tables = quelda::permission_tables();
    if (!tables) fw::fatal(tables.error());
    auto dialogs = std::make_shared<ScriptedDialogs>();

    fw::Builder builder;
    builder.plugin(fw::plugins::dialog(dialogs))
        .plugin(fw::plugins::clipboard(dialogs))
        .plugin(fw::plugins::opener(dialogs))
        .plugin(fw::plugins::process())
        .plugin(fw::plugins::fs());
    builder.judge(std::make_unique<fw::acl::Judge>(
        std::make_shared<const fw::acl::PermissionTables>(std::move(*tables))));
    builder.scheme_handler([](std::string_view path) -> std::optional<fw::SchemeResponse> {
        if (path != "/index.html") return std::nullopt;
        return fw::SchemeResponse{std::string(blank_page), "text/html", std::nullopt};
    });
    builder.invoke_handler([dialogs](const fw::AppHandle& app, const fw::Invoke& call) {
        return handle_test_command(app, call, *dialogs);
    });

    fw::WindowConfig window;
    window.title = "platform host";
    window.width = 640;
    window.height = 400;
    fw::AppContext context;
    context.config.product_name = "platform-host";
    context.config.version = "4.5.6";
    context.config.identifier = "org.example.platform-host";
    context.config.windows = {window};
    auto built = builder.build(std::move(context));
    if (!built) fw::fatal(built.error());
    (*built)->run([](const fw::AppHandle&, fw::RunEvent&) {});
}
