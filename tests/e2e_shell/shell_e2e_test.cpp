// The real shell with the stand-in backend, driven in its real window: the front end boots, learns
// the backend's port and token, and hears `backend-ready`.
#include <fstream>
#include <string>

#include "shell_window_test.hpp"

namespace quelda::testing {
namespace {

// The NUL-separated entries of /proc/{pid}/cmdline or /proc/{pid}/environ.
std::vector<std::string> proc_entries(pid_t pid, std::string_view file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + std::string(file), std::ios::binary);
    std::vector<std::string> entries;
    for (std::string entry; std::getline(in, entry, '\0');) entries.push_back(entry);
    return entries;
}

std::optional<int> started_port(pid_t backend) {
    auto arguments = proc_entries(backend, "cmdline");
    auto port = std::ranges::find(arguments, "--port");
    if (port == arguments.end() || std::next(port) == arguments.end()) return std::nullopt;
    return std::stoi(*std::next(port));
}

std::optional<std::string> started_token(pid_t backend) {
    constexpr std::string_view name = "QUELDA_API_TOKEN=";
    for (const auto& entry : proc_entries(backend, "environ")) {
        if (entry.starts_with(name)) return entry.substr(name.size());
    }
    return std::nullopt;
}

class ShellE2eTest : public ShellWindowTest {
protected:
    // The first page comes from the app's own scheme; the set-up hook then moves the window to the
    // loopback origin, where the front end stays.
    void wait_for_loopback_page() {
        ASSERT_TRUE(wait_until(
            [&] {
                auto url = page_->url();
                return url && url->starts_with("http://localhost:");
            },
            within()))
            << "the window never left " << page_->url().value_or("?");
        ASSERT_TRUE(succeeded(page_->wait_for_selector("#root", within())));
    }

    void wait_for_booted_loopback_page() {
        ASSERT_TRUE(shell_->wait_for_lasting_page(within())) << shell_->host_log();
        ASSERT_NO_FATAL_FAILURE(wait_for_loopback_page());
    }
};

TEST_F(ShellE2eTest, FrontEndBootsAndLearnsTheBackendsPortAndToken) {
    install_.install_backend(QUELDA_STANDIN_BACKEND);
    ASSERT_NO_FATAL_FAILURE(start_shell());
    ASSERT_NO_FATAL_FAILURE(wait_for_booted_loopback_page());

    pid_t backend = backend_pid();
    auto port = started_port(backend);
    ASSERT_TRUE(port) << "the backend's arguments carry no port";
    EXPECT_TRUE(yields(page_->eval("window.__QUELDA__.invoke('get_backend_port')"), json(*port)));
    auto token = started_token(backend);
    ASSERT_TRUE(token);
    EXPECT_TRUE(yields(page_->eval("window.__QUELDA__.invoke('get_api_token')"), json(*token)));
}

TEST_F(ShellE2eTest, BackendReadyReachesAListenerWithThePort) {
    TempDir gate_folder("gate");
    install_.install_backend(gated_backend(gate_folder.path()));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    ASSERT_NO_FATAL_FAILURE(wait_for_booted_loopback_page());
    ASSERT_TRUE(yields(page_->eval("window.__QUELDA__.invoke('is_backend_ready')"), json(false)));

    // The listener is in place once this returns; the event itself is awaited after the gate opens.
    constexpr std::string_view listen = R"(new Promise((registered) => {
        window.readyHeard = new Promise((heard) => {
            window.__QUELDA__.listen('backend-ready', heard).then(() => registered(true));
        });
    }))";
    ASSERT_TRUE(succeeded(page_->eval(listen)));
    std::ofstream(gate_folder.path() / "gate") << "open\n";

    auto event = page_->eval("window.readyHeard");
    ASSERT_TRUE(event) << event.error();
    EXPECT_EQ((*event)["event"], "backend-ready");
    EXPECT_EQ((*event)["payload"], json(*started_port(backend_pid())));
    EXPECT_TRUE(yields(page_->eval("window.__QUELDA__.invoke('is_backend_ready')"), json(true)));

    // The front end moves on to its main view; keep a picture of it for people to look at.
    ASSERT_TRUE(succeeded(page_->wait_for_selector("header", within())));
    EXPECT_TRUE(succeeded(page_->screenshot(test_artifact("shell-main-view.png"))));
}

// The self-heal rebuilds a main window whose front end never booted; the rebuilt web view is under
// automation too, and the driver carries on in it. The heal's ten seconds run from the shell's
// setup: on a busy machine they can end before the test first reaches the page, and the mark it
// leaves may then land in the rebuilt page. The mark tells the pages apart only when it was left
// before the heal began, which it logs before it destroys the window.
TEST_F(ShellE2eTest, DriverCarriesOnInTheWindowTheSelfHealRebuilds) {
    install_.install_backend(QUELDA_STANDIN_BACKEND);
    ASSERT_NO_FATAL_FAILURE(start_shell({{"QUELDA_TEST_IGNORE_BOOT_BEACON", "1"}}));
    ASSERT_NO_FATAL_FAILURE(wait_for_loopback_page());
    // A mark sent while the heal swaps the windows may find no page to run in.
    auto marked = page_->eval("window.beforeHeal = true");
    const bool marked_the_old_page = !shell_->host_log().contains("Frontend did not signal boot");
    if (marked_the_old_page) {
        ASSERT_TRUE(succeeded(marked));
    }
    ASSERT_TRUE(shell_->wait_for_host_log("Main window recreated after white-window self-heal", within()))
        << shell_->host_log();

    // The rebuilt view shows a blank page before the front end's page commits.
    const std::string rebuilt_front_end =
        std::string(marked_the_old_page ? "window.beforeHeal === undefined && " : "") +
        "location.href.startsWith('http://localhost:') && !!document.getElementById('root')";
    ASSERT_TRUE(wait_until(
        [&] {
            auto fresh = page_->eval(rebuilt_front_end);
            return fresh && *fresh == true;
        },
        within()));
    EXPECT_TRUE(yields(page_->eval("window.__QUELDA__.invoke('get_backend_port')"),
                       json(*started_port(backend_pid()))));
    EXPECT_TRUE(shell_->running());
}

}  // namespace
}  // namespace quelda::testing
