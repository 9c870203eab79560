// A minimal app on the framework for the page driver's own tests: the window "main" shows a fixture
// page from the app's own scheme, and the command "rebuild_main" destroys that window and creates
// it anew, the way the app's self-heal does.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"
#include "fw/fatal.hpp"

namespace {

constexpr std::string_view fixture_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>page host</title>
<style>body { margin: 0; background: #204060; color: white; font: 24px sans-serif; }
#press { position: absolute; left: 40px; top: 40px; width: 200px; height: 80px; }</style>
<script>
  // Listening from the head: the button takes its clicks from the moment it exists, before the
  // parser has reached the end of the page.
  let presses = 0;
  document.addEventListener("click", (event) => {
    if (event.target.id !== "press") return;
    presses += 1;
    document.getElementById("count").textContent = String(presses);
    if (presses === 2) {
      setTimeout(() => {
        const late = document.createElement("div");
        late.id = "late";
        late.textContent = "arrived";
        document.body.appendChild(late);
      }, 300);
    }
  });
</script>
</head><body>
<p id="count">0</p>
<button id="press">Press</button>
</body></html>
)";

std::atomic<bool> rebuilding{false};

fw::WindowConfig main_window() {
    fw::WindowConfig config;
    config.title = "page host";
    config.width = 640;
    config.height = 400;
    return config;
}

void rebuild_main(const fw::AppHandle& app) {
    rebuilding = true;
    if (auto* window = app->get_window("main")) (void)window->destroy();
    if (auto made = app->create_window(main_window()); !made) fw::fatal(made.error());
    rebuilding = false;
}

}  // namespace

int main() {
    fw::install_terminate_handler();
    fw::Builder builder;
    builder.scheme_handler([](std::string_view path) -> std::optional<fw::SchemeResponse> {
        if (path != "/index.html") return std::nullopt;
        return fw::SchemeResponse{std::string(fixture_page), "text/html", std::nullopt};
    });
    builder.invoke_handler([](const fw::AppHandle& app, const fw::Invoke& call) {
        if (call.command() != "rebuild_main") return false;
        call.resolve(nullptr);
        // Not from inside the handler: the call arrived through the view that is being destroyed.
        app->run_on_main([app] { rebuild_main(app); });
        return true;
    });

    fw::AppContext context;
    context.config.product_name = "page-host";
    context.config.identifier = "org.quelda.page-host";
    context.config.windows = {main_window()};
    auto built = builder.build(std::move(context));
    if (!built) fw::fatal(built.error());
    (*built)->run([](const fw::AppHandle&, fw::RunEvent& event) {
        if (event.kind == fw::RunEvent::Kind::ExitRequested && !event.exit_code && rebuilding) {
            event.prevent_exit = true;
        }
    });
}
