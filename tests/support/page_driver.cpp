#include "support/page_driver.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "support/test_system.hpp"
// The page-side halves of a click (clickable_script) and of a wait for an element
// (wait_for_selector_script), shared with the Node driver: tests/support/*.js.
#include "clickable_js.hpp"
#include "wait_for_selector_js.hpp"

extern char** environ;

namespace quelda::testing {

// A request that failed: `error` is the driver's error code, empty when it never answered.
struct WireFailure {
    std::string error;
    std::string text;
};

namespace {

constexpr std::string_view driver_program = "WebKitWebDriver";
// Long enough for any page work a test awaits; a hung promise still fails the test.
constexpr auto script_timeout = 60s;
constexpr auto request_margin = 10s;
// How long a rebuilt main window may take to appear to the driver.
constexpr std::chrono::milliseconds main_window_bound = 30s;

WireFailure wire_error(const json& value) {
    auto error = value.value("error", "unknown error");
    return {error, fmt::format("webdriver {}: {}", error, value.value("message", ""))};
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::expected<std::vector<unsigned char>, std::string> decode_base64(const std::string& text) {
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), "\n\r", &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::unexpected("the screenshot is not Base64");
    }
    bytes.resize(length);
    return bytes;
}

// The program's page is gone for good (its web process ended): waiting on cannot bring it back.
bool session_lost(const std::string& error) { return error.starts_with("webdriver invalid session id"); }

// A click the page did not take: the element moved, was replaced or covered between the driver's
// aim and its press. It is tried again.
bool missed_click(const std::string& error) {
    return error == "stale element reference" || error == "element click intercepted" ||
           error == "element not interactable";
}

}  // namespace

// The WebKitWebDriver process and the HTTP connection to it.
class PageDriver::Driver {
public:
    static std::expected<std::unique_ptr<Driver>, std::string> start(const AutomationTarget& target) {
        auto driver = std::unique_ptr<Driver>(new Driver(free_loopback_port()));
        if (auto spawned = driver->spawn(target); !spawned) return std::unexpected(spawned.error());
        return driver;
    }

    ~Driver() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!wait_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s, 50ms)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove(log_path_, ignored);
    }

    std::expected<json, WireFailure> request(std::string_view method, std::string_view path,
                                             const json& body, std::chrono::milliseconds bound) {
        std::string url = fmt::format("http://127.0.0.1:{}{}", port_, path);
        std::string sent = body.is_null() ? std::string() : body.dump();
        std::string received;
        std::unique_ptr<curl_slist, HeaderListCleanup> headers(
            curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
        curl_easy_reset(curl_.get());
        curl_easy_setopt(curl_.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_.get(), CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
        curl_easy_setopt(curl_.get(), CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl_.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(bound.count()));
        curl_easy_setopt(curl_.get(), CURLOPT_HTTPHEADER, headers.get());
        if (method == "POST") {
            curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDS, sent.c_str());
            curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(sent.size()));
        }
        curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, append_body);
        curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, &received);
        if (CURLcode code = curl_easy_perform(curl_.get()); code != CURLE_OK) {
            return std::unexpected(WireFailure{"", fmt::format("webdriver request {} {} failed: {}",
                                                               method, path, curl_easy_strerror(code))});
        }
        long status = 0;
        curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
        json answer = json::parse(received, nullptr, false);
        if (!answer.is_object() || !answer.contains("value")) {
            return std::unexpected(WireFailure{"", fmt::format("webdriver answered {} {} with status {}: {}",
                                                               method, path, status, received)});
        }
        if (status >= 400) return std::unexpected(wire_error(answer["value"]));
        return answer["value"];
    }

    // What the driver printed, for a failure message.
    std::string log() const { return read_text(log_path_); }

private:
    explicit Driver(std::uint16_t port)
        : port_(port),
          log_path_(std::filesystem::temp_directory_path() /
                    fmt::format("quelda-webdriver-{}-{}.log", ::getpid(), port)),
          curl_(curl_easy_init()) {}

    std::expected<void, std::string> spawn(const AutomationTarget& target) {
        std::vector<std::string> arguments{
            std::string(driver_program), fmt::format("--port={}", port_),
            fmt::format("--target=127.0.0.1:{}", target.inspector_port)};
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        int error = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = -1;
            return std::unexpected(
                fmt::format("cannot start {}: {}", driver_program, std::strerror(error)));
        }
        return {};
    }

    std::uint16_t port_;
    pid_t pid_ = -1;
    std::filesystem::path log_path_;
    std::unique_ptr<CURL, CurlCleanup> curl_;
};

AutomationTarget AutomationTarget::make() { return AutomationTarget{free_loopback_port()}; }

std::vector<std::string> AutomationTarget::arguments() const { return {"--automation"}; }

std::map<std::string, std::string> AutomationTarget::environment() const {
    return {{"WEBKIT_INSPECTOR_SERVER", fmt::format("127.0.0.1:{}", inspector_port)}};
}

std::expected<std::unique_ptr<PageDriver>, std::string> PageDriver::attach(
    const AutomationTarget& target, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    auto driver = Driver::start(target);
    if (!driver) return std::unexpected(driver.error());
    auto session = open_session(**driver, deadline);
    if (!session) {
        return std::unexpected(fmt::format("no automation session within {} ms: {}\n{}",
                                           bound.count(), session.error(), (*driver)->log()));
    }
    auto page = std::unique_ptr<PageDriver>(new PageDriver(std::move(*driver), *session));
    auto timeouts = page->command(
        "POST", "/timeouts",
        json{{"script", std::chrono::duration_cast<std::chrono::milliseconds>(script_timeout).count()}});
    if (!timeouts) return std::unexpected(timeouts.error());
    return page;
}

std::expected<std::string, std::string> PageDriver::open_session(
    Driver& driver, std::chrono::steady_clock::time_point deadline) {
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    };
    if (!wait_until([&] { return driver.request("GET", "/status", nullptr, 2s).has_value(); }, left(), 50ms)) {
        return std::unexpected("the driver did not answer");
    }
    // Commands never wait for page loads: a load that the app cuts short by rebuilding its window
    // would hold them up for minutes. Tests wait for what they need to see instead.
    json capabilities{{"capabilities", {{"alwaysMatch", {{"pageLoadStrategy", "none"}}}}}};
    // The driver refuses at once while the program's inspector is not listening yet. A request
    // without an answer is not sent again: the driver may still be opening that session.
    std::string failure;
    while (left() > 0ms) {
        auto created = driver.request("POST", "/session", capabilities, left());
        if (created) return created->value("sessionId", "");
        failure = created.error().text;
        if (created.error().error.empty()) break;
        std::this_thread::sleep_for(50ms);
    }
    return std::unexpected(failure);
}

PageDriver::PageDriver(std::unique_ptr<Driver> driver, std::string session)
    : driver_(std::move(driver)), session_(std::move(session)) {}

PageDriver::~PageDriver() { (void)driver_->request("DELETE", "/session/" + session_, nullptr, 5s); }

std::expected<json, std::string> PageDriver::eval(std::string_view expression) {
    // The expression runs inside a promise chain so that a thrown error and a rejection arrive
    // alike, as a message rather than as a driver failure.
    auto script = fmt::format(R"(
return Promise.resolve().then(() => (
{}
)).then(
  (value) => ({{ ok: true, value: value === undefined ? null : value }}),
  (error) => ({{ ok: false, error: error instanceof Error ? error.message : String(error) }}));
)",
                              expression);
    auto answer = command("POST", "/execute/sync", json{{"script", script}, {"args", json::array()}});
    if (!answer) return std::unexpected(answer.error());
    if (!answer->value("ok", false)) return std::unexpected(answer->value("error", "script failed"));
    return (*answer)["value"];
}

std::expected<void, std::string> PageDriver::wait_for_selector(std::string_view selector,
                                                               std::chrono::milliseconds bound) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + bound;
    std::string failure = fmt::format("no element matches `{}` within {} ms", selector, bound.count());
    // A page load in between ends the script early; the wait goes on in the new page.
    while (clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        auto slice = std::min<std::chrono::milliseconds>(left, script_timeout - 5s);
        auto found = command("POST", "/execute/sync",
                             json{{"script", wait_for_selector_script}, {"args", {selector, slice.count()}}});
        if (found && *found == true) return {};
        if (!found) failure = found.error();
        if (!found && session_lost(failure)) break;
    }
    return std::unexpected(failure);
}

std::expected<void, std::string> PageDriver::click(std::string_view selector,
                                                   std::chrono::milliseconds bound) {
    return click_found(fmt::format("document.querySelector({})", json(selector).dump()), bound);
}

std::expected<void, std::string> PageDriver::click_found(std::string_view find,
                                                         std::chrono::milliseconds bound) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + bound;
    auto script = fmt::format("const find = () => ({});\n{}", find, clickable_script);
    std::string failure = fmt::format("`{}` never took a click within {} ms", find, bound.count());
    // A page load in between ends the script early; the element is looked for in the new page.
    do {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        auto slice = std::clamp<std::chrono::milliseconds>(left, 0ms, script_timeout - 5s);
        auto found = command("POST", "/execute/sync",
                             json{{"script", script}, {"args", {slice.count()}}});
        if (!found) {
            failure = found.error();
            if (session_lost(failure)) break;
            continue;
        }
        if (found->is_string()) {
            failure = fmt::format("`{}` never took a click within {} ms: {}", find, bound.count(),
                                  found->get<std::string>());
            continue;
        }
        if (!found->is_object() || found->empty()) {
            return std::unexpected(fmt::format("no element reference for `{}`: {}", find, found->dump()));
        }
        auto id = found->begin().value().get<std::string>();
        auto clicked = command_once("POST", fmt::format("/element/{}/click", id), json::object());
        if (!clicked) {
            // The app may rebuild its main window; the click is then tried in the new one.
            if (clicked.error().error == "no such window") {
                if (auto followed = follow_main_window(); !followed) return followed;
                failure = clicked.error().text;
                continue;
            }
            if (missed_click(clicked.error().error)) {
                failure = clicked.error().text;
                continue;
            }
            return std::unexpected(clicked.error().text);
        }
        // The press is handled by the time the driver answers. A page that went away with it (a
        // link, a reload) took the click.
        auto reached = eval("window.__e2eClick ? window.__e2eClick.reached : true");
        if (!reached || *reached == true) return {};
        failure = fmt::format("the click on `{}` did not reach it", find);
    } while (clock::now() < deadline);
    return std::unexpected(failure);
}

std::expected<void, std::string> PageDriver::screenshot(const std::filesystem::path& png) {
    auto encoded = command("GET", "/screenshot");
    if (!encoded) return std::unexpected(encoded.error());
    if (!encoded->is_string()) return std::unexpected("the screenshot is not a text");
    auto bytes = decode_base64(encoded->get<std::string>());
    if (!bytes) return std::unexpected(bytes.error());
    std::filesystem::create_directories(png.parent_path());
    std::ofstream out(png, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!out) return std::unexpected(fmt::format("cannot write {}", png.string()));
    return {};
}

std::expected<std::string, std::string> PageDriver::url() {
    auto answer = command("GET", "/url");
    if (!answer) return std::unexpected(answer.error());
    return answer->get<std::string>();
}

bool PageDriver::lost() {
    auto answer = command_once("GET", "/url", nullptr);
    return !answer && answer.error().error == "invalid session id";
}

std::expected<json, std::string> PageDriver::command(std::string_view method, std::string_view path,
                                                     const json& body) {
    auto answer = command_once(method, path, body);
    // The app may rebuild its main window; the session then follows the new one.
    if (!answer && answer.error().error == "no such window") {
        if (auto followed = follow_main_window(); !followed) return std::unexpected(followed.error());
        answer = command_once(method, path, body);
    }
    if (!answer) return std::unexpected(answer.error().text);
    return *answer;
}

std::expected<json, WireFailure> PageDriver::command_once(std::string_view method,
                                                          std::string_view path, const json& body) {
    return driver_->request(method, fmt::format("/session/{}{}", session_, path), body,
                            script_timeout + request_margin);
}

std::expected<void, std::string> PageDriver::follow_main_window() {
    // The app destroys the old window before it builds the new one: for a moment there is none.
    json handles;
    std::string failure;
    auto one_window = [&] {
        auto listed = command_once("GET", "/window/handles", nullptr);
        if (!listed) {
            failure = listed.error().text;
            return session_lost(failure);
        }
        failure.clear();
        handles = *listed;
        return handles.is_array() && handles.size() == 1;
    };
    if (!wait_until(one_window, main_window_bound, 50ms) || !failure.empty()) {
        if (!failure.empty()) return std::unexpected(failure);
        return std::unexpected(fmt::format("expected the one main window within {} ms, found {}",
                                           main_window_bound.count(), handles.dump()));
    }
    auto switched = command_once("POST", "/window", json{{"handle", handles[0]}});
    if (!switched) return std::unexpected(switched.error().text);
    return {};
}

std::filesystem::path test_artifact(std::string_view name) {
    std::filesystem::path folder = QUELDA_TEST_ARTIFACTS;
    std::filesystem::create_directories(folder);
    return folder / name;
}

}  // namespace quelda::testing
