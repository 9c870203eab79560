/*
 * Tests the HTTP asset server and the loopback server plugin over real sockets on localhost.
 * RunningServer binds an AssetServer to a system-chosen port and serves it on its own thread.
 * Tests reach it either through httplib's client or through raw sockets, where read_response
 * parses one Content-Length framed reply. They check headers, that method, query, encoding and
 * range requests do not change the answer, that idle keep-alive connections block no one, and that
 * the listening socket is close-on-exec. The plugin tests stand up ContextOnlyApp as the
 * application and watch a failed bind through the panic hook.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <httplib.h>

#include "fixture_assets.hpp"
#include "fw/app.hpp"
#include "fw/assets.hpp"
#include "fw/fatal.hpp"
#include "fw/loopback_server.hpp"

namespace {

using namespace std::chrono_literals;

// Turns a byte vector into a string for comparison with httplib bodies.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A move-only owner of one descriptor: moving leaves the source at -1, so only one owner closes
// it, and -1 is never closed.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A TCP connection to localhost:port, trying each address the name resolves to.
Fd connect_localhost(std::uint16_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo("localhost", std::to_string(port).c_str(), &hints, &found) != 0) return Fd();
    // Frees the address list on every return path, including the return of a connected descriptor
    // from inside the loop.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    for (auto* address = found; address != nullptr; address = address->ai_next) {
        // A socket whose connect fails is closed by Fd's destructor before the next address is
        // tried.
        Fd fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
        if (fd.get() >= 0 && ::connect(fd.get(), address->ai_addr, address->ai_addrlen) == 0) return fd;
    }
    return Fd();
}

struct RawResponse {
    std::string head;  // status line and headers, lower-cased
    std::string body;
};

// Reads one response with a Content-Length, waiting at most two seconds for each piece of it.
std::optional<RawResponse> read_response(int fd) {
    std::string data;
    std::optional<std::size_t> total;
    RawResponse response;
    // Keeps reading until the head has been parsed and the buffer holds the head, the blank line
    // and the whole body.
    while (!total || data.size() < *total) {
        pollfd ready{fd, POLLIN, 0};
        // Gives up when nothing arrives within 2000 ms or when poll fails.
        if (::poll(&ready, 1, 2000) != 1) return std::nullopt;
        char chunk[16384];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        // 0 means the peer closed before the full response arrived; a negative value is an error.
        if (got <= 0) return std::nullopt;
        data.append(chunk, static_cast<std::size_t>(got));
        auto end_of_head = data.find("\r\n\r\n");
        // The head is parsed once, on the first read that brings the terminating blank line into
        // the buffer.
        if (!total && end_of_head != std::string::npos) {
            response.head = data.substr(0, end_of_head);
            // Lower-casing lets header names be found in any case; the unsigned char parameter
            // keeps tolower's argument in range.
            std::ranges::transform(response.head, response.head.begin(), [](unsigned char c) { return std::tolower(c); });
            auto length_at = response.head.find("content-length: ");
            // A response without Content-Length, such as a chunked one, cannot be framed here, so
            // reading stops with nothing.
            if (length_at == std::string::npos) return std::nullopt;
            // The total counts the head, the 4-byte "\r\n\r\n" and the body. stoul reads the
            // digits after the 16-character "content-length: " and stops at "\r"; a 100-byte head
            // with length 5 gives 109.
            total = end_of_head + 4 + std::stoul(response.head.substr(length_at + 16));
        }
    }
    // The body is taken as the last (total - head - 4) bytes of the buffer; in the example above,
    // the final 5.
    response.body = data.substr(data.size() - (*total - response.head.size() - 4));
    return response;
}

// Sends a minimal HTTP/1.1 GET and reads one reply on the same connection, so a connection can
// carry several calls. Each extra header line must already end in CRLF.
std::optional<RawResponse> raw_get(int fd, const std::string& path, const std::string& extra_headers = "") {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n" + extra_headers + "\r\n";
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short send counts as failure.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return std::nullopt;
    return read_response(fd);
}

// A server on a port the system picks, serving on a thread of its own until the test ends.
class RunningServer {
public:
    explicit RunningServer(fw::EmbeddedAssets assets = fixture::embedded_assets())
        : server_(assets, fixture::policy) {
        // Port 0 lets the system choose a free port; if bind fails, the test records a failure and
        // the port stays 0.
        auto bound = server_.bind("localhost", 0);
        EXPECT_TRUE(bound.has_value());
        port_ = bound.value_or(0);
        // The thread captures this, so the object must stay in place until the destructor joins
        // it.
        serving_ = std::thread([this] { server_.serve(); });
    }
    ~RunningServer() {
        // stop comes first so that serve returns and join does not wait forever.
        server_.stop();
        serving_.join();
    }
    std::uint16_t port() const { return port_; }
    // Each call makes a fresh client with 2-second connect and read timeouts, so a hung server
    // fails a test instead of blocking it.
    httplib::Client client() const {
        httplib::Client client("localhost", port_);
        client.set_connection_timeout(2s);
        client.set_read_timeout(2s);
        return client;
    }

private:
    fw::AssetServer server_;
    std::uint16_t port_ = 0;
    std::thread serving_;
};

class AssetServer : public testing::Test {
protected:
    // The shell ignores SIGPIPE; a peer that goes away must not end the test either.
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

TEST_F(AssetServer, AnswersThePageWithTypePolicyAndNoCache) {
    RunningServer server;
    auto response = server.client().Get("/");
    ASSERT_TRUE(response) << httplib::to_string(response.error());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, text_of(fixture::dist_file("index.html")));
    EXPECT_EQ(response->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(response->get_header_value("Cache-Control"), "no-cache");
    // The expected policy comes from lookup_asset itself, so the test checks that the server
    // passes the header on unchanged.
    auto expected = fw::lookup_asset(fixture::embedded_assets(), "/", fixture::policy);
    EXPECT_EQ(response->get_header_value("Content-Security-Policy"), expected->csp.value());
}

TEST_F(AssetServer, IgnoresTheQueryAndGivesNoPolicyForOtherFiles) {
    RunningServer server;
    // The query must be dropped before lookup, or the path would name no file.
    auto response = server.client().Get("/assets/index-Styl9876.css?v=3#top");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, text_of(fixture::dist_file("assets/index-Styl9876.css")));
    EXPECT_EQ(response->get_header_value("Content-Type"), "text/css");
    EXPECT_FALSE(response->has_header("Content-Security-Policy"));
    EXPECT_EQ(response->get_header_value("Cache-Control"), "no-cache");
}

TEST_F(AssetServer, DoesNotLookAtTheMethod) {
    RunningServer server;
    auto client = server.client();
    // POST and DELETE must get the same answer as a GET.
    auto posted = client.Post("/icons.svg", "x", "text/plain");
    auto deleted = client.Delete("/icons.svg");
    ASSERT_TRUE(posted && deleted);
    for (const auto* response : {&*posted, &*deleted}) {
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->get_header_value("Content-Type"), "image/svg+xml");
        EXPECT_EQ(response->body, text_of(fixture::dist_file("icons.svg")));
    }
}

TEST_F(AssetServer, AnswersNothingFoundWith500AndAnEmptyBody) {
    const auto& full = fixture::embedded_assets();
    std::vector<fw::EmbeddedAsset> without_index;
    for (const auto& asset : full.table) {
        if (asset.path != "/index.html") without_index.push_back(asset);
    }
    // Without index.html an unknown path has no fallback, so lookup finds nothing and the server
    // answers 500 with an empty body.
    RunningServer server(fw::EmbeddedAssets{without_index, full.script_hashes, full.page_hashes});
    auto response = server.client().Get("/settings");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_TRUE(response->body.empty());
}

TEST_F(AssetServer, SendsTheWholeFileAsItIsWhateverTheClientAsksFor) {
    RunningServer server;
    // One connection carries both requests, which also checks keep-alive; the server must ignore
    // Accept-Encoding and Range and send a full 200 with the plain bytes.
    Fd connection = connect_localhost(server.port());
    for (const auto* asks : {"Accept-Encoding: gzip, deflate, br\r\n", "Range: bytes=0-3\r\n"}) {
        auto response = raw_get(connection.get(), "/assets/index-AbCd1234.js", asks);
        ASSERT_TRUE(response) << asks;
        EXPECT_TRUE(response->head.starts_with("http/1.1 200 ")) << response->head;
        EXPECT_EQ(response->head.find("content-encoding"), std::string::npos) << response->head;
        EXPECT_EQ(response->head.find("content-range"), std::string::npos) << response->head;
        EXPECT_EQ(response->body, text_of(fixture::dist_file("assets/index-AbCd1234.js")));
    }
}

TEST_F(AssetServer, IdleKeepAliveConnectionsDoNotHoldUpOtherRequests) {
    RunningServer server;
    // More idle connections than any fixed set of workers would have: half kept alive after a request,
    // half opened without a request, as a web view's speculative connections are.
    std::vector<Fd> idle;
    // Even i sends one request and keeps the connection open, odd i only connects: 16 of each.
    for (int i = 0; i < 32; ++i) {
        idle.push_back(connect_localhost(server.port()));
        ASSERT_GE(idle.back().get(), 0);
        if (i % 2 == 0) {
            ASSERT_TRUE(raw_get(idle.back().get(), "/icons.svg"));
        }
    }
    // If workers stayed blocked on the idle connections, this request would fail after
    // read_response's two-second wait.
    Fd fresh = connect_localhost(server.port());
    auto response = raw_get(fresh.get(), "/assets/index-Styl9876.css");
    ASSERT_TRUE(response) << "an idle connection held up a new one";
    EXPECT_EQ(response->body, text_of(fixture::dist_file("assets/index-Styl9876.css")));
    // And an idle kept-alive connection still answers its next request.
    auto again = raw_get(idle.front().get(), "/about");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, text_of(fixture::dist_file("about.html")));
}

TEST_F(AssetServer, ListeningSocketIsCloseOnExec) {
    RunningServer server;
    bool found = false;
    // Walks the process's open descriptors; each entry name is a descriptor number.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t flag_length = sizeof listening;
        // Descriptors that are not sockets fail getsockname, and sockets that are not listening
        // fail the SO_ACCEPTCONN check.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_length) != 0 || !listening) continue;
        // Both port fields are in network order; ntohs converts before comparing with the server's
        // port.
        auto port = address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&address)->sin_port;
        if (ntohs(port) != server.port()) continue;
        found = true;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_TRUE(found);
}

TEST(RequestTargetPath, KeepsThePathAndDropsQueryAndFragment) {
    // The target is cut at the first "?" or "#", whichever comes first, so "/a#x?y" gives "/a";
    // percent escapes and ".." are left untouched.
    EXPECT_EQ(fw::request_target_path("/a/b.css?v=1"), "/a/b.css");
    EXPECT_EQ(fw::request_target_path("/a#x?y"), "/a");
    EXPECT_EQ(fw::request_target_path("/%69ndex.html"), "/%69ndex.html");
    EXPECT_EQ(fw::request_target_path("/assets/../x.js"), "/assets/../x.js");
    EXPECT_EQ(fw::request_target_path("*"), "*");
}

// Just enough of an application for a plugin: its context.
class ContextOnlyApp : public fw::App {
public:
    ContextOnlyApp() {
        // The plugin only needs the assets and the configured policy from the context.
        context_.assets = fixture::embedded_assets();
        context_.config.csp = fixture::policy;
    }
    fw::StateMap& state() override { return state_; }
    const fw::AppContext& context() const override { return context_; }
    fw::ThreadPool& pool() override { return pool_; }
    void emit(std::string_view, const fw::json&) override {}
    // Runs the function at once on the calling thread instead of queueing it.
    void run_on_main(std::function<void()> fn) override { fn(); }
    fw::Window* get_window(std::string_view) override { return nullptr; }
    std::expected<fw::Window*, std::string> create_window(const fw::WindowConfig&) override {
        return std::unexpected("no windows here");
    }
    void request_exit(int) override {}
    // _Exit ends the process without atexit handlers or stdio flushing.
    [[noreturn]] void exit_now(int code) override { std::_Exit(code); }
    std::filesystem::path resource_dir() const override { return "."; }

private:
    fw::StateMap state_;
    fw::AppContext context_;
    fw::ThreadPool pool_{1};
};

// A socket listening on address:port (0: a port the system picks); -1 when it cannot.
Fd listen_on(const char* address, std::uint16_t port) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Any address containing ":" is treated as IPv6.
    if (std::string_view(address).contains(':')) {
        auto* ip6 = reinterpret_cast<sockaddr_in6*>(&storage);
        ip6->sin6_family = AF_INET6;
        ip6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &ip6->sin6_addr);
        length = sizeof *ip6;
    } else {
        auto* ip4 = reinterpret_cast<sockaddr_in*>(&storage);
        ip4->sin_family = AF_INET;
        ip4->sin_port = htons(port);
        ::inet_pton(AF_INET, address, &ip4->sin_addr);
        length = sizeof *ip4;
    }
    Fd fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // On any failed step, the partly set-up socket is closed by Fd and an empty Fd is returned;
    // the backlog is 4.
    if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(fd.get(), 4) != 0)
        return Fd();
    return fd;
}

// Reads the port through sockaddr_in; for an empty Fd, getsockname fails, the address stays zeroed
// and the result is 0.
std::uint16_t port_of(const Fd& fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// The temporary listener closes at the end of the expression, which frees the port for the plugin
// to bind.
std::uint16_t free_port() { return port_of(listen_on("127.0.0.1", 0)); }

TEST(LoopbackServerPlugin, ServesTheAppsAssetsOnLocalhostAtItsPort) {
    std::uint16_t port = free_port();
    ASSERT_GT(port, 0);
    auto app = std::make_shared<ContextOnlyApp>();
    fw::LoopbackServerPlugin plugin(port);
    EXPECT_EQ(plugin.name(), "localhost");
    // initialize returns before its thread has bound, hence the polling loop below.
    plugin.initialize(app);

    // The server thread binds on its own; wait until the port takes connections.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (connect_localhost(port).get() < 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    httplib::Client client("localhost", port);
    client.set_connection_timeout(2s);
    // "/settings" names no file, so the answer is the entry page with its policy header.
    auto response = client.Get("/settings");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, text_of(fixture::dist_file("index.html")));
    EXPECT_TRUE(response->has_header("Content-Security-Policy"));
}

TEST(LoopbackServerPlugin, APortInUseEndsOnlyTheServerThreadWithAFatalError) {
    // Every localhost address holds the port already (::1 only where the host has IPv6).
    Fd holder = listen_on("127.0.0.1", 0);
    // The IPv4 holder's port is then held on "::1" as well.
    std::uint16_t port = port_of(holder);
    ASSERT_GT(port, 0);
    // Where the host has no IPv6, this Fd is -1 and only the IPv4 holder blocks the port.
    Fd holder6 = listen_on("::1", port);

    // The hook runs on the server thread; the promise hands the message and thread name back to
    // the test thread.
    std::promise<std::pair<std::string, std::string>> panicked;
    fw::set_panic_hook([&](const fw::PanicInfo& info) {
        panicked.set_value({std::string(info.message), fw::thread_name().value_or("")});
    });
    auto app = std::make_shared<ContextOnlyApp>();
    fw::LoopbackServerPlugin(static_cast<std::uint16_t>(port)).initialize(app);
    auto outcome = panicked.get_future();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    // Clears the hook so later tests get the default panic handling.
    fw::set_panic_hook(nullptr);
    auto [message, thread] = outcome.get();
    EXPECT_EQ(message, "Unable to spawn server");
    // The failure is reported from the plugin's own named thread while the test process keeps
    // running.
    EXPECT_EQ(thread, "localhost-server");
}

}  // namespace
