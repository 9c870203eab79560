// The real shell in a real window (under the display the test run provides).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <regex>

#include <httplib.h>

#include "support/shell_harness.hpp"

namespace {

using namespace quelda::testing;

// Returns the port from the shell's serving notice in its standard error, or 0 when no notice
// matches; 0 is never a served port, so the caller asserts against it.
std::uint16_t served_port(const std::string& stderr_text) {
    std::smatch match;
    std::regex notice(R"(\[host\] Serving frontend on http://localhost:(\d+)\n)");
    return std::regex_search(stderr_text, match, notice)
               ? static_cast<std::uint16_t>(std::stoi(match[1].str()))
               : 0;
}

TEST(Shell, ServesTheEmbeddedFrontEndAndThePageBoots) {
    ShellHome home;
    AppInstall install;
    ShellProcess shell({install.executable(), home.home(), home.environment(), {}});

    ASSERT_TRUE(shell.wait_for_stderr("Serving frontend on http://localhost:")) << shell.stderr_text();
    auto port = served_port(shell.stderr_text());
    ASSERT_NE(port, 0) << shell.stderr_text();

    // The boot beacon in host.log shows the page loaded and ran far enough to call the shell; the
    // wait allows up to 120 seconds.
    ASSERT_TRUE(shell.wait_for_host_log("Frontend boot beacon received", 120s))
        << shell.stderr_text() << shell.host_log();
    EXPECT_NE(shell.stderr_text().find(
                  "[host] Navigated window to http://localhost:" + std::to_string(port) + "\n"),
              std::string::npos);

    httplib::Client client("localhost", port);
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
    auto policy = page->get_header_value("Content-Security-Policy");
    // Accepts 'self', 'unsafe-inline' and one or more sha256 sources of 43 base64 characters plus
    // '=' (32 digest bytes take 44 characters), ending at a semicolon or the end of the header.
    std::regex script_src(
        R"(script-src 'self' 'unsafe-inline'( 'sha256-[A-Za-z0-9+/]{43}=')+(;|$))");
    EXPECT_TRUE(std::regex_search(policy, script_src)) << policy;
    EXPECT_NE(page->body.find("<div id=\"root\"></div>"), std::string::npos);

    // The port is remembered, so the page's origin (and its local storage) survives a restart.
    EXPECT_EQ(read_text(shell.data_dir() / "frontend.port"), std::to_string(port));

    shell.signal(SIGTERM);
    auto status = shell.wait_exit();
    ASSERT_TRUE(status);
    // Exiting normally, rather than dying by the signal, shows the shell handled SIGTERM itself.
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
}

TEST(Shell, AMissingDisplayIsAFailedBuild) {
    ShellHome home;
    auto environment = home.environment();
    // With DISPLAY naming a display the run does not provide and WAYLAND_DISPLAY empty, no display
    // can be opened; the shell must then end with status 101 and print its build error.
    environment["DISPLAY"] = ":9999";
    environment["WAYLAND_DISPLAY"] = "";
    ShellProcess shell({built_shell(), home.home(), environment, {}});
    auto status = shell.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 101);
    EXPECT_NE(shell.stderr_text().find("error while building Quelda"), std::string::npos)
        << shell.stderr_text();
}

}  // namespace
