// The page driver against a minimal framework app in a real window: script results, clicks,
// waiting for elements, screenshots, and a main window that the app rebuilds.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "support/page_driver.hpp"
#include "support/shell_harness.hpp"
// arriving_control_script: the page of the click test below, shared with the Node driver's tests.
#include "arriving_control_js.hpp"

namespace quelda::testing {
namespace {

class PageDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto environment = home_.environment();
        environment.merge(target_.environment());
        host_.emplace(ShellProcess::Options{QUELDA_PAGE_HOST, home_.home(), environment,
                                            target_.arguments()});
        auto attached = PageDriver::attach(target_);
        ASSERT_TRUE(attached) << attached.error() << "\n" << host_->stderr_text();
        page_ = std::move(*attached);
        ASSERT_TRUE(succeeded(page_->wait_for_selector("#press")));
    }

    ShellHome home_;
    AutomationTarget target_ = AutomationTarget::make();
    std::optional<ShellProcess> host_;
    std::unique_ptr<PageDriver> page_;
};

TEST_F(PageDriverTest, EvalReturnsTheValueAsJson) {
    struct Case {
        const char* expression;
        json expected;
    };
    const Case cases[] = {
        {"6 * 7", 42},
        {"document.title", "page host"},
        {"({ list: [1, 'two', null], nested: { yes: true } })",
         json{{"list", {1, "two", nullptr}}, {"nested", {{"yes", true}}}}},
        {"undefined", nullptr},
        {"new Promise((resolve) => setTimeout(() => resolve('later'), 50))", "later"},
        {"typeof window.__QUELDA__.invoke", "function"},
    };
    for (const auto& c : cases) {
        auto value = page_->eval(c.expression);
        ASSERT_TRUE(value) << c.expression << ": " << value.error();
        EXPECT_EQ(*value, c.expected) << c.expression;
    }
}

TEST_F(PageDriverTest, EvalReportsFailuresByTheirMessage) {
    struct Case {
        const char* expression;
        const char* message;
    };
    const Case cases[] = {
        {"Promise.reject(new Error('refused'))", "refused"},
        {"Promise.reject('plain text')", "plain text"},
        {"(() => { throw new TypeError('thrown'); })()", "thrown"},
        {"window.__QUELDA__.invoke('no_such_command')", "Command no_such_command not found"},
    };
    for (const auto& c : cases) {
        auto value = page_->eval(c.expression);
        ASSERT_FALSE(value) << c.expression << " gave " << value->dump();
        EXPECT_EQ(value.error(), c.message);
    }
}

TEST_F(PageDriverTest, ClicksReachThePageAndWaitsSeeLateElements) {
    ASSERT_TRUE(succeeded(page_->click("#press")));
    ASSERT_TRUE(succeeded(page_->click("#press")));
    EXPECT_TRUE(yields(page_->eval("document.getElementById('count').textContent"), json("2")));
    // The page adds #late a moment after the second click.
    ASSERT_TRUE(succeeded(page_->wait_for_selector("#late")));
    EXPECT_TRUE(yields(page_->eval("document.getElementById('late').textContent"), json("arrived")));

    auto missing = page_->wait_for_selector("#never", 300ms);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("#never"), std::string::npos) << missing.error();
    EXPECT_FALSE(page_->click("#never", 300ms));
}

// A control that arrives as a toast or a dialog does (see the script): a click at any moment of its
// arrival would do nothing. The driver's click waits until the control can take it, and it lands once.
TEST_F(PageDriverTest, AClickWaitsUntilTheControlCanTakeIt) {
    ASSERT_TRUE(succeeded(page_->eval(arriving_control_script)));
    ASSERT_TRUE(succeeded(page_->click(".arriving")));
    EXPECT_TRUE(yields(page_->eval("window.taken"), json({"second"})));

    // One below the fold is scrolled to, as the driver's own click would.
    ASSERT_TRUE(succeeded(page_->eval(R"((() => {
        const below = document.createElement('button');
        below.id = 'below';
        below.style.cssText = 'position: absolute; left: 40px; top: 1600px; width: 160px; height: 60px';
        below.addEventListener('click', () => window.taken.push('below'));
        document.body.appendChild(below);
        return true;
    })())")));
    ASSERT_TRUE(succeeded(page_->click("#below")));
    EXPECT_TRUE(yields(page_->eval("window.taken"), json({"second", "below"})));
}

TEST_F(PageDriverTest, ScreenshotIsAPngOfTheWebView) {
    auto png = test_artifact("page-driver-host.png");
    ASSERT_TRUE(succeeded(page_->screenshot(png)));
    std::ifstream in(png, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(header + 1), 3), "PNG");
    auto be32 = [&](int at) {
        return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
    };
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 400);
}

TEST_F(PageDriverTest, FollowsAMainWindowTheAppRebuilds) {
    ASSERT_TRUE(succeeded(page_->eval("window.oldPage = true")));
    // Not awaited: the page that would receive the answer is the one being destroyed. The script's
    // own result is lost with it ("Could not parse script result") when the app rebuilds the window
    // before the engine has handed that result back. Which comes first was up to the machine; the
    // page now stays busy after the call, so the rebuild wins and the driver follows from a lost
    // result, the harder of the two. The fresh page below is what shows the command arrived.
    std::ignore = page_->eval(
        "void (window.__QUELDA__.invoke('rebuild_main'), "
        "(() => { for (const start = Date.now(); Date.now() - start < 500;) {} })())");
    // The rebuilt window is a new page: the mark is gone once the driver has moved to it.
    ASSERT_TRUE(wait_until(
        [&] {
            auto fresh = page_->eval("window.oldPage === undefined && !!document.getElementById('press')");
            return fresh && *fresh == true;
        },
        120s));
    ASSERT_TRUE(succeeded(page_->click("#press")));
    EXPECT_TRUE(yields(page_->eval("document.getElementById('count').textContent"), json("1")));
}

}  // namespace
}  // namespace quelda::testing
