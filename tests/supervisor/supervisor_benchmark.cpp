// Start/stop cycles of the real shell with the fixture backend (run by hand under a display):
//   - how many backends outlived their shell (the target is none), and
//   - how long backend-ready takes from the backend's first 2xx readiness answer to the page.
// The fixture answers 503 until the page listens for backend-ready, so every cycle measures the
// full path: probe, event, page. Cycles alternate between SIGTERM and closing the window.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/page_driver.hpp"
#include "support/shell_harness.hpp"
#include "window_close.hpp"

namespace {

using namespace quelda::testing;
using nlohmann::json;
namespace fs = std::filesystem;

// Outcome of one start/stop cycle. An empty failure means the cycle went through. An unset backend
// means the fixture never recorded a start, and then nothing else is checked.
struct Cycle {
    std::optional<pid_t> backend;
    bool backend_outlived_shell = false;
    std::optional<double> latency_ms;
    std::string failure;
};

// The fixture writes "<program>.record.json" when it starts. This waits up to 30 s for that file
// and reads the pid from it, or gives nullopt if the file never appears.
std::optional<pid_t> recorded_pid(const fs::path& program) {
    auto record = program.string() + ".record.json";
    if (!wait_until([&] { return fs::exists(record); }, 30s)) return std::nullopt;
    return json::parse(read_text(record))["pid"].get<pid_t>();
}

// Each cycle builds its own home and install, so no PID file, log or gate from an earlier cycle
// can reach this one.
Cycle run_cycle(int index) {
    Cycle cycle;
    ShellHome home;
    AppInstall install;
    install.install_backend(FIXTURE_BACKEND);
    auto program = install.backend_dir() / "quelda-backend";
    auto gate = home.home() / "open-readiness";
    // The fixture reads "<program>.json" as its config. gate_path names the file whose appearance
    // lets it answer 2xx.
    std::ofstream(program.string() + ".json") << json{{"gate_path", gate.string()}}.dump();

    auto target = AutomationTarget::make();
    auto environment = home.environment();
    environment.merge(target.environment());
    ShellProcess shell({install.executable(), home.home(), environment, target.arguments()});
    auto backend = recorded_pid(program);
    if (!backend) return {std::nullopt, false, std::nullopt, "no backend started"};
    cycle.backend = backend;

    {
        // The inner block ends the page attachment before the shell is stopped below.
        auto page = PageDriver::attach(target);
        if (!page) return {backend, false, std::nullopt, page.error()};
        // The window is pointed at the loopback server shortly after start; listen in that page.
        wait_until(
            [&] {
                auto url = (*page)->url();
                auto bridge = (*page)->eval("typeof window.__QUELDA__");
                return url && url->starts_with("http://localhost:") && bridge && *bridge == "object";
            },
            30s);
        // Clears any earlier stamp, then registers the listener. The expression resolves to true
        // only after listen's promise settles, so the gate below opens only once the page is
        // really listening.
        auto listening = (*page)->eval(
            "(window.__bench = null,"
            " window.__QUELDA__.listen('backend-ready', () => {"
            "   window.__bench = performance.timeOrigin + performance.now(); }).then(() => true))");
        if (!listening) return {backend, false, std::nullopt, listening.error()};
        // Creating the gate file lets the fixture's readiness answers turn 2xx, which starts the
        // measured path.
        std::ofstream(gate.string()) << "open";
        json arrived;
        wait_until(
            [&] {
                auto value = (*page)->eval("window.__bench");
                if (value) arrived = *value;
                return arrived.is_number();
            },
            30s);
        if (arrived.is_number()) {
            // The ".answered" file holds the first 2xx time in microseconds, and the page stamp is
            // epoch milliseconds. For example, 1700000000000000 µs becomes 1700000000000 ms, and a
            // stamp of 1700000000012.5 gives 12.5 ms.
            auto answered_us = std::stoll(read_text(program.string() + ".answered"));
            cycle.latency_ms = arrived.get<double>() - static_cast<double>(answered_us) / 1000.0;
        } else {
            cycle.failure = "backend-ready never reached the page";
        }
    }

    // Even cycles send SIGTERM and odd cycles close the window, so i=0 uses SIGTERM and i=1 closes
    // the window.
    if (index % 2 == 0) shell.signal(SIGTERM);
    else close_window_of(shell.pid(), 30s);
    // If the shell has not ended after 60 s, the cycle is marked failed and the shell is killed
    // and reaped. The next cycle then starts without it, and the survivor check below still runs.
    if (!shell.wait_exit(60s)) {
        cycle.failure = "the shell did not end";
        shell.signal(SIGKILL);
        shell.wait_exit();
    }
    // Checked right after the shell has ended, so this counts a backend that outlived its own
    // shell.
    cycle.backend_outlived_shell = process_alive(*backend);
    return cycle;
}

// Nearest-rank percentile with rounding. The values must not be empty, and main only calls it with
// latencies present. For 20 values and p=0.95, 0.95*19+0.5=18.55 truncates to index 18, the 19th
// smallest. The vector is taken by value, so sorting leaves the caller's order alone.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 50 cycles. A non-numeric argument makes atoi return 0, which runs no cycles.
    int cycles = argc > 1 ? std::atoi(argv[1]) : 50;
    int survivors = 0;
    int failures = 0;
    std::vector<double> latencies;
    std::vector<pid_t> backends;
    for (int i = 0; i < cycles; ++i) {
        auto cycle = run_cycle(i);
        if (cycle.backend) backends.push_back(*cycle.backend);
        survivors += cycle.backend_outlived_shell;
        if (cycle.latency_ms) latencies.push_back(*cycle.latency_ms);
        if (!cycle.failure.empty()) {
            ++failures;
            std::fprintf(stderr, "cycle %d: %s\n", i, cycle.failure.c_str());
        }
    }
    std::printf("cycles: %d, failed cycles: %d\n", cycles, failures);
    std::printf("backends that outlived their shell: %d\n", survivors);
    // This is a second count at the very end. It can differ from survivors, which was taken at
    // each shell's exit.
    auto left = std::ranges::count_if(backends, [](pid_t pid) { return process_alive(pid); });
    std::printf("backends of these cycles still running at the end: %td\n", left);
    if (!latencies.empty()) {
        std::printf("readiness 2xx -> backend-ready in the page (ms): min %.2f, median %.2f, p95 %.2f, max %.2f\n",
                    percentile(latencies, 0), percentile(latencies, 0.5), percentile(latencies, 0.95),
                    percentile(latencies, 1));
    }
    // Exits 0 only when no backend outlived its shell and no cycle failed.
    return survivors == 0 && failures == 0 ? 0 : 1;
}
