#pragma once
// Glob patterns for window labels, paths and URLs: "*" and "?" within one path segment (or across
// "/" when separators are not literal), "[...]" and "[!...]" classes, and "**" as a whole segment
// for any depth of folders.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace fw::acl {

class Glob {
public:
    enum class Separator { Literal, Any };

    static std::expected<Glob, std::string> parse(std::string_view pattern, Separator separator = Separator::Any);
    // The text with every glob character made literal.
    static std::string escape(std::string_view text);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::shared_ptr<pcre2_real_code_8> code_;
};

}  // namespace fw::acl
