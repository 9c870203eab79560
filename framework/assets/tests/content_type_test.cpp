/*
 * Table-driven tests of content_type_of: each case gives leading bytes, a requested name and the
 * expected type. The first set uses filler bytes so the extension decides. The second uses bytes
 * that a signature or an HTML or XML opening lets override the name.
 */
#include <gtest/gtest.h>

#include <string>

#include "fw/assets.hpp"

namespace {

struct TypeCase {
    std::string leading_bytes;
    std::string name;
    std::string content_type;
};

// Lets a failing case print its name and escaped bytes instead of a raw dump of the struct.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name << " <- " << testing::PrintToString(c.leading_bytes); }

// The parameterised fixture shared by both instantiations below.
class ContentType : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, IsSniffedThenTakenFromTheExtension) {
    const auto& c = GetParam();
    // Views the string's bytes as unsigned without copying them.
    std::span bytes(reinterpret_cast<const std::uint8_t*>(c.leading_bytes.data()), c.leading_bytes.size());
    EXPECT_EQ(fw::content_type_of(bytes, c.name), c.content_type);
}

// "x" matches no signature and no HTML opening, so each of these falls through to the extension
// table; an empty body does the same.
INSTANTIATE_TEST_SUITE_P(
    ByExtension, ContentType,
    testing::Values(TypeCase{"body{}", "a.css", "text/css"}, TypeCase{"x", "a.less", "text/css"},
                    TypeCase{"x", "a.sass", "text/css"}, TypeCase{"x", "a.styl", "text/css"},
                    TypeCase{"a,b", "a.csv", "text/csv"}, TypeCase{"x", "a.html", "text/html"},
                    TypeCase{"x", "a.ico", "image/vnd.microsoft.icon"}, TypeCase{"x", "a.js", "text/javascript"},
                    TypeCase{"x", "a.mjs", "text/javascript"}, TypeCase{"{}", "a.json", "application/json"},
                    TypeCase{"{}", "a.jsonld", "application/ld+json"}, TypeCase{"x", "a.mp4", "video/mp4"},
                    TypeCase{"x", "a.rtf", "application/rtf"}, TypeCase{"x", "a.svg", "image/svg+xml"},
                    TypeCase{"x", "a.txt", "text/plain"}, TypeCase{"x", "a.bin", "application/octet-stream"},
                    // The text after the last "."; unknown, missing and differently cased extensions give HTML.
                    TypeCase{"x", "a.min.js", "text/javascript"}, TypeCase{"x", "a.webmanifest", "text/html"},
                    TypeCase{"x", "settings", "text/html"}, TypeCase{"x", "A.JS", "text/html"},
                    TypeCase{"", "a.css", "text/css"}));

// Strings with zero bytes are built with an explicit length, since the const char* constructor
// would stop at the first zero. "RIFF....WAVEfmt " shares the RIFF opening but fails the WEBP
// bytes, so its ".css" name decides.
INSTANTIATE_TEST_SUITE_P(
    BySignature, ContentType,
    testing::Values(TypeCase{"<!DOCTYPE html>", "a.js", "text/html"},
                    TypeCase{"<!doctype html>\n<html>", "a.css", "text/html"},
                    TypeCase{" \n\t<html lang=\"en\">", "a.js", "text/html"},
                    TypeCase{"<p>hi</p>", "a.txt", "text/html"}, TypeCase{"<!-- note -->", "a.css", "text/html"},
                    // An opening must end in a space or ">" to count.
                    TypeCase{"<pre>", "a.css", "text/css"}, TypeCase{"<a", "a.js", "text/javascript"},
                    TypeCase{"<?xml version=\"1.0\"?>", "a.json", "text/xml"},
                    TypeCase{"#!/bin/sh\necho", "a.js", "text/x-shellscript"},
                    TypeCase{"%PDF-1.7", "a.html", "application/pdf"},
                    TypeCase{"\x89PNG\r\n\x1a\n....", "a.css", "image/png"},
                    TypeCase{"\xff\xd8\xff\xe0", "a.css", "image/jpeg"}, TypeCase{"GIF89a", "a.css", "image/gif"},
                    TypeCase{std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "a.css", "image/webp"},
                    TypeCase{"RIFF....WAVEfmt ", "a.css", "text/css"},
                    TypeCase{std::string("\0\0\1\0\1\0", 6), "a.css", "image/vnd.microsoft.icon"},
                    TypeCase{"wOF2", "a.css", "font/woff2"}, TypeCase{"PK\x03\x04", "a.css", "application/zip"},
                    // A ".svg" name is never sniffed, so SVG (or a page served in its place) stays SVG.
                    TypeCase{"<?xml version=\"1.0\"?><svg/>", "a.svg", "image/svg+xml"},
                    TypeCase{"<!doctype html>", "missing.svg", "image/svg+xml"}));

}  // namespace
