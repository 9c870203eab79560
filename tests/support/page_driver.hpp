#pragma once
// Drives the real page in the window "main" of a program built with the test seams, through
// WebKit's automation: WebKitWebDriver attaches to the program's inspector port and every call here
// is one WebDriver request.
//
//   AutomationTarget target = AutomationTarget::make();
//   // Start the program with target.arguments() and target.environment() added to its own.
//   auto page = PageDriver::attach(target);
//   ASSERT_TRUE(succeeded(page));
//   EXPECT_TRUE(yields((*page)->eval("window.__QUELDA__.invoke('get_backend_port')"), json(port)));
//   ASSERT_TRUE(succeeded((*page)->click("button#save")));
//   ASSERT_TRUE(succeeded((*page)->screenshot(test_artifact("main-window.png"))));
//
// Every failure comes back as a text: a rejected promise or thrown error of the page as its
// message, a WebDriver failure as "webdriver {error}: {message}".
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quelda::testing {

using json = nlohmann::json;
using namespace std::chrono_literals;

// How a program has to be started so that a PageDriver can attach to it: "--automation" lets the
// test build allow WebKit's automation, and WebKit serves its inspector on the chosen loopback port.
struct AutomationTarget {
    std::uint16_t inspector_port = 0;

    // A target on a port that was free a moment ago.
    static AutomationTarget make();
    std::vector<std::string> arguments() const;
    std::map<std::string, std::string> environment() const;
};

struct WireFailure;

class PageDriver {
public:
    // Starts WebKitWebDriver and opens a session on the target's window "main"; waits within the
    // bound for the program to come up.
    static std::expected<std::unique_ptr<PageDriver>, std::string> attach(
        const AutomationTarget& target, std::chrono::milliseconds bound = 120s);
    // Ends the session and the driver; the program itself is left running.
    ~PageDriver();
    PageDriver(const PageDriver&) = delete;
    PageDriver& operator=(const PageDriver&) = delete;

    // Evaluates a JavaScript expression in the page; a promise is awaited. The value comes back as
    // JSON (undefined as null); a rejection or exception as its message. A page load during the
    // call fails it: wait for the page a test means (its URL, a selector) before relying on eval.
    std::expected<json, std::string> eval(std::string_view expression);
    // Waits until an element matches the CSS selector, across page loads, within the bound.
    std::expected<void, std::string> wait_for_selector(std::string_view selector,
                                                       std::chrono::milliseconds bound = 120s);
    // Waits until the element can take a click (present, enabled, uncovered, not moving) and
    // clicks its centre with a real (synthesised) mouse click; a click that the page replaced,
    // covered or moved the element away from is tried again within the bound.
    std::expected<void, std::string> click(std::string_view selector,
                                           std::chrono::milliseconds bound = 120s);
    // The same for the element a JavaScript expression gives (null while there is none), for a
    // control found as a person finds it, by its text or role.
    std::expected<void, std::string> click_found(std::string_view find,
                                                 std::chrono::milliseconds bound = 120s);
    // Saves what the web view shows as a PNG file, creating its folder.
    std::expected<void, std::string> screenshot(const std::filesystem::path& png);
    std::expected<std::string, std::string> url();
    // Whether the window's side has ended the session (the page it drove went away with it).
    bool lost();

private:
    class Driver;
    PageDriver(std::unique_ptr<Driver> driver, std::string session);
    static std::expected<std::string, std::string> open_session(
        Driver& driver, std::chrono::steady_clock::time_point deadline);

    std::expected<json, std::string> command(std::string_view method, std::string_view path,
                                             const json& body = nullptr);
    std::expected<json, WireFailure> command_once(std::string_view method,
                                                         std::string_view path, const json& body);
    std::expected<void, std::string> follow_main_window();

    std::unique_ptr<Driver> driver_;
    std::string session_;
};

// For assertions on a driver's result: a failure shows its text.
template <typename T>
::testing::AssertionResult succeeded(const std::expected<T, std::string>& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.error();
}

// For assertions on a script's value: `EXPECT_TRUE(yields(page->eval("6 * 7"), json(42)));` shows
// the failure text or the value that came instead.
inline ::testing::AssertionResult yields(const std::expected<json, std::string>& result,
                                         const json& expected) {
    if (!result) return ::testing::AssertionFailure() << "failed: " << result.error();
    if (*result != expected) {
        return ::testing::AssertionFailure() << "gave " << result->dump() << ", not " << expected.dump();
    }
    return ::testing::AssertionSuccess();
}

// Where a test keeps a file for people to look at (screenshots): test-artifacts/ in the source
// tree, which is never committed.
std::filesystem::path test_artifact(std::string_view name);

}  // namespace quelda::testing
