// The platform commands from a page in a real window, judged by the program's permission tables:
// identity and path queries, events, refusals, reading what a dialog or a drop admitted (50 MB as
// raw bytes), downloads, file drops through the X server, and the navigation policy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "support/page_driver.hpp"
#include "support/shell_harness.hpp"

namespace quelda::testing {
namespace {

namespace fsys = std::filesystem;

// Runs a JavaScript statement list as an async function body in the page.
std::string async_body(std::string_view body) { return fmt::format("(async () => {{ {} }})()", body); }

// Quotes text as a JSON string literal so that it can be placed into page script as one string
// argument, even when it holds quotes or backslashes.
std::string js_text(std::string_view text) { return json(text).dump(); }

// Starts the platform host for each test and attaches a page driver to its window. Tests then
// drive the page with invoke() and eval(). home_ is the host's home, files_ holds the files
// offered to it, and target_ supplies the automation environment and arguments.
class PlatformWindowTest : public ::testing::Test {
protected:
    void SetUp() override { start_host({}); }

    // std::map::merge keeps keys that are already present, so entries passed in win over the
    // home's and the target's. XDG_CONFIG_HOME is then set regardless of any of them.
    void start_host(std::map<std::string, std::string> environment) {
        environment.merge(home_.environment());
        environment.merge(target_.environment());
        // No user-dirs.dirs of the machine's user: the download folder is the home's.
        environment["XDG_CONFIG_HOME"] = (home_.home() / ".config").string();
        host_.emplace(ShellProcess::Options{QUELDA_PLATFORM_HOST, home_.home(), environment, target_.arguments()});
        auto attached = PageDriver::attach(target_);
        ASSERT_TRUE(attached) << attached.error() << "\n" << host_->stderr_text();
        page_ = std::move(*attached);
        // The blank page's #ready element marks the page as loaded, so no test evaluates script
        // before it exists.
        ASSERT_TRUE(page_->wait_for_selector("#ready"));
    }

    // A refused command comes back as the error text, which the tests compare with the host's
    // refusal messages.
    std::expected<json, std::string> invoke(std::string_view command, const json& args = json::object()) {
        return page_->eval(fmt::format("window.__QUELDA__.invoke({}, {})", js_text(command), args.dump()));
    }

    // Lets the next file dialog answer the path; the dialog admits it for reading.
    void choose_in_dialog(const fsys::path& path) {
        // choose_next sets the answer of the next dialog only, because the scripted dialog takes
        // it and resets it, so each choice must come just before its dialog call.
        ASSERT_TRUE(invoke("choose_next", {{"path", path.string()}}));
        auto chosen = invoke("plugin:dialog|open", {{"filters", {{{"name", "Documents"}, {"extensions", {"txt"}}}}}});
        ASSERT_TRUE(chosen) << chosen.error();
        ASSERT_EQ(*chosen, path.string());
    }

    // Creates parent folders so that names such as folder/sub/inside.txt work. Binary mode writes
    // the bytes unchanged, zeros included.
    fsys::path write_file(const std::string& name, const std::string& content) {
        auto path = files_.path() / name;
        fsys::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    ShellHome home_;
    TempDir files_{"platform-files"};
    AutomationTarget target_ = AutomationTarget::make();
    std::optional<ShellProcess> host_;
    std::unique_ptr<PageDriver> page_;
};

// The host's context sets version 4.5.6 and product name platform-host, and these answers must
// echo them.
TEST_F(PlatformWindowTest, ThePageQueriesTheAppAndPathModules) {
    EXPECT_EQ(invoke("plugin:app|version"), json("4.5.6"));
    EXPECT_EQ(invoke("plugin:app|name"), json("platform-host"));
    auto home = invoke("plugin:path|resolve_directory", {{"directory", "home"}});
    ASSERT_TRUE(home) << home.error();
    EXPECT_EQ(*home, home_.home().string());
    EXPECT_EQ(invoke("plugin:path|join", {{"paths", {*home, ".quelda", "logs"}}}),
              json((home_.home() / ".quelda" / "logs").string()));
}

TEST_F(PlatformWindowTest, AnEventTheAppEmitsReachesThePagesListener) {
    // The listener is awaited before the emit, so the event cannot go out before anyone hears it.
    // unlisten runs before the script returns so the handler does not outlive it.
    auto payload = page_->eval(async_body(R"(
        let heard;
        const got = new Promise((resolve) => { heard = resolve; });
        const unlisten = await window.__QUELDA__.listen("backend-ready", (event) => heard(event.payload));
        await window.__QUELDA__.invoke("emit", { event: "backend-ready", payload: 51234 });
        const value = await got;
        unlisten();
        return value;)"));
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(*payload, 51234);
}

TEST_F(PlatformWindowTest, ClipboardTextGoesThroughTheDesktopsClipboard) {
    // write_text answers null, and read_text must give back the same non-ASCII text, so the
    // encoding survives the round trip.
    ASSERT_TRUE(yields(invoke("plugin:clipboard-manager|write_text", {{"text", "[PERSON_1] schrieb: Grüße"}}),
                       json(nullptr)));
    EXPECT_TRUE(yields(invoke("plugin:clipboard-manager|read_text"), json("[PERSON_1] schrieb: Grüße")));
}

TEST_F(PlatformWindowTest, CommandsOutsideTheGrantAreRefused) {
    for (const char* command : {"plugin:fs|write_file", "plugin:process|exit", "plugin:shell|execute",
                                "plugin:dialog|message", "plugin:window|set_title"}) {
        // Every command gets the same arguments, and each must fail with the permission tables'
        // message whatever it would have done with them.
        auto answer = invoke(command, {{"path", "/tmp/x"}, {"data", {1, 2}}});
        ASSERT_FALSE(answer) << command;
        EXPECT_EQ(answer.error(), fmt::format("Command {} not allowed by ACL", command));
    }
    // Granted, but not carried out here.
    auto unavailable = invoke("plugin:window|theme");
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error(), "not available on this platform");
}

TEST_F(PlatformWindowTest, AFileIsReadableOnlyOnceTheOpenDialogChoseIt) {
    auto letter = write_file("letter.txt", "Dear Ms Example,\n");
    // Before any dialog has chosen the file, read_file is refused with the forbidden-path message.
    auto before = invoke("plugin:fs|read_file", {{"path", letter.string()}});
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error(), "forbidden path: " + letter.string());

    choose_in_dialog(letter);
    // The answer must arrive as a Uint8Array, and it is decoded as UTF-8 to compare the text.
    auto text = page_->eval(async_body(fmt::format(R"(
        const bytes = await window.__QUELDA__.invoke("plugin:fs|read_file", {{ path: {} }});
        return [bytes instanceof Uint8Array, new TextDecoder().decode(bytes)];)",
                                                   js_text(letter.string()))));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, json({true, "Dear Ms Example,\n"}));

    // Cancelling answers null and admits nothing.
    auto other = write_file("other.txt", "x");
    // A null path makes the scripted dialog answer null, as a cancel does.
    ASSERT_TRUE(invoke("choose_next", {{"path", nullptr}}));
    EXPECT_EQ(invoke("plugin:dialog|open"), json(nullptr));
    EXPECT_FALSE(invoke("plugin:fs|read_file", {{"path", other.string()}}));
}

TEST_F(PlatformWindowTest, AFiftyMegabyteFileArrivesAsRawBytes) {
    constexpr std::size_t size = 50 * 1024 * 1024;
    std::string content(size, '\0');
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The offset is mixed with its 4096-byte block number modulo 251, so blocks differ from
        // each other. For example, i = 5000 gives (35000 + 1) % 251 = 112.
        content[i] = static_cast<char>((i * 7 + i / 4096) % 251);
        // Polynomial checksum with base 31 that wraps modulo 2^32 through the uint32 type. The
        // page computes the same value with Math.imul and >>> 0.
        sum = sum * 31 + static_cast<unsigned char>(content[i]);
    }
    auto big = write_file("big.pdf", content);
    // Frees the 50 MB copy, since only size and sum are needed from here on.
    content.clear();
    choose_in_dialog(big);

    // The timing spans the read into the page and the checksum loop there, as the printed figure
    // says.
    auto started = std::chrono::steady_clock::now();
    auto answer = page_->eval(async_body(fmt::format(R"(
        const bytes = await window.__QUELDA__.invoke("plugin:fs|read_file", {{ path: {} }});
        let sum = 0;
        for (let i = 0; i < bytes.length; i++) sum = (Math.imul(sum, 31) + bytes[i]) >>> 0;
        return [bytes instanceof Uint8Array, bytes.length, sum];)",
                                                     js_text(big.string()))));
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json({true, size, sum}));
    std::printf("[ figure ] 50 MiB read_file into the page, checksum included: %.2f s\n", elapsed);
}

TEST_F(PlatformWindowTest, DownloadsLandInTheDownloadFolderUnderTheirBaseNameWithFreshNames) {
    // As the front end saves files: an object URL, an anchor with a download name, a click, and the
    // URL revoked at once.
    ASSERT_TRUE(page_->eval(R"((() => {
        window.save = (text, name) => {
          const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
          const anchor = document.createElement("a");
          anchor.href = url;
          anchor.download = name;
          document.body.appendChild(anchor);
          anchor.click();
          anchor.remove();
          URL.revokeObjectURL(url);
        };
        return true;
      })())"));
    auto downloads = home_.home() / "Downloads";
    struct Case {
        const char* content;
        const char* suggested;
        const char* saved_as;
    };
    // The cases run in order into the same folder. The second save of a taken name gets " (1)"
    // before its extension, and a name that climbs with ../ keeps only its base name.
    const Case cases[] = {
        {"first", "result_anonymized.txt", "result_anonymized.txt"},
        {"second", "result_anonymized.txt", "result_anonymized (1).txt"},
        {"climber", "../../escaped.txt", "escaped.txt"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(page_->eval(fmt::format("save({}, {})", js_text(c.content), js_text(c.suggested))));
        EXPECT_TRUE(wait_until([&] { return read_text(downloads / c.saved_as) == c.content; }, 120s))
            << c.saved_as << "\n" << host_->stderr_text();
    }
    EXPECT_FALSE(fsys::exists(home_.home() / "escaped.txt"));
    // Exactly three entries must be present, so no temporary or extra file is left beside the
    // saved ones.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fsys::directory_iterator(downloads)) ++count;
    EXPECT_EQ(count, 3u);
}

// user-dirs.dirs is written after the host has started, so the host must read the download folder
// when the download happens.
TEST_F(PlatformWindowTest, DownloadsFollowTheUsersDownloadFolder) {
    auto config = home_.home() / ".config";
    fsys::create_directories(config);
    // The host has to expand $HOME and create a folder whose name has non-ASCII letters, because
    // the test does not create it.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";
    ASSERT_TRUE(page_->eval(R"((() => {
        const anchor = document.createElement("a");
        anchor.href = URL.createObjectURL(new Blob(["key"]));
        anchor.download = "quelda-encryption-key.txt";
        anchor.click();
        URL.revokeObjectURL(anchor.href);
        return true;
      })())"));
    EXPECT_TRUE(wait_until(
        [&] { return read_text(home_.home() / "Téléchargements" / "quelda-encryption-key.txt") == "key"; }, 120s))
        << host_->stderr_text();
}

TEST_F(PlatformWindowTest, ThePageHearsHowEachOfItsDownloadsEnded) {
    // The page listens first, then saves; each answer names the download by its object URL.
    ASSERT_TRUE(page_->eval(R"((async () => {
        window.outcomes = [];
        for (const event of ["download-finished", "download-failed"]) {
          await window.__QUELDA__.listen(event, (e) => window.outcomes.push({ event, ...e.payload }));
        }
        window.saveAs = (name) => {
          const url = URL.createObjectURL(new Blob(["text"]));
          const anchor = document.createElement("a");
          anchor.href = url;
          anchor.download = name;
          anchor.click();
          return url;
        };
        return true;
      })())"));
    // Polls the page's outcomes until one carries the url, keeping the last match. If none comes
    // in time it returns a null json, which the expectations below then report.
    auto outcome_of = [&](const std::string& url) -> json {
        json found;
        wait_until(
            [&] {
                auto outcomes = page_->eval("window.outcomes");
                if (!outcomes) return false;
                for (const auto& o : *outcomes) {
                    if (o.value("url", "") == url) found = o;
                }
                return !found.is_null();
            },
            120s);
        return found;
    };

    // The suggested name climbs and has a leading dot and a doubled dot, and the expectations
    // require it to be saved as notes.txt.
    auto saved = page_->eval("saveAs('../.notes..txt')");
    ASSERT_TRUE(saved) << saved.error();
    auto finished = outcome_of(saved->get<std::string>());
    EXPECT_EQ(finished.value("event", ""), "download-finished") << finished.dump();
    EXPECT_EQ(finished.value("name", ""), "notes.txt");
    EXPECT_EQ(read_text(home_.home() / "Downloads" / "notes.txt"), "text");

    // A download folder that cannot be made: the page is told, and nothing is left behind.
    fsys::remove_all(home_.home() / "Downloads");
    // A plain file where the Downloads folder belongs makes creating that folder fail.
    std::ofstream(home_.home() / "Downloads") << "not a folder";
    auto refused = page_->eval("saveAs('kept.txt')");
    ASSERT_TRUE(refused) << refused.error();
    auto failed = outcome_of(refused->get<std::string>());
    EXPECT_EQ(failed.value("event", ""), "download-failed") << failed.dump() << host_->stderr_text();
    EXPECT_FALSE(failed.value("error", "").empty());
    auto outcomes = page_->eval("window.outcomes.length");
    ASSERT_TRUE(outcomes);
    EXPECT_EQ(*outcomes, json(2)) << "a failed download must not also be reported finished";
}

// Setting location.href to an outside site is refused and logged by the host. The page must stay
// on its own scheme's index, and its commands must still be answered.
TEST_F(PlatformWindowTest, TheWindowStaysOnTheApplicationsOwnPages) {
    ASSERT_TRUE(page_->eval(R"((() => { location.href = "https://example.com/elsewhere"; return true; })())"));
    ASSERT_TRUE(host_->wait_for_stderr("navigation to https://example.com/elsewhere refused", 120s))
        << host_->stderr_text();
    EXPECT_EQ(page_->url(), "quelda://localhost/index.html");
    EXPECT_EQ(invoke("plugin:app|version"), json("4.5.6"));
}

TEST_F(PlatformWindowTest, ALoopbackPageReachesTheAppsCommandsButNotTheModulesOutsideItsOrigin) {
    httplib::Server server;
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>loopback</title><div id=\"loopback\">here</div>", "text/html");
    });
    // Picks a free port on 127.0.0.1. listen_after_bind then serves on the thread until stop() is
    // called.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    // A std::thread must be joined before it is destroyed, so this ends the listen loop first and
    // then joins.
    auto stop = [&] {
        server.stop();
        serving.join();
    };

    auto url = fmt::format("http://127.0.0.1:{}/", port);
    ASSERT_TRUE(page_->eval(fmt::format("(() => {{ location.href = {}; return true; }})()", js_text(url))));
    ASSERT_TRUE(page_->wait_for_selector("#loopback")) << host_->stderr_text();
    EXPECT_EQ(page_->url(), url);
    // 127.0.0.1 is a loopback host, but the tables admit module commands only on localhost.
    EXPECT_TRUE(invoke("emit", {{"event", "x"}}));
    auto module = invoke("plugin:app|version");
    ASSERT_FALSE(module);
    EXPECT_EQ(module.error(), "Command plugin:app|version not allowed by ACL");
    stop();
}

// Drags files from a small source window onto the host's window through the X server, as a user
// would from a file manager. The host's window sits at the screen's top left.
class DropTest : public PlatformWindowTest {
protected:
    void SetUp() override {
        PlatformWindowTest::SetUp();
        // Stops here when the base SetUp failed an assertion, because page_ may then be missing.
        if (HasFatalFailure()) return;
        // Records every drag event the page hears. On drag-drop it reads the first dropped path
        // and keeps the promise in __read, turning a refusal into "error: ..." text so that
        // evaluating __read always resolves.
        auto listening = page_->eval(async_body(R"(
            window.__drops = [];
            for (const name of ["drag-enter", "drag-over", "drag-drop", "drag-leave"]) {
              await window.__QUELDA__.listen(name, (event) => {
                window.__drops.push({ event: event.event, payload: event.payload });
                if (event.event !== "drag-drop") return;
                window.__read = window.__QUELDA__
                  .invoke("plugin:fs|read_file", { path: event.payload.paths[0] })
                  .then((bytes) => new TextDecoder().decode(bytes), (error) => "error: " + error);
              });
            }
            return true;)"));
        ASSERT_TRUE(listening) << listening.error();
    }

    void start_source(const std::vector<fsys::path>& paths) {
        // The source window's default size is 80 by 80, so at 700,100 its middle is near 740,140,
        // where drag_in presses.
        std::vector<std::string> arguments{"700", "100"};
        for (const auto& path : paths) arguments.push_back(path.string());
        source_.emplace(
            ShellProcess::Options{QUELDA_DRAG_SOURCE, source_home_.home(), {}, arguments});
        ASSERT_TRUE(source_->wait_for_stderr("drag source ready", 120s)) << source_->stderr_text();
    }

    // The actions go through the shell unquoted, so several xdotool actions can be chained in one
    // string.
    void pointer(const std::string& actions) {
        ASSERT_EQ(std::system(fmt::format("xdotool {}", actions).c_str()), 0) << actions;
    }

    // The names of the drag events the page heard so far, a run of drag-over counted once.
    std::vector<std::string> heard() {
        auto drops = page_->eval("window.__drops.map((d) => d.event)");
        if (!drops) return {};
        std::vector<std::string> names;
        for (const auto& name : *drops) {
            // Collapses consecutive repeats of any event, not only drag-over. For example, enter,
            // over, over, drop becomes enter, over, drop.
            if (names.empty() || names.back() != name) names.push_back(name.get<std::string>());
        }
        return names;
    }

    bool has_heard(std::string_view event) {
        auto names = heard();
        return std::ranges::find(names, event) != names.end();
    }

    // Moves the pointer to about (x, y) until the page has heard the event: the source's drag takes
    // the pointer a moment after it began, and motion before that goes unseen.
    bool move_until_heard(int x, int y, std::string_view event) {
        int nudge = 0;
        return wait_until(
            [&] {
                // Alternates between 0 and 1 so that each move changes the pointer's position and
                // produces motion.
                nudge = 1 - nudge;
                pointer(fmt::format("mousemove {} {}", x + nudge, y + nudge));
                return has_heard(event);
            },
            120s);
    }

    // Presses on the source and drags into the host's window until the page heard enter and over.
    void drag_in() {
        // Presses at the source's middle and moves 20 pixels left so that the source starts a
        // drag. The move into the host waits until the source reports "drag began".
        pointer("mousemove 740 140 mousedown 1 mousemove 720 140");
        ASSERT_TRUE(source_->wait_for_stderr("drag began", 120s)) << source_->stderr_text();
        // (300, 200) and (310, 210) lie inside the 640 by 400 host window at the screen's top
        // left.
        ASSERT_TRUE(move_until_heard(300, 200, "drag-enter")) << ::testing::PrintToString(heard());
        ASSERT_TRUE(move_until_heard(310, 210, "drag-over")) << ::testing::PrintToString(heard());
    }

    ShellHome source_home_;
    std::optional<ShellProcess> source_;
};

TEST_F(DropTest, DroppedFilesReachThePageAndTheFirstIsReadable) {
    auto dropped = write_file("dropped.txt", "dropped content");
    auto second = write_file("second.txt", "second");
    start_source({dropped, second});
    drag_in();
    pointer("mouseup 1");
    ASSERT_TRUE(wait_until([&] { return has_heard("drag-drop"); }, 120s)) << ::testing::PrintToString(heard());
    // The source offers two files, and both the first event, drag-enter, and the last, drag-drop,
    // carry both paths in the order given.
    EXPECT_EQ(heard(), (std::vector<std::string>{"drag-enter", "drag-over", "drag-drop"}));
    auto paths = json{dropped.string(), second.string()};
    EXPECT_EQ(page_->eval("window.__drops[0].payload"), json({{"paths", paths}}));
    EXPECT_EQ(page_->eval("window.__drops[window.__drops.length - 1].payload"), json({{"paths", paths}}));
    EXPECT_EQ(page_->eval("window.__read"), json("dropped content"));
    // The second path of the drop was admitted as well; a file beside them was not.
    EXPECT_TRUE(invoke("plugin:fs|read_file", {{"path", second.string()}}));
    auto beside = write_file("beside.txt", "b");
    EXPECT_FALSE(invoke("plugin:fs|read_file", {{"path", beside.string()}}));
}

TEST_F(DropTest, ADroppedFolderAdmitsWhatIsBelowIt) {
    auto inside = write_file("folder/sub/inside.txt", "inside");
    // Only the folder is dropped, and the file two levels below it must become readable.
    start_source({files_.path() / "folder"});
    drag_in();
    pointer("mouseup 1");
    ASSERT_TRUE(wait_until([&] { return has_heard("drag-drop"); }, 120s)) << ::testing::PrintToString(heard());
    auto read = page_->eval(async_body(fmt::format(
        R"(return new TextDecoder().decode(await window.__QUELDA__.invoke("plugin:fs|read_file", {{ path: {} }}));)",
        js_text(inside.string()))));
    EXPECT_EQ(read, json("inside"));
}

TEST_F(DropTest, ADragThatLeavesTheWindowSendsLeaveAndAdmitsNothing) {
    auto kept = write_file("kept.txt", "kept");
    start_source({kept});
    drag_in();
    // (900, 600) lies outside both the host window and the source's 80-pixel square at 700,100.
    ASSERT_TRUE(move_until_heard(900, 600, "drag-leave")) << ::testing::PrintToString(heard());
    pointer("mouseup 1");
    EXPECT_EQ(heard(), (std::vector<std::string>{"drag-enter", "drag-over", "drag-leave"}));
    // The drag left before the button was released, so the file was never admitted.
    EXPECT_FALSE(invoke("plugin:fs|read_file", {{"path", kept.string()}}));
}

}  // namespace
}  // namespace quelda::testing
