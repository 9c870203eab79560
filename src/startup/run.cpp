/*
 * Starts the shell in a fixed order. The app context is built on a large-stack thread, a crash
 * hook is installed with its version, and the backend port and API token are made. The builder is
 * then given its plugins, the loopback server on the frontend port, an asset scheme handler, the
 * managed state and its hooks. Any failure along the way ends the process through fw::fatal. The
 * frontend port is remembered only after the build succeeds, and then the main thread is handed to
 * the event loop.
 */
#include "startup/run.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "commands.hpp"
#include "crash/panic_hook.hpp"
#include "fw/acl/judge.hpp"
#include "fw/app.hpp"
#include "fw/assets.hpp"
#include "fw/fatal.hpp"
#include "fw/loopback_server.hpp"
#include "fw/plugins.hpp"
#include "fw/plugins/desktop.hpp"
#include "host_log.hpp"
#include "platform/child_process.hpp"
#include "quelda/app_config.hpp"
#include "quelda/embedded_assets.hpp"
#include "startup/first_start.hpp"
#include "startup/ports.hpp"
#include "startup/token.hpp"
#include "state.hpp"
#include "supervisor/run_events.hpp"
#include "supervisor/setup.hpp"
#include "update/available_update.hpp"
#include "window/focus.hpp"
#include "window/page_lost.hpp"

namespace quelda {
namespace {

// Stack for the thread that builds the generated context: 8 * 1024 * 1024 bytes is 8 MiB.
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

#ifdef QUELDA_TEST_BUILD
// The open dialog of a test build answers with the file named in QUELDA_TEST_OPEN_FILE instead of
// showing itself, so that a test in the real window can open a file; everything else is native.
class ChosenFileDesktop final : public fw::plugins::Desktop {
public:
    ChosenFileDesktop(std::shared_ptr<Desktop> native, std::filesystem::path chosen)
        : native_(std::move(native)), chosen_(std::move(chosen)) {}

    // The options are ignored and no dialog is shown; every other call is forwarded to the native
    // desktop.
    void choose_file(const fw::plugins::FileDialogOptions&, PathAnswer done) override { done(chosen_); }
    void choose_save_path(const fw::plugins::FileDialogOptions& options, PathAnswer done) override {
        native_->choose_save_path(options, std::move(done));
    }
    void ask(const fw::plugins::MessageOptions& options, std::function<void(bool)> done) override {
        native_->ask(options, std::move(done));
    }
    void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override {
        native_->read_clipboard_text(std::move(done));
    }
    void write_clipboard_text(const std::string& text) override { native_->write_clipboard_text(text); }
    std::expected<void, std::string> open_uri(const std::string& uri) override { return native_->open_uri(uri); }
    std::expected<void, std::string> reveal(const std::filesystem::path& path) override { return native_->reveal(path); }

private:
    std::shared_ptr<Desktop> native_;
    std::filesystem::path chosen_;
};

std::unique_ptr<fw::Plugin> dialog_plugin() {
    // Without the variable, a test build gets the plain dialog plugin.
    const char* chosen = std::getenv("QUELDA_TEST_OPEN_FILE");
    if (!chosen) return fw::plugins::dialog();
    return fw::plugins::dialog(std::make_shared<ChosenFileDesktop>(fw::plugins::native_desktop(), chosen));
}
#else
std::unique_ptr<fw::Plugin> dialog_plugin() { return fw::plugins::dialog(); }
#endif

// Shared between build_context and the context thread; result starts as an error and is replaced
// by whatever generated_context returns, and it is read only after the join.
struct ContextThread {
    const fw::EmbeddedAssets* assets;
    std::expected<fw::AppContext, std::string> result = std::unexpected("not built");
};

void* context_thread_main(void* data) {
    fw::set_thread_name("context");
    auto* slot = static_cast<ContextThread*>(data);
    slot->result = generated_context(*slot->assets);
    return nullptr;
}

// Step 1: the context is built on a thread of its own with an 8 MiB stack, which run joins.
fw::AppContext build_context() {
    ContextThread slot{&embedded_assets()};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_size);
    pthread_t thread;
    // The slot lives on this stack frame, which stays alive because the thread is joined before
    // the function returns.
    int error = pthread_create(&thread, &attributes, context_thread_main, &slot);
    pthread_attr_destroy(&attributes);
    if (error != 0) fw::fatal("unable to create thread with 8MiB stack");
    pthread_join(thread, nullptr);
    if (!slot.result) {
        std::fprintf(stderr, "generated application context failed during creation: %s\n",
                     slot.result.error().c_str());
        std::fflush(stderr);
        // _Exit runs no exit handlers and flushes nothing, hence the explicit fflush above.
        std::_Exit(101);
    }
    return std::move(*slot.result);
}

std::uint16_t random_frontend_candidate() {
    // Seeded once from random_device on the first call; the distribution's bounds are inclusive,
    // so candidates run from 15000 to 24999.
    static std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(15000, 24999)(generator));
}

}  // namespace

[[noreturn]] void run() {
    // A closed pipe is reported as an error where it is written; it never ends the shell.
    std::signal(SIGPIPE, SIG_IGN);

    // Built first: the version for the crash hook, and the config, assets and permissions used
    // below, all come from it.
    fw::AppContext context = build_context();

    std::string app_version = context.config.version.value_or("unknown");
    crash::install_panic_hook(app_version);

    // Fails only when no loopback TCP socket can be bound at all.
    auto backend_port = pick_backend_port();
    if (!backend_port) fw::fatal("failed to bind to port 0");

    auto token = make_api_token();
    if (!token) fw::fatal("failed to read random bytes from the operating system");

    fw::Builder builder;
    builder.plugin(fw::plugins::single_instance(context.config.identifier, focus_main_window))
        .plugin(fw::plugins::shell())
        .plugin(dialog_plugin())
        .plugin(fw::plugins::clipboard())
        .plugin(fw::plugins::opener())
        .plugin(fw::plugins::process())
        .plugin(fw::plugins::updater())
        .plugin(fw::plugins::fs());

    // Tries the port remembered from the last launch before any random one.
    auto frontend_port = pick_frontend_port(read_previous_frontend_port(), random_frontend_candidate);
    if (!frontend_port) fw::fatal("failed to find unused port for frontend");
    notice(fmt::format("Serving frontend on http://localhost:{}", *frontend_port));

    builder.plugin(std::make_unique<fw::LoopbackServerPlugin>(*frontend_port));
    // Captures copies of the assets and the CSP; a path with no asset answers nothing.
    builder.scheme_handler(
        [assets = context.assets,
         csp = context.config.csp](std::string_view path) -> std::optional<fw::SchemeResponse> {
            auto found = fw::lookup_asset(assets, path, csp);
            if (!found) return std::nullopt;
            return fw::SchemeResponse{std::string(found->bytes.begin(), found->bytes.end()),
                                      std::move(found->content_type), std::move(found->csp)};
        });

    // Built from *token before BackendToken below moves the token out.
    SetupParams params{*token, app_version, frontend_port, *backend_port, false};

    // FirstStart is read once here from the mark on disk and holds whether the first start is
    // still under way.
    builder.manage<BackendPort>(*backend_port)
        .manage<BackendReady>()
        .manage<FrontendBooted>()
        .manage<HealInFlight>()
        .manage<SidecarChild>()
        .manage<BackendToken>(std::move(*token))
        .manage<PendingUpdate>()
        .manage<FirstStart>(!first_start_ended_before());

    // One LostPageReloader, made for the frontend origin, is kept in the closure and reused for
    // every ended web process.
    builder.on_web_process_ended(
        [reloader = LostPageReloader(frontend_origin(*frontend_port))](
            const fw::AppHandle& app, std::string_view label, std::string_view reason) mutable {
            reloader.page_ended(app, label, reason);
        });
    builder.judge(std::make_unique<fw::acl::Judge>(context.permissions));
    builder.invoke_handler(handle_invoke);
    // The parameters move into the closure and then, once, into on_setup.
    builder.setup([params = std::move(params)](const fw::AppHandle& app) mutable {
        on_setup(app, std::move(params));
    });

    auto app = builder.build(std::move(context));
    if (!app) fw::fatal(fmt::format("error while building Quelda: {}", app.error()));
    // Only the instance that goes on to run keeps its port (a second launch ended in the build).
    remember_frontend_port(*frontend_port);
    (*app)->run(on_run_event);
    // The event loop ends the process itself; coming back from it must not be taken for success.
    fw::fatal("the event loop returned");
}

}  // namespace quelda
