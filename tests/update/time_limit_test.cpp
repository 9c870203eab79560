// An update server that accepts and then says nothing holds neither the check nor the download
// for ever; a slow download that keeps moving is left alone.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "support.hpp"
#include "update/download.hpp"
#include "update/updater.hpp"

namespace quelda::update {
namespace {

using namespace std::chrono_literals;
using testing::LocalServer;

// A loopback peer that takes one connection, reads the request head and then follows its script.
// A listener without a script never accepts: the system completes the connection and nothing more
// happens.
class RawPeer {
public:
    using Script = std::function<void(int connection, RawPeer& peer)>;

    // sin_port stays zero, so the system picks the port, and getsockname reads it back. With no
    // script, no thread calls accept; clients still connect through the backlog of 8 and then get
    // nothing.
    explicit RawPeer(Script script = {}) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 8);
        // The script is copied into the thread, so the caller's temporary may go.
        if (script) thread_ = std::thread([this, script] { serve(script); });
    }
    ~RawPeer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    std::string url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }
    // Waits for the span, or less when the peer is going; false then.
    bool pause(std::chrono::milliseconds span) {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns the predicate's value: true if stopping_ ended the
        // wait, false on timeout. pause turns that into false when stopping and true after the
        // full span.
        return !stop_.wait_for(lock, span, [this] { return stopping_; });
    }
    static void send_text(int connection, std::string_view text) {
        (void)!::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
    }

private:
    void serve(const Script& script) {
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::string head;
        char c;
        while (!head.ends_with("\r\n\r\n") && ::recv(connection, &c, 1, 0) == 1) head += c;
        script(connection, *this);
        ::close(connection);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
};

template <typename Body>
std::chrono::milliseconds timed(Body body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// The silent peer accepts at the system level but never answers, so only the 3 s limit ends the
// check; the 20 s bound catches a hang. Adding a second endpoint then shows that a transport error
// moves on to the next endpoint.
TEST(UpdateTimeLimits, ASilentFeedServerIsATransportErrorAndTheNextEndpointIsAsked) {
    RawPeer silent;
    LocalServer next(false);
    next.routes().Get("/latest.json", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"version":"2.0.0","url":"https://d.example/q.exe","signature":"c2ln"})",
                             "application/json");
    });
    next.start();
    ReleaseCheck check{
        .endpoints = {silent.url("/latest.json")},
        .current_version = fw::SemVer{1, 0, 0, "", ""},
        .platform_keys = {"linux-x86_64"},
        .user_agent = "quelda-updater/1.0.0",
        .time_limit = 3s,
    };
    std::expected<std::optional<FoundRelease>, std::string> alone;
    auto took = timed([&] { alone = check_for_release(check); });
    ASSERT_FALSE(alone);
    EXPECT_TRUE(alone.error().starts_with("Operation timed out after")) << alone.error();
    EXPECT_LT(took, 20s);

    check.endpoints.push_back(next.url("/latest.json"));
    auto found = check_for_release(check);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->download.url, "https://d.example/q.exe");
}

TEST(UpdateTimeLimits, ADownloadThatStallsFailsAndOneThatTricklesCompletes) {
    RawPeer stalling([](int connection, RawPeer& peer) {
        RawPeer::send_text(connection, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nMZ first bytes");
        // The pause ends when `stalling` is destroyed, so its thread joins promptly after the
        // assertions.
        peer.pause(60s);
    });
    std::expected<std::vector<unsigned char>, std::string> stalled;
    auto took = timed([&] { stalled = download_update(stalling.url("/q.exe"), "test", [](auto&) {}, 3s); });
    ASSERT_FALSE(stalled);
    EXPECT_TRUE(stalled.error().starts_with("Operation too slow")) << stalled.error();
    EXPECT_LT(took, 20s);

    // One byte every 250 ms: longer than the stall limit in all, but never stopped for it.
    RawPeer trickling([](int connection, RawPeer& peer) {
        // The body "MZ trickling on!" is 16 bytes; sent at 250 ms each, it takes about 4 s, more
        // than the 3 s limit.
        RawPeer::send_text(connection, "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n");
        for (char c : std::string("MZ trickling on!")) {
            // The script stops sending as soon as the peer is being destroyed.
            if (!peer.pause(250ms)) return;
            RawPeer::send_text(connection, std::string(1, c));
        }
    });
    auto trickled = download_update(trickling.url("/q.exe"), "test", [](auto&) {}, 3s);
    ASSERT_TRUE(trickled) << trickled.error();
    EXPECT_EQ(std::string(trickled->begin(), trickled->end()), "MZ trickling on!");
}

}  // namespace
}  // namespace quelda::update
