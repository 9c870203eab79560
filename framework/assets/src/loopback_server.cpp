#include "fw/loopback_server.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>
#include <httplib.h>

#include "fw/assets.hpp"
#include "fw/fatal.hpp"
#include "fw/pool.hpp"

namespace fw {
namespace {

constexpr time_t keep_alive_seconds = 5;
constexpr std::size_t requests_per_connection = 100;
constexpr time_t read_write_seconds = 5;

// Each connection gets a thread of its own: the web view keeps idle keep-alive connections open, and
// with a fixed set of workers enough of them would hold up every other request until they time out.
class ConnectionThreads : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        spawn_thread("localhost-conn", [this, fn = std::move(fn)] {
            fn();
            std::lock_guard lock(mutex_);
            --running_;
            // Notified under the lock, so shutdown() cannot return and the queue be destroyed before this
            // thread is done with it.
            finished_.notify_all();
        });
    }

    void shutdown() override {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t running_ = 0;
};

}  // namespace

std::string request_target_path(std::string_view target) {
    if (!target.starts_with('/')) return std::string(target);
    return std::string(target.substr(0, target.find_first_of("?#")));
}

struct AssetServer::Impl {
    EmbeddedAssets assets;
    std::optional<std::string> csp;
    httplib::Server server;
    int created_socket = -1;            // the last socket the server made for listening
    std::atomic<int> listening = -1;    // the bound one
    std::atomic<bool> stopped = false;

    void prepare_listening_socket(socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        ::fcntl(sock, F_SETFD, FD_CLOEXEC);
        created_socket = sock;
    }

    httplib::Server::HandlerResponse answer(const httplib::Request& request, httplib::Response& response) const {
        // The library would compress the body for a client that accepts an encoding and cut it to a
        // requested range; every answer here is the whole file as it is. The request is the library's
        // own mutable object, handed over as const.
        auto& mutable_request = const_cast<httplib::Request&>(request);
        mutable_request.ranges.clear();
        mutable_request.headers.erase("Accept-Encoding");

        auto found = lookup_asset(assets, request_target_path(request.target), csp);
        if (!found) {
            response.status = 500;
            return httplib::Server::HandlerResponse::Handled;
        }
        response.status = 200;
        response.set_content(reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size(),
                             found->content_type.c_str());
        if (found->csp) response.set_header("Content-Security-Policy", *found->csp);
        response.set_header("Cache-Control", "no-cache");
        return httplib::Server::HandlerResponse::Handled;
    }
};

AssetServer::AssetServer(EmbeddedAssets assets, std::optional<std::string> csp)
    : impl_(std::make_unique<Impl>(assets, std::move(csp))) {
    auto& server = impl_->server;
    server.new_task_queue = [] { return new ConnectionThreads; };
    server.set_socket_options([impl = impl_.get()](socket_t sock) { impl->prepare_listening_socket(sock); });
    server.set_keep_alive_timeout(keep_alive_seconds);
    server.set_keep_alive_max_count(requests_per_connection);
    server.set_read_timeout(read_write_seconds);
    server.set_write_timeout(read_write_seconds);
    // Answered before routing, so every method and every path reaches the lookup.
    server.set_pre_routing_handler(
        [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
            return impl->answer(request, response);
        });
}

AssetServer::~AssetServer() {
    // Bound but never served: the library leaves that socket open.
    if (int listening = impl_->listening.exchange(-1); listening >= 0) ::close(listening);
}

std::expected<std::uint16_t, std::string> AssetServer::bind(const std::string& host, std::uint16_t port) {
    int bound = port == 0 ? impl_->server.bind_to_any_port(host) : (impl_->server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) return std::unexpected(fmt::format("cannot listen on {}:{}", host, port));
    // Sockets are made one per address until one binds, so the last one made is the bound one.
    impl_->listening = impl_->created_socket;
    return static_cast<std::uint16_t>(bound);
}

bool AssetServer::serve() {
    bool ended_cleanly = impl_->server.listen_after_bind();
    // The library has closed the socket; its number may be reused from now on.
    impl_->listening = -1;
    return ended_cleanly || impl_->stopped;
}

void AssetServer::stop() {
    // Shutting the socket down ends the accept loop whether or not serve() has begun; the library's own
    // stop does nothing before it has.
    impl_->stopped = true;
    int listening = impl_->listening.exchange(-1);
    if (listening >= 0) ::shutdown(listening, SHUT_RDWR);
}

void LoopbackServerPlugin::initialize(const AppHandle& app) {
    spawn_thread("localhost-server", [port = port_, assets = app->context().assets, csp = app->context().config.csp] {
        AssetServer server(assets, csp);
        if (!server.bind("localhost", port)) fatal("Unable to spawn server");
        if (!server.serve()) fatal("the loopback server stopped accepting connections");
    });
}

}  // namespace fw
