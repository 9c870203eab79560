#pragma once
// The readiness probe and the backend events. The shell learns that the backend serves requests
// only by asking its readiness endpoint.
#include <chrono>
#include <cstdint>
#include <functional>

#include "fw/app.hpp"

namespace quelda {

inline constexpr std::uint32_t ready_attempts = 360;
inline constexpr std::uint32_t dev_ready_attempts = 20;
inline constexpr std::chrono::milliseconds probe_pause{500};

// Whether the backend being waited for still runs under supervision. Only its answers count: once
// it has ended, whatever answers on the port is some other process.
using StillSupervised = std::function<bool()>;

// Asks GET http://127.0.0.1:{port}/api/readiness up to `attempts` times, pausing after every
// unsuccessful attempt (the last one too); true at the first 2xx answer while `supervised` holds.
// Gives up at once, false, as soon as `supervised` no longer holds.
bool probe_readiness(std::uint16_t port, std::uint32_t attempts, std::chrono::milliseconds pause = probe_pause,
                     const StillSupervised& supervised = {});

// Thread body: sets BackendReady and emits backend-ready, or emits backend-failed when every
// attempt failed. When the backend ends first the thread ends quietly: its end is the death
// watcher's to report (the failed start with it), or the shell stopped it on purpose.
void wait_backend_ready(fw::AppHandle app, std::uint16_t port, std::uint32_t attempts = ready_attempts,
                        const StillSupervised& supervised = {});
// True while the backend of that PID is the one in SidecarChild and has not ended.
bool still_supervised(fw::App& app, std::uint32_t pid);
// The same for a backend the developer runs by hand; standard error only.
void wait_backend_ready_dev(fw::AppHandle app, std::uint16_t port, std::uint32_t attempts = dev_ready_attempts);

// backend-ready with the bare port number as its payload.
void emit_backend_ready(fw::App& app, std::uint16_t port);
// Marks the start as failed in BackendReady and emits backend-failed.
void report_backend_failed(fw::App& app);

}  // namespace quelda
