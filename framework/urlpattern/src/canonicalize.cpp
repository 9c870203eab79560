// The encoding callbacks: fixed pattern text canonicalized as the URL parser would canonicalize the
// same text in a URL, so that patterns compare with parsed URLs.
#include <fmt/format.h>

#include "fw/urlpattern/url.hpp"
#include "internal.hpp"

namespace fw::urlpattern {

namespace {

std::unexpected<Error> invalid(std::string_view component, std::string_view value) {
    return std::unexpected(Error{Error::Kind::Url, fmt::format("invalid {} '{}'", component, value), {}});
}

bool all_of(std::string_view value, std::string_view allowed_extra, bool alnum) {
    for (char c : value) {
        bool ok = (alnum && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) || (c >= '0' && c <= '9') ||
                  allowed_extra.find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// The URL parser drops every tab and newline before it reads anything.
std::string without_tabs_and_newlines(std::string_view value) {
    std::string cleaned;
    for (char c : value) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
    }
    return cleaned;
}

// As the URL parser reads a host on its own: it ends where a path, a query or a fragment would
// begin.
std::string host_part(std::string_view value) {
    auto cleaned = without_tabs_and_newlines(value);
    return cleaned.substr(0, cleaned.find_first_of("#/?\\"));
}

}  // namespace

std::expected<std::string, Error> canonicalize_protocol(std::string_view value) {
    if (!all_of(value, "+-.", true)) return invalid("protocol", value);
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower;
}

std::expected<std::string, Error> canonicalize_username(std::string_view value) { return encode_userinfo(value); }
std::expected<std::string, Error> canonicalize_password(std::string_view value) { return encode_userinfo(value); }

// Host text is canonicalized as in a URL of a special scheme (lowercased, IDNA, IPv4 numbers);
// characters that cannot be part of a host are refused.
std::expected<std::string, Error> canonicalize_hostname(std::string_view value) {
    auto host_text = host_part(value);
    if (host_text.empty()) return std::string{};
    if (host_text.find_first_of(" %:<>@[]^|") != std::string::npos) return invalid("hostname", value);
    auto host = parse_host(host_text, true);
    if (!host) return invalid("hostname", value);
    return *host;
}

std::expected<std::string, Error> canonicalize_ipv6_hostname(std::string_view value) {
    std::string out;
    for (char c : value) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    return out;
}

// As the URL parser reads a port on its own: the digits up to the first other character; without
// a digit at the start it is refused.
std::expected<std::string, Error> canonicalize_port(std::string_view value) {
    if (value.empty()) return std::string{};
    auto cleaned = without_tabs_and_newlines(value);
    std::string_view port = cleaned;
    port = port.substr(0, std::min(port.find_first_not_of("0123456789"), port.size()));
    if (port.empty()) return invalid("port", value);
    auto digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
    if (digits.size() > 5 || (!digits.empty() && std::stoul(std::string(digits)) > 65535)) {
        return invalid("port", value);
    }
    return digits.empty() ? std::string("0") : std::string(digits);
}

std::expected<std::string, Error> canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string{};
    // A piece that does not begin with "/" is canonicalized behind a placeholder segment, so that
    // dot segments and encoding work as they do inside a path.
    bool leading_slash = value.starts_with('/');
    std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
    std::string path = encode_special_path(modified);
    return leading_slash ? path : path.substr(std::min<std::size_t>(2, path.size()));
}

std::expected<std::string, Error> canonicalize_opaque_pathname(std::string_view value) {
    return encode_opaque_path(value);
}

std::expected<std::string, Error> canonicalize_search(std::string_view value) { return encode_query(value); }
std::expected<std::string, Error> canonicalize_hash(std::string_view value) { return encode_fragment(value); }

}  // namespace fw::urlpattern
