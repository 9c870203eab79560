/*
 * Percent-encodes single code points. in_encode_set puts every code point outside printable ASCII
 * into every set and builds the larger sets by extending smaller ones. append_encoded writes a
 * code point's UTF-8 bytes either unchanged or each as an uppercase %XX triple.
 */
#include "encoding.hpp"

#include <iterator>

#include <utf8.h>

namespace fw::urlpattern {

bool in_encode_set(char32_t c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control: return false;
        case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        // Sets nest through recursion: Userinfo includes Path, Path includes Query, and
        // SpecialQuery adds the apostrophe to Query.
        case EncodeSet::SpecialQuery: return in_encode_set(c, EncodeSet::Query) || c == '\'';
        case EncodeSet::Path:
            return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
        case EncodeSet::Userinfo:
            return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
                   c == '@' || (c >= '[' && c <= '^') || c == '|';
    }
    return true;
}

void append_encoded(std::string& out, char32_t c, EncodeSet set, bool force) {
    std::string bytes;
    utf8::append(c, std::back_inserter(bytes));
    if (!force && !in_encode_set(c, set)) {
        out += bytes;
        return;
    }
    // Example: U+00E9 is the bytes C3 A9 and is written as %C3%A9, and a forced '/' becomes %2F.
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
        out.push_back('%');
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
}

}  // namespace fw::urlpattern
