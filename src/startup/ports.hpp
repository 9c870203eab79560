#pragma once
// Choosing the backend port and the frontend port at start-up.
#include <cstdint>
#include <functional>
#include <optional>

namespace quelda {

// The port the system assigns to a TCP listener on 127.0.0.1:0; the listener is closed again.
std::optional<std::uint16_t> pick_backend_port();

enum class Family { V6, V4 };
enum class Protocol { Tcp, Udp };

// Whether a socket of the family and protocol can be bound to the wildcard address at the port.
// A family the host does not offer counts as free: it can never hold the port.
bool wildcard_bind_free(Family family, Protocol protocol, std::uint16_t port);

// Free for the loopback server: TCP and UDP on both wildcard addresses.
bool frontend_port_free(std::uint16_t port);

// The frontend port: the previous launch's port when it is still free (so the page's origin, and
// with it its local storage, survives a restart), else up to 10 random candidates in 15000–24999,
// else up to 10 system-assigned ports that are free for UDP too. Nothing when all of that fails.
std::optional<std::uint16_t> pick_frontend_port(std::optional<std::uint16_t> previous,
                                                const std::function<std::uint16_t()>& random_candidate);

// The port remembered from the previous launch, and remembering this one (in the data folder).
std::optional<std::uint16_t> read_previous_frontend_port();
void remember_frontend_port(std::uint16_t port);

}  // namespace quelda
