#pragma once
// The loopback HTTP server that gives the embedded front end to the web view.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"
#include "fw/context.hpp"

namespace fw {

// The path of a request target as the asset lookup takes it: without query and fragment; the
// target as received when it is not a path.
std::string request_target_path(std::string_view target);

// Answers every request, whatever its method, from the embedded assets: 200 with the file, or 500
// with an empty body when the table has nothing for the path.
class AssetServer {
public:
    AssetServer(EmbeddedAssets assets, std::optional<std::string> csp);
    ~AssetServer();
    AssetServer(const AssetServer&) = delete;
    AssetServer& operator=(const AssetServer&) = delete;

    // Listens on the first address of host that accepts the port (0: one the system picks); gives the
    // port. Connections wait in the backlog until serve() runs.
    std::expected<std::uint16_t, std::string> bind(const std::string& host, std::uint16_t port);
    // Answers connections until stop(); false when accepting failed.
    bool serve();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The platform plugin "localhost": on initialisation it starts the one server thread, which serves the
// app's embedded assets on "localhost" at the port for the life of the process.
class LoopbackServerPlugin : public Plugin {
public:
    explicit LoopbackServerPlugin(std::uint16_t port) : port_(port) {}
    std::string_view name() const override { return "localhost"; }
    void initialize(const AppHandle& app) override;

private:
    std::uint16_t port_;
};

}  // namespace fw
