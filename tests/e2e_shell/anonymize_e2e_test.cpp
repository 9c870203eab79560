// The anonymized result in the real shell's window with the stand-in backend: its saved files land
// in the download folder, a second save of one name beside the first, and the copy for a language
// model reaches the desktop's clipboard.
#include <fmt/format.h>

#include "shell_window_test.hpp"

namespace quelda::testing {
namespace {

namespace fsys = std::filesystem;

// Finds controls as a person does: buttons by their visible text or label (tabs are not buttons).
constexpr std::string_view page_helpers = R"js((() => {
  const button = (name) => [...document.querySelectorAll("button:not([role=tab])")].find(
    (b) => b.textContent.trim() === name || b.getAttribute("aria-label") === name);
  window.__test = {
    ready: (name) => { const b = button(name); return !!b && !b.disabled; },
    click: (name) => { const b = button(name); if (!b || b.disabled) return false; b.click(); return true; },
    shows: (text) => document.body.innerText.includes(text),
    fill: (selector, value) => {
      const field = document.querySelector(selector);
      if (!field) return false;
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      return true;
    },
  };
  return true;
})())js";

// The doubled backslashes reach the script as the two characters \n, so JavaScript turns them into
// line breaks inside the double-quoted literal of the fill call; the text holds no double quote,
// which that unescaped insertion relies on.
constexpr std::string_view letter =
    "Dear Anna Schmidt,\\nplease write to anna.schmidt@example.org.\\nAnna Schmidt";

class AnonymizeShellTest : public ShellWindowTest {
protected:
    // Dumps the text as a JSON string, so a name reaches a page script as a quoted, escaped
    // literal.
    std::string js(std::string_view text) { return json(text).dump(); }

    bool page_says(std::string_view call) {
        auto answer = page_->eval(fmt::format("window.__test && window.__test.{}", call));
        // A failed evaluation, missing helpers or any answer other than exactly true counts as
        // false, so polling callers simply try again.
        return answer && *answer == json(true);
    }

    ::testing::AssertionResult eventually(std::string_view call, std::chrono::milliseconds bound = 120s) {
        if (wait_until([&] { return page_says(call); }, within(bound))) return ::testing::AssertionSuccess();
        // The failure names the call that never held and carries the shell's stderr for diagnosis.
        return ::testing::AssertionFailure() << call << " never held\n" << shell_->stderr_text();
    }

    ::testing::AssertionResult press(std::string_view name) {
        // Retries the click until the helper reports it landed, so a button that appears or
        // becomes enabled late is still pressed, and pressed only once.
        return eventually(fmt::format("click({})", js(name)));
    }

    fsys::path downloads() const { return home_.home() / "Downloads"; }
};

TEST_F(AnonymizeShellTest, SavesLandUnderFreshNamesAndTheCopyReachesTheClipboard) {
    install_.install_backend(QUELDA_STANDIN_BACKEND);
    // No user-dirs.dirs of the machine's user: the download folder is the home's.
    ASSERT_NO_FATAL_FAILURE(start_shell({{"XDG_CONFIG_HOME", (home_.home() / ".config").string()}}));
    // The helpers are installed only after the textarea exists, because the fill call targets it.
    ASSERT_TRUE(succeeded(page_->wait_for_selector("textarea", within()))) << shell_->stderr_text();
    ASSERT_TRUE(yields(page_->eval(page_helpers), json(true)));

    ASSERT_TRUE(yields(page_->eval(fmt::format("__test.fill('textarea', \"{}\")", letter)), json(true)));
    ASSERT_TRUE(press("Load Text"));
    ASSERT_TRUE(press("Detect PII"));
    ASSERT_TRUE(press("Anonymize"));
    // The enabled copy button is the sign that anonymizing has finished.
    ASSERT_TRUE(eventually("ready('Copy for LLM')"));

    auto first = downloads() / "pasted-text_anonymized.txt";
    // A second save under the same name is expected beside the first with " (1)" added, not over
    // it.
    auto second = downloads() / "pasted-text_anonymized (1).txt";
    ASSERT_TRUE(press(".txt"));
    ASSERT_TRUE(eventually("shows('Saved anonymized .txt')"));
    // Waiting for the placeholder rather than just the file makes sure its content is the
    // anonymized text.
    ASSERT_TRUE(wait_until([&] { return read_text(first).find("[PERSON_1]") != std::string::npos; }, within()));
    ASSERT_TRUE(press(".txt"));
    // The second save must match the first exactly.
    ASSERT_TRUE(wait_until([&] { return read_text(second) == read_text(first); }, within()))
        << shell_->stderr_text();
    EXPECT_EQ(read_text(first).find("Anna Schmidt"), std::string::npos);

    ASSERT_TRUE(press("Copy for LLM"));
    ASSERT_TRUE(eventually("shows('Copied! Paste into your AI tool')"));
    // Reads the clipboard back through the clipboard plugin's command, so the check sees what the
    // desktop holds rather than the page's own copy.
    auto copied = page_->eval("window.__QUELDA__.invoke('plugin:clipboard-manager|read_text')");
    ASSERT_TRUE(succeeded(copied));
    auto text = copied->get<std::string>();
    EXPECT_TRUE(text.starts_with("IMPORTANT: The following text contains anonymized placeholders")) << text;
    EXPECT_EQ(text.substr(242), read_text(first));
    ASSERT_TRUE(succeeded(page_->screenshot(test_artifact("anonymize-result-shell.png"))));
}

}  // namespace
}  // namespace quelda::testing
