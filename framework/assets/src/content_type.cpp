/*
 * Picks the Content-Type of a served file. content_type_of first sniffs the leading bytes against
 * a table of binary signatures. It then checks the text after leading whitespace for HTML openings
 * and an XML declaration. When nothing matches, or the name ends in ".svg", the extension of the
 * requested name decides, with HTML for any extension the table lacks.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "fw/assets.hpp"

namespace fw {
namespace {

// A file type's leading bytes; where the mask has a zero byte, any byte matches.
struct Signature {
    std::string_view pattern;
    std::string_view mask;  // empty: every byte must match
    std::string_view type;
};

using namespace std::string_view_literals;

// Checked in order and the first match wins. Where a mask byte is zero, the pattern byte is zero
// too, so after masking the file's byte compares equal whatever it holds. Entries with zero bytes
// use the sv suffix so the view keeps its full length instead of stopping at the first zero.
constexpr std::array signatures{
    Signature{"%PDF-", "", "application/pdf"},
    Signature{"\x89PNG\r\n\x1a\n", "", "image/png"},
    Signature{"\xff\xd8\xff", "", "image/jpeg"},
    Signature{"GIF87a", "", "image/gif"},
    Signature{"GIF89a", "", "image/gif"},
    Signature{"RIFF\0\0\0\0WEBPVP"sv, "\xff\xff\xff\xff\0\0\0\0\xff\xff\xff\xff\xff\xff"sv, "image/webp"},
    Signature{"BM", "", "image/bmp"},
    Signature{"\0\0\1\0"sv, "", "image/vnd.microsoft.icon"},
    Signature{"wOFF", "", "font/woff"},
    Signature{"wOF2", "", "font/woff2"},
    Signature{"PK\x03\x04", "", "application/zip"},
    Signature{"\x1f\x8b\x08", "", "application/gzip"},
    Signature{"\0asm"sv, "", "application/wasm"},
    Signature{"#!", "", "text/x-shellscript"},
};

bool matches(std::string_view head, const Signature& signature) {
    // Data shorter than a pattern never matches, so an empty file matches no signature.
    if (head.size() < signature.pattern.size()) return false;
    for (std::size_t i = 0; i < signature.pattern.size(); ++i) {
        // An empty mask means every bit of every byte must match.
        auto mask = signature.mask.empty() ? '\xff' : signature.mask[i];
        if ((head[i] & mask) != signature.pattern[i]) return false;
    }
    return true;
}

// Openings that mark an HTML document, each followed by a space or ">".
constexpr std::array<std::string_view, 17> html_openings{
    "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1",    "<div",  "<font", "<table",
    "<a",             "<style", "<title", "<b",     "<body",   "<br",  "<p",    "<!--",
};

// Only the text is lowered, so the prefix must already be lower case, as every opening here is.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool is_html(std::string_view text) {
    return std::ranges::any_of(html_openings, [&](std::string_view opening) {
        // The opening must be followed by a space or ">". So "<pre>" does not count as "<p", and a
        // bare "<a" with nothing after it is not HTML.
        return starts_with_ignoring_case(text, opening) && text.size() > opening.size() &&
               (text[opening.size()] == ' ' || text[opening.size()] == '>');
    });
}

std::optional<std::string_view> sniffed_type(std::span<const std::uint8_t> bytes) {
    std::string_view head(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const auto& signature : signatures) {
        if (matches(head, signature)) return signature.type;
    }
    // Signatures are matched on the raw bytes, but the text checks skip leading whitespace. When
    // only whitespace is present, the find gives npos, std::min clamps it to the size, and text is
    // empty.
    auto text = head.substr(std::min(head.size(), head.find_first_not_of("\t\n\f\r ")));
    if (is_html(text)) return "text/html";
    // Unlike the HTML openings, the XML declaration is matched case-sensitively.
    if (text.starts_with("<?xml")) return "text/xml";
    return std::nullopt;
}

std::string_view type_by_extension(std::string_view name) {
    // The extension is the text after the last ".", so "a.min.js" gives "js", and a name without
    // "." gets an empty extension that no entry matches. Extensions compare case-sensitively, so
    // "A.JS" falls to the HTML default.
    auto dot = name.rfind('.');
    auto extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> table{{
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"bin", "application/octet-stream"},
    }};
    for (const auto& [known, type] : table) {
        if (extension == known) return type;
    }
    return "text/html";
}

}  // namespace

std::string content_type_of(std::span<const std::uint8_t> bytes, std::string_view name) {
    // An SVG file is XML and would be sniffed as such; its name decides.
    if (!name.ends_with(".svg")) {
        if (auto sniffed = sniffed_type(bytes)) return std::string(*sniffed);
    }
    return std::string(type_by_extension(name));
}

}  // namespace fw
