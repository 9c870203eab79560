#include "supervisor/readiness.hpp"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "host_log.hpp"
#include "platform/child_process.hpp"
#include "state.hpp"
#include "supervisor/backend_contract.hpp"

namespace quelda {
namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

constexpr long request_timeout_ms = 2000;

// The status alone decides; the body is never needed, so the transfer stops where it begins.
std::size_t stop_at_body(char*, std::size_t, std::size_t, void*) { return 0; }

// Gives an empty handle when libcurl cannot make one; probe_readiness then reports not ready.
CurlHandle make_probe_client(const std::string& url) {
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return curl;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // The empty proxy turns off every proxy, including those named in the environment.
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, request_timeout_ms);
    // Keeps libcurl from using signals for its timeouts, since the probes run off the main thread.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &stop_at_body);
    return curl;
}

bool answered_success(CURL* curl) {
    CURLcode result = curl_easy_perform(curl);
    // A write error is expected: stop_at_body refuses the first body bytes, and by then the status
    // is already known.
    if (result != CURLE_OK && result != CURLE_WRITE_ERROR) return false;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status <= 299;
}

}  // namespace

bool probe_readiness(std::uint16_t port, std::uint32_t attempts, std::chrono::milliseconds pause,
                     const StillSupervised& supervised) {
    auto curl = make_probe_client(fmt::format("http://127.0.0.1:{}{}", port, backend_contract::readiness_path));
    if (!curl) return false;
    for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
        bool answered = answered_success(curl.get());
        // Checked after every request, even a successful one, so a child that ended or was
        // replaced is never reported ready.
        if (supervised && !supervised()) return false;
        if (answered) return true;
        std::this_thread::sleep_for(pause);
    }
    return false;
}

bool still_supervised(fw::App& app, std::uint32_t pid) {
    auto& sidecar = app.state().require_state<SidecarChild>();
    std::lock_guard lock(sidecar.mutex);
    // A differing pid means the child this wait began for was replaced.
    if (!sidecar.child || sidecar.child->pid() != pid) return false;
    // An end seen here is kept for the death watcher, which reports it at its next look.
    auto ended = sidecar.child->try_wait();
    // A failed test counts as no longer supervised; only a child known to be running passes.
    return ended && !*ended;
}

void wait_backend_ready(fw::AppHandle app, std::uint16_t port, std::uint32_t attempts,
                        const StillSupervised& supervised) {
    if (probe_readiness(port, attempts, probe_pause, supervised)) {
        host_log(fmt::format("Backend ready on port {}", port));
        app->state().require_state<BackendReady>().value.store(true);
        emit_backend_ready(*app, port);
        return;
    }
    // Losing the child is left to whoever took it or to the death watcher, so no failure is
    // reported here.
    if (supervised && !supervised()) return;
    // The 180 s in the message is the nominal budget of 360 attempts, whatever time really passed.
    host_log(fmt::format("Backend failed to become ready within 180s on port {} — see sidecar-stderr.log", port));
    report_backend_failed(*app);
}

void wait_backend_ready_dev(fw::AppHandle app, std::uint16_t port, std::uint32_t attempts) {
    if (probe_readiness(port, attempts)) {
        notice(fmt::format("Backend ready on port {}", port));
        app->state().require_state<BackendReady>().value.store(true);
        emit_backend_ready(*app, port);
        return;
    }
    notice(fmt::format("Backend not found on port {}. Start it with: cd backend && quelda serve", port));
    report_backend_failed(*app);
}

void emit_backend_ready(fw::App& app, std::uint16_t port) { app.emit("backend-ready", port); }

void report_backend_failed(fw::App& app) {
    // Stored before the event, so anything the event prompts already finds the failure.
    app.state().require_state<BackendReady>().failed.store(true);
    fw::emit_unit_event(app, "backend-failed");
}

}  // namespace quelda
