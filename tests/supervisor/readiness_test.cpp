/*
 * Tests the readiness probe and the two waits built on it against real loopback sockets.
 * ReadinessServer answers /api/readiness with a scripted sequence of statuses and counts the
 * requests, while SilentPort offers a port that refuses connections or accepts them without ever
 * replying. probe_readiness is checked for which statuses count, how many attempts it makes and
 * how long it pauses and waits; the waits are checked for the app steps, flags and log lines they
 * produce.
 */
#include "supervisor/readiness.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include <httplib.h>

#include "supervisor_environment.hpp"

namespace quelda::testing {
namespace {

using Readiness = SupervisorTest;

// A real readiness endpoint on loopback answering the statuses in order, the last one repeated.
class ReadinessServer {
public:
    explicit ReadinessServer(std::vector<int> statuses) : statuses_(std::move(statuses)) {
        server_.Get("/api/readiness", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.has_header("X-Quelda-Token")) saw_token_ = true;
            // The request counter picks the status and saturates at the last index, so {503, 503,
            // 200} answers 503, 503, then 200 to every later request; the list needs at least one
            // status.
            std::size_t index = std::min(requests_++, statuses_.size() - 1);
            response.status = statuses_[index];
            // A 204 answer carries no body.
            if (response.status != 204) response.set_content("{\"status\":\"ok\"}", "application/json");
        });
        // The port is picked when binding, before the thread starts, so port() is valid as soon as
        // the constructor returns.
        port_ = static_cast<std::uint16_t>(server_.bind_to_any_port("127.0.0.1"));
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ReadinessServer() {
        // stop makes listen_after_bind return, so the join that follows can finish.
        server_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    std::size_t requests() const { return requests_; }
    bool saw_token() const { return saw_token_; }

private:
    std::vector<int> statuses_;
    httplib::Server server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    // Atomic because the handler runs on the server's threads while the test reads the counts.
    std::atomic<std::size_t> requests_{0};
    std::atomic<bool> saw_token_{false};
};

// A loopback socket that is bound (so no one else takes the port) but not listening, or listening
// without ever accepting.
class SilentPort {
public:
    explicit SilentPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A zeroed address has port 0, so bind lets the kernel pick a free port, which getsockname
        // then reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Without listen, connections are refused; with it, the kernel completes them into the
        // backlog of 8, but nothing accepts or answers.
        if (listening) ::listen(fd_, 8);
    }
    ~SilentPort() { ::close(fd_); }
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_;
};

struct ProbeCase {
    const char* label;
    std::vector<int> statuses;
    std::uint32_t attempts;
    bool ready;
    std::size_t requests;
};

// Every probe here runs with HTTP proxies set in the environment: one that were used would fail.
TEST_F(Readiness, AnyTwoHundredIsReady) {
    // Success is any status from 200 to 299; the expected request counts show that probing stops
    // at the first success and otherwise uses every attempt in the budget.
    const ProbeCase cases[] = {
        {"200 at once", {200}, 3, true, 1},
        {"204 counts", {204}, 3, true, 1},
        {"299 counts", {299}, 1, true, 1},
        {"503 then 200", {503, 503, 200}, 5, true, 3},
        {"404 forever", {404}, 3, false, 3},
        {"500 forever", {500}, 2, false, 2},
        {"300 is no success", {300}, 1, false, 1},
        {"ready after the last attempt is too late", {503, 503, 200}, 2, false, 2},
    };
    for (const auto& c : cases) {
        ReadinessServer server(c.statuses);
        EXPECT_EQ(probe_readiness(server.port(), c.attempts, 1ms), c.ready) << c.label;
        EXPECT_EQ(server.requests(), c.requests) << c.label;
        EXPECT_FALSE(server.saw_token()) << c.label;
    }
}

TEST_F(Readiness, NoListenerFailsAfterEveryAttemptAndItsPause) {
    SilentPort closed(false);
    auto start = std::chrono::steady_clock::now();
    // Three refused attempts with a 100 ms pause after each, the last included, take at least 300
    // ms.
    EXPECT_FALSE(probe_readiness(closed.port(), 3, 100ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(Readiness, AnUnansweredRequestGivesUpAfterTwoSeconds) {
    SilentPort mute(true);
    auto start = std::chrono::steady_clock::now();
    // With one attempt and a 1 ms pause, the time comes from the request's own timeout of about
    // two seconds, and the upper bound shows the probe gives up well before ten.
    EXPECT_FALSE(probe_readiness(mute.port(), 1, 1ms));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 10s);
}

TEST_F(Readiness, ReadyPathSetsTheFlagAndEmitsTheBarePort) {
    ReadinessServer server({503, 200});
    auto app = std::make_shared<FakeApp>(fs::path());
    // Four attempts are enough to reach the 200 that follows the 503.
    wait_backend_ready(app, server.port(), 4);

    EXPECT_TRUE(app->backend_ready());
    EXPECT_FALSE(app->backend_failed());
    ASSERT_EQ(app->steps().size(), 1u);
    EXPECT_EQ(app->steps()[0].name, "backend-ready");
    // The payload is the port as a bare JSON number.
    EXPECT_EQ(app->steps()[0].payload, nlohmann::json(server.port()));
    EXPECT_EQ(log("host.log"), fmt::format("Backend ready on port {}\n", server.port()));
}

TEST_F(Readiness, NeverReadyNamesTheFixedBudgetAndEmitsFailed) {
    ReadinessServer server({404});
    auto app = std::make_shared<FakeApp>(fs::path());
    // Only two attempts are made, yet the log line names the fixed 180 s budget, not the attempts
    // used.
    wait_backend_ready(app, server.port(), 2);

    EXPECT_FALSE(app->backend_ready());
    EXPECT_TRUE(app->backend_failed());
    ASSERT_EQ(app->steps().size(), 1u);
    EXPECT_EQ(app->steps()[0].name, "backend-failed");
    EXPECT_EQ(app->steps()[0].payload, nullptr);
    EXPECT_EQ(log("host.log"), fmt::format("Backend failed to become ready within 180s on port {} — see "
                                           "sidecar-stderr.log\n",
                                           server.port()));
}

TEST_F(Readiness, DevModeSpeaksOnStandardErrorOnly) {
    auto app = std::make_shared<FakeApp>(fs::path());
    {
        // The server lives only inside this block, so it has stopped before the second probe runs.
        ReadinessServer server({200});
        ::testing::internal::CaptureStderr();
        wait_backend_ready_dev(app, server.port(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), fmt::format("[host] Backend ready on port {}\n", server.port()));
        EXPECT_TRUE(app->backend_ready());
    }
    SilentPort closed(false);
    ::testing::internal::CaptureStderr();
    // The same app is reused, so its steps pile up: the ready step from the first call, then the
    // failed step from this one.
    wait_backend_ready_dev(app, closed.port(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              fmt::format("[host] Backend not found on port {}. Start it with: cd backend && quelda serve\n",
                          closed.port()));
    EXPECT_EQ(app->step_names(), (std::vector<std::string>{"backend-ready", "backend-failed"}));
    // Dev mode writes nothing to host.log, so the file is never created.
    EXPECT_FALSE(fs::exists(logs() / "host.log"));
}

}  // namespace
}  // namespace quelda::testing
