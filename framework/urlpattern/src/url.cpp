/*
 * Parses UTF-8 text into a Url with a reduced URL parser that has no base URL and no state
 * override. It also serializes a Url and percent-encodes single components. parse_url checks the
 * UTF-8, converts it to UTF-32 and trims it with clean_input; Parser then runs a state machine one
 * code point at a time. The states share buffer_, which collects a component until a delimiter
 * commits it into url_, and they often step pointer_ back so the next state re-reads a code point.
 * The encode_* functions feed text through append_encoded with a chosen set; encode_special_path
 * instead parses a fixed http URL and reads back its pathname.
 */
#include "fw/urlpattern/url.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <utf8.h>

#include "encoding.hpp"

namespace fw::urlpattern {

namespace {

// A sentinel above the Unicode range, passed to the current state once the input runs out.
constexpr char32_t eof = 0xFFFFFFFF;

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Folds ASCII letters only; every other code point comes back unchanged.
char32_t to_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool is_windows_drive_letter(std::string_view s) {
    // Accepts both "C:" and "C|". The normalized check below additionally requires ':'.
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

bool iequals(std::string_view a, std::string_view b) {
    // std::ranges::equal also compares lengths, so only strings of the same length can match. Case
    // folding is ASCII only.
    return std::ranges::equal(a, b, [](char x, char y) { return to_lower(x) == to_lower(y); });
}
bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    // Percent-encoded dots count in either case, so "%2E%2e" is a double dot just like "..".
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

bool is_c0_or_space(char32_t c) { return c <= 0x20; }

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::u32string clean_input(std::u32string input) {
    auto first = std::ranges::find_if_not(input, is_c0_or_space);
    auto last = std::find_if_not(input.rbegin(), input.rend(), is_c0_or_space).base();
    std::u32string out;
    // If every code point is a control or a space, first is the end and last is the beginning, so
    // the loop never runs and the result is empty.
    for (auto it = first; it < last; ++it) {
        if (*it != '\t' && *it != '\n' && *it != '\r') out.push_back(*it);
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) { utf8::append(c, std::back_inserter(out)); }

enum class State {
    SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority,
    Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

// The basic URL parser without a base URL and without a state override.
class Parser {
public:
    explicit Parser(std::u32string input) : input_(std::move(input)) {}

    // A state may step back from the end, so the end is seen until no state steps back.
    std::optional<Url> run() {
        auto length = static_cast<long>(input_.size());
        // pointer_ is signed because states subtract from it before the loop's increment moves it
        // forward again. Once pointer_ reaches length, eof is passed, and a state that steps back
        // gets the last code point and then eof again. A single false step ends the parse with no
        // URL.
        for (pointer_ = 0; pointer_ <= length; ++pointer_) {
            if (!step(pointer_ < length ? input_[pointer_] : eof)) return std::nullopt;
        }
        return std::move(url_);
    }

private:
    bool special() const { return is_special_scheme(url_.scheme); }
    std::u32string_view remaining() const {
        // These are the code points after the current one; the view is empty when the pointer is
        // at or past the last code point.
        auto next = static_cast<std::size_t>(pointer_ + 1);
        return next < input_.size() ? std::u32string_view(input_).substr(next) : std::u32string_view{};
    }
    bool ends_component(char32_t c) const {
        // A backslash separates components only under a special scheme.
        return c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    }

    bool step(char32_t c) {
        switch (state_) {
            case State::SchemeStart: return scheme_start(c);
            case State::Scheme: return scheme(c);
            case State::SpecialAuthoritySlashes:
                state_ = State::SpecialAuthorityIgnoreSlashes;
                // After "http:/", a second '/' is consumed here. Anything else is handed back
                // unread to the next state, which skips any run of '/' and '\'.
                if (c == '/' && remaining().starts_with(U"/")) ++pointer_;
                else --pointer_;
                return true;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state_ = State::Authority;
                    --pointer_;
                }
                return true;
            case State::PathOrAuthority:
                // This state is reached with the scheme's first '/' already consumed. A second '/'
                // starts an authority; anything else is re-read as path.
                if (c == '/') {
                    state_ = State::Authority;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                return true;
            case State::Authority: return authority(c);
            case State::Host: return host(c);
            case State::Port: return port(c);
            case State::File: return file(c);
            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state_ = State::FileHost;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                return true;
            case State::FileHost: return file_host(c);
            case State::PathStart: return path_start(c);
            case State::Path: return path(c);
            case State::OpaquePath: return opaque_path(c);
            case State::Query:
                // query and fragment were set to empty strings when their state began, so the
                // dereferences here find a value.
                if (c == '#') {
                    url_.fragment = "";
                    state_ = State::Fragment;
                } else if (c != eof) {
                    append_encoded(*url_.query, c, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                }
                return true;
            case State::Fragment:
                if (c != eof) append_encoded(*url_.fragment, c, EncodeSet::Fragment);
                return true;
        }
        // Reached only if state_ holds a value the switch does not name.
        return false;
    }

    bool scheme_start(char32_t c) {
        if (!is_ascii_alpha(c)) return false;  // no scheme, and there is no base URL
        buffer_.push_back(static_cast<char>(to_lower(c)));
        state_ = State::Scheme;
        return true;
    }

    bool scheme(char32_t c) {
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer_.push_back(static_cast<char>(to_lower(c)));
            return true;
        }
        if (c != ':') return false;
        // std::exchange moves the collected scheme out and leaves buffer_ empty for the next
        // component.
        url_.scheme = std::exchange(buffer_, {});
        if (url_.scheme == "file") {
            state_ = State::File;
        } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
        } else if (remaining().starts_with(U"/")) {
            state_ = State::PathOrAuthority;
            ++pointer_;
        } else {
            url_.has_opaque_path = true;
            state_ = State::OpaquePath;
        }
        return true;
    }

    bool authority(char32_t c) {
        if (c == '@') {
            // A later '@' shows the earlier one was data, so the buffer gains a leading "%40"
            // before its text joins the credentials.
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            split_credentials();
            return true;
        }
        if (ends_component(c)) {
            if (at_sign_seen_ && buffer_.empty()) return false;
            pointer_ -= static_cast<long>(utf8::distance(buffer_.begin(), buffer_.end())) + 1;
            buffer_.clear();
            state_ = State::Host;
            return true;
        }
        append_utf8(buffer_, c);
        return true;
    }

    void split_credentials() {
        // The first ':' ever seen divides username from password. The flag persists across '@', so
        // later colons are encoded into the password.
        for (char32_t cp : utf8::utf8to32(buffer_)) {
            if (cp == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            append_encoded(password_token_seen_ ? url_.password : url_.username, cp, EncodeSet::Userinfo);
        }
        buffer_.clear();
    }

    bool host(char32_t c) {
        // Inside brackets, a ':' belongs to an IPv6 literal and not to a port.
        if (c == ':' && !inside_brackets_) {
            if (buffer_.empty()) return false;
            if (!set_host()) return false;
            state_ = State::Port;
            return true;
        }
        if (ends_component(c)) {
            // Steps back so that PathStart sees the delimiter itself.
            --pointer_;
            // Special schemes need a host, while non-special ones may reach set_host with an empty
            // buffer.
            if (special() && buffer_.empty()) return false;
            if (!set_host()) return false;
            state_ = State::PathStart;
            return true;
        }
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        append_utf8(buffer_, c);
        return true;
    }

    bool set_host() {
        auto parsed = parse_host(buffer_, special());
        if (!parsed) return false;
        url_.host = std::move(*parsed);
        buffer_.clear();
        return true;
    }

    bool port(char32_t c) {
        if (is_ascii_digit(c)) {
            buffer_.push_back(static_cast<char>(c));
            return true;
        }
        if (!ends_component(c)) return false;
        if (!buffer_.empty()) {
            auto digits = std::string_view(buffer_);
            // Leading zeros are dropped before the length check, so "000080" reads as 80. More
            // than five significant digits fail before std::stoul runs.
            digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
            if (digits.size() > 5) return false;
            unsigned long value = digits.empty() ? 0 : std::stoul(std::string(digits));
            if (value > 65535) return false;
            if (default_port(url_.scheme) == value) url_.port.reset();
            else url_.port = static_cast<std::uint16_t>(value);
            buffer_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
        return true;
    }

    bool file(char32_t c) {
        url_.scheme = "file";
        // This state is reached right after "file:", and the host starts as an empty string.
        url_.host = "";
        if (c == '/' || c == '\\') {
            state_ = State::FileSlash;
        } else {
            state_ = State::Path;
            --pointer_;
        }
        return true;
    }

    bool file_host(char32_t c) {
        if (!(c == eof || c == '/' || c == '\\' || c == '?' || c == '#')) {
            append_utf8(buffer_, c);
            return true;
        }
        --pointer_;
        // A drive letter is no host: the buffer goes on into the path.
        if (is_windows_drive_letter(buffer_)) {
            state_ = State::Path;
            return true;
        }
        if (buffer_.empty()) {
            url_.host = "";
        } else {
            auto parsed = parse_host(buffer_, true);
            if (!parsed) return false;
            // "localhost" is stored as an empty host.
            url_.host = *parsed == "localhost" ? "" : std::move(*parsed);
            buffer_.clear();
        }
        state_ = State::PathStart;
        return true;
    }

    bool path_start(char32_t c) {
        // Special schemes always go to Path and consume one leading '/' or '\'. Non-special ones
        // may go straight to a query or fragment, and at eof their path stays empty.
        if (special()) {
            state_ = State::Path;
            if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
            url_.query = "";
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
        } else if (c != eof) {
            state_ = State::Path;
            if (c != '/') --pointer_;
        }
        return true;
    }

    bool path(char32_t c) {
        bool slash = c == '/' || (special() && c == '\\');
        if (!(c == eof || slash || c == '?' || c == '#')) {
            append_encoded(buffer_, c, EncodeSet::Path);
            return true;
        }
        if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) url_.path.emplace_back();
        } else if (is_single_dot(buffer_)) {
            if (!slash) url_.path.emplace_back();
        } else {
            // In a file URL, a drive letter as the first segment is normalized, so "C|" becomes
            // "C:".
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.path.push_back(buffer_);
        }
        buffer_.clear();
        if (c == '?') {
            url_.query = "";
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
        }
        return true;
    }

    void shorten_path() {
        if (url_.scheme == "file" && url_.path.size() == 1 &&
            is_normalized_windows_drive_letter(url_.path.front())) {
            return;
        }
        if (!url_.path.empty()) url_.path.pop_back();
    }

    bool opaque_path(char32_t c) {
        if (c == '?') {
            url_.query = "";
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
        } else if (c != eof) {
            append_encoded(url_.opaque_path, c, EncodeSet::C0Control);
        }
        return true;
    }

    std::u32string input_;
    long pointer_ = 0;
    State state_ = State::SchemeStart;
    std::string buffer_;
    Url url_;
    // at_sign_seen_ is set once any '@' has been read in the authority.
    bool at_sign_seen_ = false;
    // inside_brackets_ tracks whether the host has an open '[' without its ']'.
    bool inside_brackets_ = false;
    // password_token_seen_ stays set across later '@' splits.
    bool password_token_seen_ = false;
};

std::string encode_all(std::string_view text, EncodeSet set) {
    std::string out;
    auto it = text.begin();
    while (it != text.end()) append_encoded(out, utf8::next(it, text.end()), set);
    return out;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    // "file" counts as special even though default_port gives it no port.
    static constexpr std::array<std::string_view, 6> special{"ftp", "file", "http", "https", "ws", "wss"};
    return std::ranges::find(special, scheme) != special.end();
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::optional<Url> parse_url(std::string_view input) {
    // Invalid UTF-8 yields no URL rather than an error.
    if (!utf8::is_valid(input.begin(), input.end())) return std::nullopt;
    return Parser(clean_input(utf8::utf8to32(input))).run();
}

std::string Url::pathname() const {
    if (has_opaque_path) return opaque_path;
    std::string out;
    // Each segment gets a leading '/', so the path ["a", ""] prints as "/a/" and an empty path as
    // "".
    for (const auto& segment : path) out += "/" + segment;
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // Credentials and '@' appear only when the username or password is non-empty, and the ':'
        // appears only with a password.
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += fmt::format(":{}", *port);
    } else if (!has_opaque_path && path.size() > 1 && path.front().empty()) {
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::string encode_userinfo(std::string_view text) { return encode_all(text, EncodeSet::Userinfo); }
std::string encode_query(std::string_view text) { return encode_all(text, EncodeSet::Query); }
std::string encode_fragment(std::string_view text) { return encode_all(text, EncodeSet::Fragment); }

std::string encode_opaque_path(std::string_view text) {
    // An opaque path ends where a query or a fragment would begin.
    return encode_all(text.substr(0, text.find_first_of("?#")), EncodeSet::C0Control);
}

std::string encode_special_path(std::string_view text) {
    std::string_view rest = text;
    if (rest.starts_with('/') || rest.starts_with('\\')) rest.remove_prefix(1);
    // Parsed as a path alone: "?" and "#" end nothing, and outer spaces are kept, so they are
    // encoded before the whole URL is parsed.
    std::string escaped;
    for (char c : rest) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        // Controls, space, '?' and '#' are percent-encoded here. Tabs and newlines are dropped
        // above, as the URL parser itself drops them.
        if (static_cast<unsigned char>(c) <= 0x20 || c == '?' || c == '#') {
            append_encoded(escaped, static_cast<unsigned char>(c), EncodeSet::C0Control, true);
        } else {
            escaped.push_back(c);
        }
    }
    // Parsing under a fixed http URL applies the dot-segment and backslash rules, so "/a/../b"
    // gives "/b". A path that fails to parse yields an empty string.
    auto parsed = parse_url("http://h/" + escaped);
    return parsed ? parsed->pathname() : std::string{};
}

}  // namespace fw::urlpattern
