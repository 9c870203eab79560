// Host parsing: IPv6 and IPv4 addresses, domains (through UTS #46 processing) and opaque hosts.
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <unicode/uidna.h>
#include <utf8.h>

#include "encoding.hpp"
#include "fw/urlpattern/url.hpp"

namespace fw::urlpattern {

namespace {

using namespace std::string_view_literals;

bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char32_t c) {
    if (c <= '9') return static_cast<int>(c - '0');
    // Letters are lowercased by setting bit 0x20, so 'A' and 'a' both give 10. The caller must
    // already have checked is_hex.
    return static_cast<int>((c | 0x20) - 'a' + 10);
}

bool is_forbidden_host(char32_t c) {
    // The sv literal keeps the leading NUL, which a plain C string would treat as its end.
    static constexpr std::u32string_view forbidden = U"\0\t\n\r #/:<>?@[\\]^|"sv;
    return forbidden.find(c) != std::u32string_view::npos;
}
bool is_forbidden_domain(char32_t c) { return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

using Ipv6 = std::array<std::uint16_t, 8>;

std::optional<Ipv6> parse_ipv6(std::u32string_view in) {
    Ipv6 address{};
    std::size_t piece = 0, p = 0;
    std::optional<std::size_t> compress;
    // at returns 0 past the end, so look-ahead at p + 1 or after a loop never indexes out of
    // range.
    auto at = [&](std::size_t i) -> char32_t { return i < in.size() ? in[i] : 0; };
    // A leading colon is accepted only as the start of "::". compress records the piece index
    // where the zero run will later be placed.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < in.size()) {
        if (piece == 8) return std::nullopt;
        if (in[p] == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        // At most four hex digits are read. A fifth digit stops the loop and then fails the
        // separator check below.
        unsigned value = 0, length = 0;
        while (length < 4 && p < in.size() && is_hex(in[p])) {
            value = value * 16 + hex_value(in[p]);
            ++p;
            ++length;
        }
        // A dot means the digits just read begin an embedded IPv4 address. The digits are rewound
        // and reread as decimal, and two pieces must still be free (piece at most 6).
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < in.size()) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (in[p] == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (p >= in.size() || in[p] < '0' || in[p] > '9') return std::nullopt;
                while (p < in.size() && in[p] >= '0' && in[p] <= '9') {
                    unsigned number = in[p] - '0';
                    if (!ipv4_piece) ipv4_piece = number;
                    else if (*ipv4_piece == 0) return std::nullopt;
                    else ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Two IPv4 numbers fill one 16-bit piece: for 192.168 the piece becomes
                // 192*0x100+168 = 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        // A colon must be followed by more input. Any other character after a piece fails.
        if (at(p) == ':') {
            ++p;
            if (p >= in.size()) return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // Moves the pieces written after the compress point to the end and leaves zeros in the gap.
    // Example: "1::2" ends with piece 3, compress 2 and address[1] already zero. One swap moves
    // address[2] to address[7], giving 1:0:0:0:0:0:0:2.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces is compressed.
    std::optional<std::size_t> compress;
    // Starting best at 1 means only runs of two or more zeros qualify. The strict > keeps the
    // first of equally long runs, e.g. [1,0,0,2,0,0,0,3] compresses at 4 and gives "1:0:0:2::3".
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        // Jumps past a whole zero run, or one step on a nonzero piece.
        i = j == i ? i + 1 : j;
    }
    std::string out;
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        // The compressed run prints "::" at the start and ":" elsewhere, because the previous
        // piece already wrote its trailing colon. The zeros that follow are skipped.
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        out += fmt::format("{:x}", address[i]);
        if (i != 7) out += ":";
    }
    return out;
}

// One IPv4 number: decimal, "0x" hexadecimal or "0" octal. Large values saturate above 2^32 so
// that the caller's range check fails them.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int radix = 10;
    // A bare "0x" leaves s empty, so the loop never runs and the value is 0. A lone "0" stays
    // decimal, while "010" is octal 8.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : s) {
        // Non-hex characters get digit 99 so they fail every radix. Digits 8 and 9 fail octal the
        // same way.
        int digit = is_hex(static_cast<unsigned char>(c)) ? hex_value(static_cast<unsigned char>(c)) : 99;
        if (digit >= radix) return std::nullopt;
        // Clamping at 2^40 keeps value * radix far below 64-bit overflow while still exceeding any
        // allowed limit.
        value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
    }
    return value;
}

// Always yields at least one part: "a..b" gives a, empty, b, and "a." gives a and a trailing empty
// part.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    // One trailing dot is ignored. An empty string gives false, and so does "." because its
    // remaining label is empty.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    auto last = parts.back();
    // An all-decimal last label counts even when out of range, so parse_ipv4 rejects the host
    // instead of treating it as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last number fills the remaining bytes: the limit is 2^32 for one number, 2^24 for two
    // and 2^8 for four.
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    // Example: "1.65536" gives (1 << 24) + 65536, serialized as 1.1.0.0.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                       address & 0xFF);
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' not followed by two hex digits is copied literally. Decoded bytes need not be
        // valid UTF-8; the caller repairs them.
        if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Only pure ASCII with no label starting "xn--" (any case) skips ICU, so Punycode labels still go
// through UTS #46 processing.
bool is_plain_ascii_domain(std::string_view domain) {
    for (unsigned char c : domain) {
        if (c >= 0x80) return false;
    }
    for (auto label : split_dots(domain)) {
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
            label[3] == '-') {
            return false;
        }
    }
    return true;
}

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 processing without the STD3 rules, hyphen checks or DNS length checks.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
    if (is_plain_ascii_domain(domain)) {
        std::string lower(domain);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return lower;
    }
    // Opened once on first use and shared by later calls. A failed open leaves a null pointer, and
    // every non-plain domain then fails.
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? made : nullptr);
    }();
    if (!idna) return std::nullopt;
    // On ICU buffer overflow the status is a failure, so a domain whose output exceeds this room
    // is rejected.
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                                            out.data(), static_cast<int32_t>(out.size()), &info, &status);
    // Only the error flags listed here are tolerated. Any other UTS #46 error, such as a bidi or
    // ContextJ failure, rejects the domain.
    constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0 || length <= 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
    std::string out;
    auto it = input.begin();
    while (it != input.end()) {
        char32_t c = utf8::next(it, input.end());
        if (is_forbidden_host(c)) return std::nullopt;
        // Only code points outside printable ASCII are percent-encoded; forbidden host characters
        // have already failed.
        append_encoded(out, c, EncodeSet::C0Control);
    }
    return out;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool special) {
    // Invalid UTF-8 is rejected here, before utf8::next and utf8to32 below would throw on it.
    if (!utf8::is_valid(input.begin(), input.end())) return std::nullopt;
    if (input.starts_with('[')) {
        // The brackets are stripped before parsing and put back around the serialized address.
        if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
        auto address = parse_ipv6(utf8::utf8to32(input.substr(1, input.size() - 2)));
        if (!address) return std::nullopt;
        return fmt::format("[{}]", serialize_ipv6(*address));
    }
    if (!special) return parse_opaque_host(input);
    std::string decoded = percent_decode(input);
    std::string text;
    // Percent-decoding can produce invalid UTF-8. Those sequences become U+FFFD before IDNA
    // processing.
    utf8::replace_invalid(decoded.begin(), decoded.end(), std::back_inserter(text));
    auto ascii = domain_to_ascii(text);
    if (!ascii || ascii->empty()) return std::nullopt;
    for (unsigned char c : *ascii) {
        if (is_forbidden_domain(c)) return std::nullopt;
    }
    // A numeric-looking last label makes the host an IPv4 address or a failure, never a domain:
    // "example.0x1" fails because "example" is no number.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace fw::urlpattern
