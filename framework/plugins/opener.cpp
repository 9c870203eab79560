// The opener plugin: hands URLs and paths to the desktop's handlers, each within the scope the
// permission judge admitted for the call.
#include "fw/acl/scope.hpp"
#include "fw/plugins.hpp"
#include "fw/plugins/desktop.hpp"
#include "support.hpp"

namespace fw::plugins {
namespace {

class OpenerPlugin final : public Plugin {
public:
    explicit OpenerPlugin(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

    std::string_view name() const override { return "opener"; }

    // Each command resolves with null on success and rejects with the error text otherwise;
    // unknown commands get not_available, and every call counts as handled.
    bool handle(const AppHandle&, const Invoke& call) override {
        auto command = detail::command_of(call);
        std::expected<void, std::string> done;
        if (command == "open_url") {
            done = open_url(call);
        } else if (command == "open_path") {
            done = open_path(call);
        } else if (command == "reveal_item_in_dir") {
            done = reveal(call);
        } else {
            done = std::unexpected(std::string(detail::not_available));
        }
        if (done) {
            call.resolve(nullptr);
        } else {
            call.reject(done.error());
        }
        return true;
    }

private:
    std::expected<void, std::string> open_url(const Invoke& call) {
        auto url = detail::text_arg(call, "url");
        if (!url) return std::unexpected(url.error());
        // The URL must fit the scopes admitted for this call; a failed check's message is returned
        // unchanged.
        if (auto allowed = acl::check_url_scope(call.scopes(), *url); !allowed) return allowed;
        return desktop_->open_uri(*url);
    }

    std::expected<void, std::string> open_path(const Invoke& call) {
        auto path = detail::text_arg(call, "path");
        if (!path) return std::unexpected(path.error());
        // The home directory is given to the check along with the scopes admitted for the call.
        if (auto allowed = acl::check_path_scope(call.scopes(), *path, detail::home_dir()); !allowed) {
            return allowed;
        }
        // Dot segments are removed before the URL is built: "/home/u/docs/../x.pdf" becomes
        // "/home/u/x.pdf".
        auto uri = detail::file_uri(std::filesystem::path(*path).lexically_normal());
        if (!uri) return std::unexpected(uri.error());
        return desktop_->open_uri(*uri);
    }

    std::expected<void, std::string> reveal(const Invoke& call) {
        auto path = detail::text_arg(call, "path");
        if (!path) return std::unexpected(path.error());
        return desktop_->reveal(*path);
    }

    // Shared with the other plugins given the same desktop.
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace

std::unique_ptr<Plugin> opener(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<OpenerPlugin>(std::move(desktop));
}

// Without a desktop given, the process-wide native desktop is used.
std::unique_ptr<Plugin> opener() { return opener(native_desktop()); }

}  // namespace fw::plugins
