#pragma once
// Absolute URLs, read by libcurl's URL parser.
#include <expected>
#include <string>
#include <string_view>

namespace quelda::update {

struct ParsedUrl {
    std::string text;    // the serialised URL
    std::string scheme;  // lower case
};

// Gives the parser's message when the text is not an absolute URL.
std::expected<ParsedUrl, std::string> parse_absolute_url(std::string_view text);

}  // namespace quelda::update
