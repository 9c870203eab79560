#include "fw/acl/glob.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>

#include <fmt/format.h>

namespace fw::acl {

namespace {

void append_literal(std::string& regex, char c) {
    if (std::string_view("\\^$.|?*+()[]{}/-").find(c) != std::string_view::npos) regex.push_back('\\');
    regex.push_back(c);
}

// Translates the glob into an anchored regular expression.
std::expected<std::string, std::string> to_regex(std::string_view glob, Glob::Separator separator) {
    bool literal = separator == Glob::Separator::Literal;
    std::string any_char = literal ? "[^/]" : "(?s:.)";
    std::string regex = "^";
    for (std::size_t i = 0; i < glob.size(); ++i) {
        char c = glob[i];
        if (c == '*' && i + 1 < glob.size() && glob[i + 1] == '*') {
            bool starts_segment = i == 0 || glob[i - 1] == '/';
            bool ends_segment = i + 2 == glob.size() || glob[i + 2] == '/';
            if (!starts_segment || !ends_segment) return std::unexpected(fmt::format("'**' must be a whole segment in '{}'", glob));
            if (i + 2 == glob.size()) {
                regex += "(?s:.*)";
                ++i;
            } else {
                regex += "(?s:(?:.*/)?)";
                i += 2;
            }
        } else if (c == '*') {
            regex += any_char + "*";
        } else if (c == '?') {
            regex += any_char;
        } else if (c == '[') {
            auto close = glob.find(']', i + 2);
            if (close == std::string_view::npos) return std::unexpected(fmt::format("unclosed '[' in '{}'", glob));
            std::string_view body = glob.substr(i + 1, close - i - 1);
            regex += "[";
            if (body.starts_with('!')) {
                regex += "^";
                body.remove_prefix(1);
                if (literal) regex += "/";
            }
            for (char b : body) {
                if (b == '\\' || b == '^' || b == '[' || b == ']') regex.push_back('\\');
                regex.push_back(b);
            }
            regex += "]";
            i = close;
        } else {
            append_literal(regex, c);
        }
    }
    return regex + "$";
}

}  // namespace

std::expected<Glob, std::string> Glob::parse(std::string_view pattern, Separator separator) {
    auto regex = to_regex(pattern, separator);
    if (!regex) return std::unexpected(regex.error());
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex->data()), regex->size(),
                                     PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &error_code, &error_offset, nullptr);
    if (!code) {
        std::array<PCRE2_UCHAR, 256> text{};
        pcre2_get_error_message(error_code, text.data(), text.size());
        return std::unexpected(
            fmt::format("invalid glob '{}': {}", pattern, reinterpret_cast<const char*>(text.data())));
    }
    Glob glob;
    glob.text_ = std::string(pattern);
    glob.code_ = std::shared_ptr<pcre2_code>(code, &pcre2_code_free);
    return glob;
}

std::string Glob::escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']') out += fmt::format("[{}]", c);
        else out.push_back(c);
    }
    return out;
}

bool Glob::matches(std::string_view text) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
    if (!data) throw std::bad_alloc();
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                       nullptr) >= 0;
}

}  // namespace fw::acl
