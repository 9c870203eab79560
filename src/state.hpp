#pragma once
// The values of managed state, registered by run() in this order.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quelda {

namespace platform {
class ChildProcess;  // src/platform/child_process.hpp
}
struct AvailableUpdate;  // src/update/available_update.hpp

struct BackendPort {
    std::uint16_t value;
};

struct BackendReady {
    std::atomic<bool> value{false};
    // Set when the start has failed for good (no program to start, or no readiness within the
    // budget). The failure is kept, not only sent as an event, because it often comes before any
    // page listens; is_backend_ready answers with an error from then on.
    std::atomic<bool> failed{false};
};

struct FrontendBooted {
    std::atomic<bool> value{false};
    // Held while a beacon is counted and logged, and while the self-heal decides and logs: the host
    // log then tells them in the order they happened, so that a beacon logged before any heal line
    // comes from a page the heal will keep.
    std::mutex order;
};

struct HealInFlight {
    std::atomic<bool> value{false};
};

// The running backend process, if any. Held by on_setup only to store the child, by the death
// watcher for an instant per check, and by kill_backend throughout termination and reaping.
struct SidecarChild {
    std::mutex mutex;
    std::unique_ptr<platform::ChildProcess> child;
    ~SidecarChild();
};

struct BackendToken {
    std::string value;
};

// The update found by the last successful check_native_update, taken by install_native_update.
struct PendingUpdate {
    std::mutex mutex;
    std::unique_ptr<AvailableUpdate> update;
    ~PendingUpdate();
};

// Whether the first start is still under way in this run (see startup/first_start.hpp).
struct FirstStart {
    std::atomic<bool> value;
    explicit FirstStart(bool under_way) : value(under_way) {}
};

}  // namespace quelda
