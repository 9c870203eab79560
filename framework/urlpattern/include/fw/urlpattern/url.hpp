#pragma once
// URL parsing by the WHATWG URL rules, for absolute URLs without a base: special schemes (http,
// https, ws, wss, ftp, file) with hosts, ports and hierarchical paths, and every other scheme with
// an opaque host or an opaque path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::urlpattern {

struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialized: a domain, "1.2.3.4", "[::1]" or an opaque host
    std::optional<std::uint16_t> port;  // nothing when absent or the scheme's default port
    bool has_opaque_path = false;
    std::string opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The URL path serializer's result: the opaque path, or "/" before every segment.
    std::string pathname() const;
    std::string href() const;
};

// Nothing when the input is not a valid absolute URL (a relative reference needs a base).
std::optional<Url> parse_url(std::string_view input);

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The pieces of URL parsing that canonicalize one component on its own, as a URL's setters would on
// a URL of a special scheme. Nothing when the text cannot be that component.
std::optional<std::string> parse_host(std::string_view input, bool special);
std::string encode_userinfo(std::string_view text);
std::string encode_special_path(std::string_view text);  // a path starting with "/"
std::string encode_opaque_path(std::string_view text);
std::string encode_query(std::string_view text);
std::string encode_fragment(std::string_view text);

}  // namespace fw::urlpattern
