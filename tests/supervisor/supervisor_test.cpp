/*
 * Drives the supervisor's setup hook, stale-PID cleanup, run-event handling and updater stop
 * against a FakeApp. The backend is a fixture program whose behaviour comes from a JSON file
 * beside it. Each test checks the app's recorded steps, the fixture's record of its arguments,
 * environment and pid, the PID file, the host log and captured stderr. The global environment is
 * set up once per run. Each test starts with an emptied data folder but shares one PID file path,
 * so tests that start several backends must remove that file between starts.
 */
#include <signal.h>

#include <sstream>

#include <httplib.h>

#include "supervisor/backend_contract.hpp"
#include "supervisor/death_watcher.hpp"
#include "supervisor/run_events.hpp"
#include "supervisor/setup.hpp"
#include "supervisor/stop_backend.hpp"
#include "host_log.hpp"
#include "supervisor_environment.hpp"

namespace quelda::testing {
namespace {

// Registering at namespace scope makes gtest run SupervisorEnvironment::SetUp before any test.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new SupervisorEnvironment);

// A fixed token, so the tests can check that it reaches the backend's environment but never the
// host log.
constexpr const char* token = "6f1c2f8e-3b7a-4c55-9d2e-0a1b2c3d4e5f";

// The fields are token, version, frontend port, backend port and a flag. The flag is false here
// and true only in the dev-mode test.
SetupParams params_for(std::uint16_t backend_port, std::optional<std::uint16_t> frontend_port = 47001) {
    return {token, "1.0.3", frontend_port, backend_port, false};
}

// Waits until the file holds exactly the text.
bool wait_file_text(const fs::path& file, const std::string& text, std::chrono::milliseconds bound = 120s) {
    // Compares the whole file text on each look, so a partly written file keeps the wait going.
    return wait_until([&] { return read_text(file) == text; }, bound);
}

// Splits on '\n' and keeps any '\r'. A final line feed adds no empty element, so "a\nb\n" gives
// {"a","b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using SetupHook = SupervisorTest;

TEST_F(SetupHook, StartsTheBackendAndReportsItReady) {
    TempDir resources("ready");
    write_text(resources.path() / "out.txt", "hello\r\n\nworld");
    write_text(resources.path() / "err.txt", "first\nbad \xff\nafter\n");
    // Answers 503 first and then 200, so the probe must retry once. The output files hold a CRLF,
    // a missing final line feed and an invalid byte.
    auto program = install_fixture(resources.path() / "backend", {{"ready_delay_ms", 200},
                                                                  {"statuses", {503, 200}},
                                                                  {"stdout_path", (resources.path() / "out.txt").string()},
                                                                  {"stderr_path", (resources.path() / "err.txt").string()}});
    auto app = std::make_shared<FakeApp>(resources.path());
    auto port = free_loopback_port();

    on_setup(app, params_for(port));
    auto ready = app->wait_for("backend-ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->payload, nlohmann::json(port));
    EXPECT_TRUE(app->backend_ready());
    EXPECT_EQ(app->step_names(), (std::vector<std::string>{"navigate_main_window", "start_self_heal", "backend-ready"}));
    // The navigate step carries the frontend port, and the self-heal step carries the origin built
    // from it.
    EXPECT_EQ(app->steps()[0].payload, 47001);
    EXPECT_EQ(app->steps()[1].payload, "http://localhost:47001");

    auto record = wait_record(program);
    EXPECT_EQ(record["args"], nlohmann::json::array({"serve", "--host", "127.0.0.1", "--port", std::to_string(port)}));
    // The token and the frontend origin reach the backend only through this environment.
    EXPECT_EQ(record["env"], (nlohmann::json{{"HF_HUB_OFFLINE", "1"},
                                             {"TRANSFORMERS_OFFLINE", "1"},
                                             {"PYTHONUTF8", "1"},
                                             {"HF_HUB_DISABLE_SYMLINKS_WARNING", "1"},
                                             {"QUELDA_API_TOKEN", token},
                                             {"QUELDA_FRONTEND_ORIGIN", "http://localhost:47001"}}));
    auto pid = record["pid"].get<std::uint32_t>();
    // The PID file holds the bare decimal pid with no line feed.
    EXPECT_EQ(read_text(backend_pid_path()), std::to_string(pid));
    EXPECT_EQ(app->child_pid(), pid);

    auto host_log = log("host.log");
    EXPECT_EQ(lines_of(host_log), (std::vector<std::string>{
                                      "Spawning backend: " + program.string(),
                                      fmt::format("Backend spawned (pid {}), waiting for readiness on port {}", pid, port),
                                      fmt::format("Backend ready on port {}", port),
                                  }));
    // The token is handed to the backend but must not be written to the host log.
    EXPECT_FALSE(host_log.contains(token));

    // Kills the backend, deletes the PID file and clears the managed child, as the three checks
    // below show.
    kill_backend(*app);
    EXPECT_FALSE(process_alive(pid));
    EXPECT_FALSE(fs::exists(backend_pid_path()));
    EXPECT_FALSE(app->child_pid());
    // The last line without a line feed arrives when the backend's output ends.
    EXPECT_TRUE(wait_file_text(logs() / "sidecar-stdout.log", "hello\n\nworld\n"));
    // Only the line before the invalid byte reaches this log.
    EXPECT_EQ(log("sidecar-stderr.log"), "first\n");
}

TEST_F(SetupHook, WithoutAFrontendPortTheOriginIsEmptyAndNothingNavigates) {
    TempDir resources("no-frontend");
    auto program = install_fixture(resources.path() / "backend", nlohmann::json::object());
    auto app = std::make_shared<FakeApp>(resources.path());

    on_setup(app, params_for(free_loopback_port(), std::nullopt));
    ASSERT_TRUE(app->wait_for("backend-ready"));
    // Without a frontend port there is no navigate step, the self-heal payload is null and the
    // origin is empty.
    EXPECT_EQ(app->step_names(), (std::vector<std::string>{"start_self_heal", "backend-ready"}));
    EXPECT_EQ(app->steps()[0].payload, nullptr);
    EXPECT_EQ(wait_record(program)["env"]["QUELDA_FRONTEND_ORIGIN"], "");
    kill_backend(*app);
}

struct FailedStartCase {
    const char* label;
    std::function<void(const fs::path& resources)> prepare;
    std::vector<std::string> host_log;  // "{R}" stands for the resource folder
};

// On a failed start, backend-failed is emitted before the window steps. The host log lists the
// folder's contents or the reason it cannot be read.
TEST_F(SetupHook, AFailedStartIsReportedBeforeTheWindowSteps) {
    const FailedStartCase cases[] = {
        {"missing program, folder listed",
         [](const fs::path& r) { write_text(r / "backend" / "say \"hi\"", ""); },
         {"Spawning backend: {R}/backend/quelda-backend",
          "ERROR: backend binary not found at {R}/backend/quelda-backend",
          "Contents of {R}/backend: [\"say \\\"hi\\\"\"]",
          "Failed to spawn backend {R}/backend/quelda-backend: No such file or directory (os error 2)"}},
        {"missing program, empty folder",
         [](const fs::path& r) { fs::create_directories(r / "backend"); },
         {"Spawning backend: {R}/backend/quelda-backend",
          "ERROR: backend binary not found at {R}/backend/quelda-backend",
          "Contents of {R}/backend: []",
          "Failed to spawn backend {R}/backend/quelda-backend: No such file or directory (os error 2)"}},
        {"missing folder",
         [](const fs::path&) {},
         {"Spawning backend: {R}/backend/quelda-backend",
          "ERROR: backend binary not found at {R}/backend/quelda-backend",
          "Cannot read {R}/backend: No such file or directory (os error 2)",
          "Failed to spawn backend {R}/backend/quelda-backend: No such file or directory (os error 2)"}},
        {"program not executable",
         [](const fs::path& r) { write_text(r / "backend/quelda-backend", "#!/bin/sh\n"); },
         {"Spawning backend: {R}/backend/quelda-backend",
          "Failed to spawn backend {R}/backend/quelda-backend: Permission denied (os error 13)"}},
    };
    // Each case gets a new resource folder and an emptied log folder, so host.log holds only that
    // case's lines.
    for (const auto& c : cases) {
        TempDir resources("failed");
        c.prepare(resources.path());
        std::error_code ignored;
        fs::remove_all(logs(), ignored);
        auto app = std::make_shared<FakeApp>(resources.path());

        on_setup(app, params_for(free_loopback_port()));
        EXPECT_EQ(app->step_names(),
                  (std::vector<std::string>{"backend-failed", "navigate_main_window", "start_self_heal"}))
            << c.label;
        EXPECT_EQ(app->steps()[0].payload, nullptr);
        EXPECT_TRUE(app->backend_failed()) << c.label;
        std::vector<std::string> expected;
        // Every expected line holds exactly one "{R}", so replacing the first occurrence fills it
        // in.
        for (auto line : c.host_log) expected.push_back(line.replace(line.find("{R}"), 3, resources.path().string()));
        EXPECT_EQ(lines_of(log("host.log")), expected) << c.label;
        EXPECT_FALSE(fs::exists(backend_pid_path())) << c.label;
        EXPECT_FALSE(app->child_pid()) << c.label;

        ::testing::internal::CaptureStderr();
        // With no child started, kill_backend must print nothing.
        kill_backend(*app);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.label;
    }
}

// exit_code and signal are JSON so that null can be compared, for example no signal on a plain
// exit.
struct DeathCase {
    const char* label;
    nlohmann::json fixture;
    std::string status_text;
    std::vector<std::string> events;
    nlohmann::json exit_code;
    nlohmann::json signal;
};

// The contexts of the crash reports written so far.
std::vector<nlohmann::json> crash_contexts() {
    std::vector<nlohmann::json> contexts;
    for (const auto& entry : fs::directory_iterator(SupervisorEnvironment::home() / ".quelda/crash-reports")) {
        if (entry.path().extension() != ".json") continue;
        auto report = nlohmann::json::parse(read_text(entry.path()))["report"];
        EXPECT_EQ(report["error_type"], "sidecar_died");
        EXPECT_EQ(report["app_version"], "1.0.3");
        contexts.push_back(report["context"]);
    }
    return contexts;
}

// The three backends run side by side, so the watchers' 2 s looks overlap; each start finds no PID
// file, or its stale check would kill the backend before it.
TEST_F(SetupHook, ABackendThatEndsOnItsOwnIsReportedDead) {
    // 139 is 128 plus signal 11, the code expected for a death by SIGSEGV.
    const DeathCase cases[] = {
        {"exit code 3 before ready", {{"listen", "none"}, {"exit_after_ms", 200}, {"exit_code", 3}}, "exit code: 3",
         {"backend-died", "backend-failed"}, 3, nullptr},
        {"signal before ready", {{"listen", "none"}, {"exit_after_ms", 200}, {"exit_signal", SIGSEGV}}, "signal: 11",
         {"backend-died", "backend-failed"}, 139, 11},
        // Long enough after its first answer for the shell to take it as ready first.
        {"exit code 0 after ready", {{"exit_after_answer", true}, {"exit_after_ms", 2500}}, "exit code: 0",
         {"backend-ready", "backend-died"}, 0, nullptr},
    };
    // This marker is written before any start, and a report is then expected for each of the three
    // deaths.
    write_text(SupervisorEnvironment::home() / ".quelda/crash-reports/.enabled", "");
    // The folders are kept until the end because all three backends run at once from them.
    std::vector<std::unique_ptr<TempDir>> folders;
    std::vector<std::shared_ptr<FakeApp>> apps;
    for (const auto& c : cases) {
        folders.push_back(std::make_unique<TempDir>("death"));
        install_fixture(folders.back()->path() / "backend", c.fixture);
        apps.push_back(std::make_shared<FakeApp>(folders.back()->path()));
        fs::remove(backend_pid_path());
        on_setup(apps.back(), params_for(free_loopback_port()));
    }
    for (std::size_t i = 0; i < apps.size(); ++i) {
        auto& app = apps[i];
        const auto& c = cases[i];
        // Waits for each case's last expected event, which marks the end of its run.
        ASSERT_TRUE(app->wait_for(c.events.back())) << c.label;
        std::vector<std::string> events;
        // Keeps only backend- events so the window steps do not disturb the comparison.
        for (const auto& name : app->step_names()) {
            if (name.starts_with("backend-")) events.push_back(name);
        }
        EXPECT_EQ(events, c.events) << c.label;
        EXPECT_FALSE(app->backend_ready()) << c.label;
        EXPECT_FALSE(app->child_pid()) << c.label;
        EXPECT_TRUE(log("host.log").contains(
            fmt::format("Backend exited unexpectedly ({}) — see sidecar-stderr.log\n", c.status_text)))
            << c.label;
    }
    auto contexts = crash_contexts();
    // One report per death, and each is matched below by its exit code and signal rather than by
    // order.
    ASSERT_EQ(contexts.size(), std::size(cases));
    for (const auto& c : cases) {
        auto found = std::ranges::find_if(contexts, [&](const nlohmann::json& context) {
            return context["exit_code"] == c.exit_code && context["signal"] == c.signal;
        });
        ASSERT_NE(found, contexts.end()) << c.label;
        // The first look comes 2 s after the start, so an early death counts 2 whole seconds; a
        // busy machine may delay the start or the death by a few looks.
        EXPECT_GE((*found)["uptime_secs"].get<int>(), 2) << c.label;
        EXPECT_LE((*found)["uptime_secs"].get<int>(), 10) << c.label;
    }
    // The PID file outlives a backend that died on its own; kill_backend then only deletes it.
    EXPECT_TRUE(fs::exists(backend_pid_path()));
    ::testing::internal::CaptureStderr();
    kill_backend(*apps[0]);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(backend_pid_path()));
}

// A local HTTP server answering 200 on /api/readiness stands in for a backend run by hand. Dev
// mode must spawn nothing, leave the PID file alone and write no host log, and it reports only on
// stderr.
TEST_F(SetupHook, DevModeOnlyWaitsForABackendRunByHand) {
    httplib::Server server;
    server.Get("/api/readiness", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
    auto port = static_cast<std::uint16_t>(server.bind_to_any_port("127.0.0.1"));
    std::thread serving([&] { server.listen_after_bind(); });
    write_text(backend_pid_path(), "1");
    TempDir resources("dev");
    install_fixture(resources.path() / "backend", nlohmann::json::object());
    auto app = std::make_shared<FakeApp>(resources.path());

    ::testing::internal::CaptureStderr();
    on_setup(app, {token, "1.0.3", 47001, port, true});
    auto ready = app->wait_for("backend-ready");
    auto printed = ::testing::internal::GetCapturedStderr();
    // The server is stopped and its thread joined before any ASSERT can return early. Destroying a
    // joinable std::thread would call std::terminate.
    server.stop();
    serving.join();

    ASSERT_TRUE(ready);
    EXPECT_EQ(printed, fmt::format("[host] Dev mode — expecting backend on port {}\n[host] Backend ready on port {}\n",
                                   port, port));
    EXPECT_EQ(app->step_names(), std::vector<std::string>{"backend-ready"});
    EXPECT_EQ(read_text(backend_pid_path()), "1");
    EXPECT_FALSE(fs::exists(resources.path() / "backend/quelda-backend.record.json"));
    EXPECT_FALSE(fs::exists(logs() / "host.log"));
}

using StaleBackend = SupervisorTest;

TEST_F(StaleBackend, AFileWithoutANumberIsDeletedUnlookedAt) {
    // Each text that is not a plain unsigned 32-bit number is deleted without a message or a
    // process lookup.
    for (const char* text : {"", "abc", "-5", "+", " 12x", "4294967296", "1 2"}) {
        write_text(backend_pid_path(), text);
        ::testing::internal::CaptureStderr();
        clear_stale_backend();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << text;
        EXPECT_FALSE(fs::exists(backend_pid_path())) << text;
    }
}

TEST_F(StaleBackend, AnUnreadableFileStays) {
    // A file that cannot be read as text stays. A missing file afterwards produces no output.
    write_text(backend_pid_path(), "\xff\xfe");
    clear_stale_backend();
    EXPECT_TRUE(fs::exists(backend_pid_path()));
    fs::remove(backend_pid_path());
    ::testing::internal::CaptureStderr();
    clear_stale_backend();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(StaleBackend, AForeignProcessIsLeftAlone) {
    auto sleeper = platform::ChildProcess::spawn({"/bin/sleep", {"60"}, {}});
    ASSERT_TRUE(sleeper) << sleeper.error();
    auto pid = (*sleeper)->pid();
    // Surrounding whitespace and a leading '+' are accepted. A process that is not the backend
    // survives, but the file is still removed.
    for (const auto& text : {fmt::format(" {} \r\n", pid), fmt::format("+{}", pid)}) {
        write_text(backend_pid_path(), text);
        ::testing::internal::CaptureStderr();
        clear_stale_backend();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  fmt::format("[host] Stale PID {} is not a quelda backend — not killing\n", pid));
        EXPECT_TRUE(process_alive(pid));
        EXPECT_FALSE(fs::exists(backend_pid_path()));
    }
    // PID 0 names no process here; it must never reach kill(), which would read it as our group.
    write_text(backend_pid_path(), "0");
    ::testing::internal::CaptureStderr();
    clear_stale_backend();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[host] Stale PID 0 is not a quelda backend — not killing\n");
    (*sleeper)->kill_and_reap();
}

TEST_F(StaleBackend, AnOwnLeftoverIsKilledInAnyLetterCase) {
    TempDir folder("leftover");
    install_fixture(folder.path(), {{"listen", "none"}});
    auto program = folder.path() / "Quelda-Backend";
    // The name differs from the backend's only in letter case and still counts as the backend.
    fs::create_symlink(FIXTURE_BACKEND, program);
    auto leftover = platform::ChildProcess::spawn({program, {}, {}});
    ASSERT_TRUE(leftover) << leftover.error();
    auto pid = (*leftover)->pid();
    write_text(backend_pid_path(), std::to_string(pid) + "\n");

    ::testing::internal::CaptureStderr();
    clear_stale_backend();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), fmt::format("[host] Killing stale backend PID {}\n", pid));
    EXPECT_TRUE(wait_process_gone(pid));
    EXPECT_FALSE(fs::exists(backend_pid_path()));
    // The leftover was ended by SIGKILL.
    EXPECT_EQ((*(*leftover)->try_wait())->text(), "signal: 9");
}

TEST(SetupRules, ParsePid) {
    // Surrounding whitespace and one '+' are accepted, and so is the full range up to 4294967295,
    // including 0. A minus sign, overflow, inner spaces, a second '+', hex and trailing letters
    // all give nullopt.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"42", 42u},           {" \t42\r\n", 42u},     {"+42", 42u},       {"4294967295", 4294967295u},
        {"0", 0u},             {"", std::nullopt},     {"  ", std::nullopt}, {"+", std::nullopt},
        {"-1", std::nullopt},  {"4294967296", std::nullopt}, {"4 2", std::nullopt}, {"++4", std::nullopt},
        {"0x10", std::nullopt}, {"42abc", std::nullopt},
    };
    for (const auto& [text, pid] : cases) EXPECT_EQ(parse_pid(text), pid) << '"' << text << '"';
}

TEST(SetupRules, BackendCandidates) {
    const std::string name = backend_contract::program_name();
    EXPECT_EQ(name, "quelda-backend");
    // The order is resource dir/backend, then APPDIR/usr/lib/Quelda/backend, then the executable's
    // folder/../lib/Quelda/backend. Here "/opt/q/quelda" gives "/opt/q". Candidates whose input is
    // empty or absent are left out.
    EXPECT_EQ(backend_candidates("/opt/q", "/appdir", "/opt/q/quelda"),
              (std::vector<fs::path>{"/opt/q/backend/" + name, "/appdir/usr/lib/Quelda/backend/" + name,
                                     "/opt/q/../lib/Quelda/backend/" + name}));
    EXPECT_EQ(backend_candidates("/opt/q", std::nullopt, "/opt/q/quelda"),
              (std::vector<fs::path>{"/opt/q/backend/" + name, "/opt/q/../lib/Quelda/backend/" + name}));
    EXPECT_EQ(backend_candidates("", "/appdir", ""),
              (std::vector<fs::path>{"/appdir/usr/lib/Quelda/backend/" + name}));
    EXPECT_TRUE(backend_candidates("", std::nullopt, "").empty());
}

TEST(SetupRules, LocateFallsBackToTheFirstCandidateOrTheBareName) {
    TempDir resources("locate");
    FakeApp app(resources.path());
    // Nothing exists under any candidate, so the first candidate is returned.
    EXPECT_EQ(locate_backend_binary(app), resources.path() / "backend/quelda-backend");
    TempDir appdir("appdir");
    write_text(appdir.path() / "usr/lib/Quelda/backend/quelda-backend", "");
    ::setenv("APPDIR", appdir.path().c_str(), 1);
    auto found = locate_backend_binary(app);
    ::unsetenv("APPDIR");
    // An existing file under APPDIR is chosen over the missing first candidate.
    EXPECT_EQ(found, appdir.path() / "usr/lib/Quelda/backend/quelda-backend");
}

TEST(SetupRules, QuotedNameList) {
    EXPECT_EQ(quoted_name_list({}), "[]");
    EXPECT_EQ(quoted_name_list({"a", "b c"}), "[\"a\", \"b c\"]");
    EXPECT_EQ(quoted_name_list({"q\"b\\", "t\tn\n\x01", "ü"}), "[\"q\\\"b\\\\\", \"t\\tn\\n\\u{1}\", \"ü\"]");
}

using RunEvents = SupervisorTest;

// A running backend started the product's way, ready to be stopped.
std::uint32_t start_ready_backend(const std::shared_ptr<FakeApp>& app) {
    on_setup(app, params_for(free_loopback_port()));
    EXPECT_TRUE(app->wait_for("backend-ready"));
    // Gives 0 when no child is managed, which lets the caller's checks fail instead of crashing.
    return app->child_pid().value_or(0);
}

TEST_F(RunEvents, ExitRequestDuringSelfHealIsSuppressed) {
    TempDir resources("heal");
    install_fixture(resources.path() / "backend", nlohmann::json::object());
    auto app = std::make_shared<FakeApp>(resources.path());
    auto pid = start_ready_backend(app);
    // Marks a self-heal rebuild as running.
    app->state().require_state<HealInFlight>().value = true;

    fw::RunEvent close_last_window{fw::RunEvent::Kind::ExitRequested, std::nullopt};
    on_run_event(app, close_last_window);
    // An exit request without a code is held back while a rebuild runs, and the backend and its
    // PID file stay.
    EXPECT_TRUE(close_last_window.prevent_exit);
    EXPECT_TRUE(process_alive(pid));
    EXPECT_TRUE(fs::exists(backend_pid_path()));
    EXPECT_TRUE(log("host.log").ends_with("Exit request during white-window self-heal — suppressed (rebuild in flight)\n"));

    // A request with a code (the self-heal's own failure exit) is never suppressed.
    fw::RunEvent heal_failed{fw::RunEvent::Kind::ExitRequested, 1};
    ::testing::internal::CaptureStderr();
    on_run_event(app, heal_failed);
    auto printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(heal_failed.prevent_exit);
    EXPECT_FALSE(process_alive(pid));
    EXPECT_FALSE(fs::exists(backend_pid_path()));
    EXPECT_TRUE(printed.ends_with("[host] Killing backend process...\n[host] Backend process killed and reaped\n"));
}

TEST_F(RunEvents, ExitRequestThenFinalExitKillOnce) {
    TempDir resources("exit");
    install_fixture(resources.path() / "backend", nlohmann::json::object());
    auto app = std::make_shared<FakeApp>(resources.path());
    auto pid = start_ready_backend(app);

    fw::RunEvent request{fw::RunEvent::Kind::ExitRequested, std::nullopt};
    ::testing::internal::CaptureStderr();
    // The first exit request kills and reaps the backend without holding the exit back.
    on_run_event(app, request);
    auto printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(request.prevent_exit);
    EXPECT_FALSE(process_alive(pid));
    EXPECT_EQ(lines_of(printed).size(), 3u);
    EXPECT_TRUE(printed.ends_with("[host] Killing backend process...\n[host] Backend process killed and reaped\n"));

    // The PID file is written again so the final Exit's deletion can be seen.
    write_text(backend_pid_path(), std::to_string(pid));
    fw::RunEvent exit{fw::RunEvent::Kind::Exit};
    ::testing::internal::CaptureStderr();
    on_run_event(app, exit);
    printed = ::testing::internal::GetCapturedStderr();
    // The final Exit prints only one line and kills nothing a second time, but it still deletes
    // the PID file.
    EXPECT_EQ(lines_of(printed).size(), 1u);
    EXPECT_FALSE(printed.contains("Killing"));
    EXPECT_FALSE(fs::exists(backend_pid_path()));
}

TEST_F(RunEvents, WithoutManagedStateOnlyThePidFileGoes) {
    // An empty state map means none of the supervisor's state is present. The exit request must
    // still delete the PID file and must not be held back.
    struct BareApp : FakeApp {
        BareApp() : FakeApp(fs::path()) {}
        fw::StateMap& state() override { return empty; }
        fw::StateMap empty;
    };
    auto app = std::make_shared<BareApp>();
    write_text(backend_pid_path(), "123");
    fw::RunEvent request{fw::RunEvent::Kind::ExitRequested, std::nullopt};
    on_run_event(app, request);
    EXPECT_FALSE(request.prevent_exit);
    EXPECT_FALSE(fs::exists(backend_pid_path()));
}

TEST_F(RunEvents, UpdaterStopsTheBackendAfterSayingSo) {
    TempDir resources("update");
    install_fixture(resources.path() / "backend", nlohmann::json::object());
    auto app = std::make_shared<FakeApp>(resources.path());
    auto pid = start_ready_backend(app);

    ::testing::internal::CaptureStderr();
    // The updater's message comes first, on stderr and in the host log, and the usual kill
    // messages follow.
    stop_backend_before_install(*app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[host] Updater about to install — stopping backend\n[host] Killing backend process...\n"
              "[host] Backend process killed and reaped\n");
    EXPECT_FALSE(process_alive(pid));
    EXPECT_TRUE(log("host.log").ends_with("Updater about to install — stopping backend\n"));
}

}  // namespace
}  // namespace quelda::testing
