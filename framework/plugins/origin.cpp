/*
 * Decides whether a URL names a page of this application: one on the application's own scheme, or
 * http or https on a loopback host with any port. A blob URL counts by the URL inside it, but a
 * blob inside a blob never counts.
 */
#include <array>

#include "fw/urlpattern/url.hpp"
#include "runtime_hooks.hpp"

namespace fw::plugins::detail {

namespace {

constexpr std::array<std::string_view, 3> loopback_hosts{"localhost", "127.0.0.1", "[::1]"};

bool is_own_url(const urlpattern::Url& url) {
    if (url.scheme == app_scheme) return true;
    if (url.scheme != "http" && url.scheme != "https") return false;
    return url.host && std::ranges::find(loopback_hosts, *url.host) != loopback_hosts.end();
}

}  // namespace

bool is_own_page(std::string_view text) {
    auto url = urlpattern::parse_url(text);
    if (!url) return false;
    // An object URL belongs to the origin of the page that made it.
    if (url->scheme == "blob") {
        auto inner = urlpattern::parse_url(url->opaque_path);
        return inner && inner->scheme != "blob" && is_own_url(*inner);
    }
    return is_own_url(*url);
}

}  // namespace fw::plugins::detail
