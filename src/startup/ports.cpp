/*
 * Picks the ports the shell needs by binding throwaway sockets and reading back the port that was
 * bound. Each probe socket is closed when its UniqueFd goes out of scope, so a port is only
 * tested, never held. The frontend port must be bindable for TCP and UDP on both the IPv6 and IPv4
 * wildcard addresses. The chosen port is written to the data folder so that the next launch can
 * try it first.
 */
#include "startup/ports.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <expected>
#include <charconv>
#include <string>
#include <system_error>

#include "host_log.hpp"
#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

namespace quelda {
namespace {

constexpr int attempts = 10;
constexpr const char* port_file_name = "frontend.port";

// Errors that mean the host lacks the address family rather than that the port is taken.
bool family_unavailable(int error) {
    return error == EAFNOSUPPORT || error == EPROTONOSUPPORT || error == EADDRNOTAVAIL;
}

// Binds a socket of the family and protocol to the wildcard address; gives the bound port, or the
// errno of the failure.
std::expected<std::uint16_t, int> bind_wildcard(Family family, Protocol protocol, std::uint16_t port) {
    int domain = family == Family::V6 ? AF_INET6 : AF_INET;
    int type = (protocol == Protocol::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC;
    platform::UniqueFd socket(::socket(domain, type, 0));
    if (!socket) return std::unexpected(errno);
    // Lets the bind succeed while old connections on the port linger in TIME_WAIT, so a port the
    // previous launch used can still test free.
    if (protocol == Protocol::Tcp) {
        int on = 1;
        ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_storage address{};
    // Set per family below; getsockname later reads into the same buffer with this length.
    socklen_t length = 0;
    if (family == Family::V6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_any;
        a->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_ANY);
        a->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    }
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        return std::unexpected(errno);
    }
    if (protocol == Protocol::Tcp && ::listen(socket.get(), 1) != 0) return std::unexpected(errno);
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::unexpected(errno);
    }
    return ntohs(family == Family::V6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

bool udp_free(std::uint16_t port) {
    return wildcard_bind_free(Family::V6, Protocol::Udp, port) &&
           wildcard_bind_free(Family::V4, Protocol::Udp, port);
}

std::optional<std::uint16_t> system_assigned_port() {
    for (auto family : {Family::V6, Family::V4}) {
        if (auto port = bind_wildcard(family, Protocol::Tcp, 0)) return *port;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> pick_backend_port() {
    platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return std::nullopt;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::nullopt;
    }
    return ntohs(address.sin_port);
}

bool wildcard_bind_free(Family family, Protocol protocol, std::uint16_t port) {
    auto bound = bind_wildcard(family, protocol, port);
    // A V6 failure from a missing family counts as free; any V4 failure, or a V6 EADDRINUSE,
    // counts as taken.
    return bound.has_value() || (family == Family::V6 && family_unavailable(bound.error()));
}

bool frontend_port_free(std::uint16_t port) {
    return wildcard_bind_free(Family::V6, Protocol::Tcp, port) &&
           wildcard_bind_free(Family::V4, Protocol::Tcp, port) && udp_free(port);
}

std::optional<std::uint16_t> pick_frontend_port(std::optional<std::uint16_t> previous,
                                                const std::function<std::uint16_t()>& random_candidate) {
    // Zero is never reused: binding port 0 always succeeds and would prove nothing.
    if (previous && *previous != 0 && frontend_port_free(*previous)) return previous;
    for (int i = 0; i < attempts; ++i) {
        auto candidate = random_candidate();
        if (frontend_port_free(candidate)) return candidate;
    }
    for (int i = 0; i < attempts; ++i) {
        auto port = system_assigned_port();
        // The system-assigned TCP port was free for one family when it was bound; only UDP is
        // checked again.
        if (port && udp_free(*port)) return port;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> read_previous_frontend_port() {
    auto text = platform::read_whole_file(data_dir() / port_file_name);
    if (!text) return std::nullopt;
    std::uint16_t port = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), port);
    // The whole file must be the number: "8080\n", "0" and "70000" (out of range) all give
    // nothing.
    if (error != std::errc() || end != text->data() + text->size() || port == 0) return std::nullopt;
    return port;
}

// Failures are ignored; the next launch then just picks a port anew.
void remember_frontend_port(std::uint16_t port) {
    (void)platform::create_private_folders(data_dir());
    (void)platform::write_whole_file(data_dir() / port_file_name, std::to_string(port));
}

}  // namespace quelda
