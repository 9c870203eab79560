// "Parse a pattern string" and the two texts made from its part list: the regular expression and
// the normalized pattern string.
#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <utf8.h>

#include "internal.hpp"

namespace fw::urlpattern {

namespace {

using Type = Token::Type;
constexpr std::string_view full_wildcard_regexp = ".*";

std::string escape_regexp_string(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Every regex metacharacter and '/' gets a backslash, so fixed text, prefixes and suffixes
        // match literally.
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string escape_pattern_string(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Escapes the characters with pattern-syntax meaning, so the normalized pattern string
        // keeps this text as fixed text.
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string_view modifier_string(Part::Modifier modifier) {
    switch (modifier) {
        case Part::Modifier::Optional: return "?";
        case Part::Modifier::ZeroOrMore: return "*";
        case Part::Modifier::OneOrMore: return "+";
        case Part::Modifier::None: return "";
    }
    return "";
}

char32_t first_code_point(std::string_view text) {
    auto it = text.begin();
    return utf8::next(it, text.end());
}

bool starts_with_ascii_digit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// Reads the token list once, building parts. Fixed text collects in pending_fixed_value_ and is
// flushed as one encoded FixedText part before any other part is added or at End.
class PatternParser {
public:
    // options and encode are held by reference, so they must outlive run(). parse_pattern_string
    // keeps them alive for that call.
    PatternParser(std::vector<Token> tokens, const PatternOptions& options, const EncodingCallback& encode)
        : tokens_(std::move(tokens)),
          options_(options),
          encode_(encode),
          segment_wildcard_regexp_(generate_segment_wildcard_regexp(options)) {}

    std::expected<std::vector<Part>, Error> run() {
        while (index_ < tokens_.size()) {
            if (auto ok = step(); !ok) return std::unexpected(ok.error());
        }
        return std::move(parts_);
    }

private:
    using Step = std::expected<void, Error>;

    // Each call consumes one piece of syntax. A Char just before a name or regexp becomes the
    // part's prefix only when it equals options_.prefix; otherwise it joins the pending text. With
    // pathname options, "/:id" gives a part with prefix "/", while "-:id" gives fixed text "-" and
    // then an unprefixed part.
    Step step() {
        const Token* char_token = try_consume(Type::Char);
        const Token* name_token = try_consume(Type::Name);
        const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        if (name_token || regexp_or_wildcard) {
            std::string prefix = char_token ? to_utf8(char_token->value) : "";
            if (!prefix.empty() && prefix != options_.prefix) {
                pending_fixed_value_ += prefix;
                prefix.clear();
            }
            // Pending text is flushed first so the parts keep their order in the input.
            if (auto ok = maybe_add_part_from_pending(); !ok) return ok;
            const Token* modifier = try_consume_modifier();
            return add_part(prefix, name_token, regexp_or_wildcard, "", modifier);
        }
        const Token* fixed_token = char_token ? char_token : try_consume(Type::EscapedChar);
        if (fixed_token) {
            pending_fixed_value_ += to_utf8(fixed_token->value);
            return {};
        }
        // A braced group: text, optional name and regexp, text, then the close token and an
        // optional modifier.
        if (try_consume(Type::Open)) {
            std::string prefix = consume_text();
            const Token* name = try_consume(Type::Name);
            const Token* regexp = try_consume_regexp_or_wildcard(name);
            std::string suffix = consume_text();
            if (auto ok = consume_required(Type::Close); !ok) return ok;
            const Token* modifier = try_consume_modifier();
            return add_part(prefix, name, regexp, suffix, modifier);
        }
        // Anything else must be End. Pending text is flushed first so trailing fixed text becomes
        // a part.
        if (auto ok = maybe_add_part_from_pending(); !ok) return ok;
        return consume_required(Type::End);
    }

    const Token* try_consume(Type type) {
        if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
        return &tokens_[index_++];
    }
    // An asterisk is a wildcard only when no name precedes it. After a name it is left to be read
    // as a modifier, so ":a*" is a name with ZeroOrMore.
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* token = try_consume(Type::Regexp);
        if (!name_token && !token) token = try_consume(Type::Asterisk);
        return token;
    }
    const Token* try_consume_modifier() {
        const Token* token = try_consume(Type::OtherModifier);
        return token ? token : try_consume(Type::Asterisk);
    }
    Step consume_required(Type type) {
        if (try_consume(type)) return {};
        // The index is clamped to the last token so an error at the end of input still reports a
        // position.
        const Token& found = tokens_[std::min(index_, tokens_.size() - 1)];
        return std::unexpected(Error{Error::Kind::PatternSyntax,
                                     fmt::format("unexpected '{}' at {}", to_utf8(found.value), found.index),
                                     found.index});
    }
    std::string consume_text() {
        std::string result;
        for (;;) {
            const Token* token = try_consume(Type::Char);
            if (!token) token = try_consume(Type::EscapedChar);
            if (!token) return result;
            result += to_utf8(token->value);
        }
    }

    Step maybe_add_part_from_pending() {
        if (pending_fixed_value_.empty()) return {};
        // std::exchange empties the pending text before encoding, so a failed encode leaves
        // nothing pending.
        auto encoded = encode_(std::exchange(pending_fixed_value_, {}));
        if (!encoded) return std::unexpected(encoded.error());
        parts_.push_back(Part{Part::Type::FixedText, std::move(*encoded), Part::Modifier::None, "", "", ""});
        return {};
    }

    Step add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                  const std::string& suffix, const Token* modifier_token) {
        Part::Modifier modifier = Part::Modifier::None;
        if (modifier_token) {
            char32_t m = modifier_token->value.front();
            modifier = m == '?' ? Part::Modifier::Optional
                       : m == '*' ? Part::Modifier::ZeroOrMore
                                  : Part::Modifier::OneOrMore;
        }
        // A group with only text and no modifier, such as "{abc}", merges into the surrounding
        // fixed text.
        if (!name_token && !regexp_or_wildcard && modifier == Part::Modifier::None) {
            pending_fixed_value_ += prefix;
            return {};
        }
        if (auto ok = maybe_add_part_from_pending(); !ok) return ok;
        // Text with a modifier, like "{abc}?", becomes a FixedText part carrying the modifier. An
        // empty group with a modifier adds nothing.
        if (!name_token && !regexp_or_wildcard) {
            if (prefix.empty()) return {};
            auto encoded = encode_(prefix);
            if (!encoded) return std::unexpected(encoded.error());
            parts_.push_back(Part{Part::Type::FixedText, std::move(*encoded), modifier, "", "", ""});
            return {};
        }
        std::string regexp_value;
        if (!regexp_or_wildcard) regexp_value = segment_wildcard_regexp_;
        else if (regexp_or_wildcard->type == Type::Asterisk) regexp_value = full_wildcard_regexp;
        else regexp_value = to_utf8(regexp_or_wildcard->value);

        Part::Type type = Part::Type::Regexp;
        // A regexp equal to a wildcard's text is stored as that wildcard, so ":p(.*)" becomes a
        // FullWildcard named p.
        if (regexp_value == segment_wildcard_regexp_) {
            type = Part::Type::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == full_wildcard_regexp) {
            type = Part::Type::FullWildcard;
            regexp_value.clear();
        }
        // Unnamed parts are numbered 0, 1, … in order of appearance. Names must be unique across
        // custom and numbered names, so ":a/:a" fails.
        std::string name = name_token ? to_utf8(name_token->value) : std::to_string(next_numeric_name_++);
        if (!names_.insert(name).second) {
            return std::unexpected(Error{Error::Kind::PatternSyntax, fmt::format("duplicate name '{}'", name), {}});
        }
        auto encoded_prefix = encode_(prefix);
        if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
        auto encoded_suffix = encode_(suffix);
        if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
        parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                              std::move(*encoded_suffix)});
        return {};
    }

    std::vector<Token> tokens_;
    const PatternOptions& options_;
    const EncodingCallback& encode_;
    std::string segment_wildcard_regexp_;
    std::vector<Part> parts_;
    std::string pending_fixed_value_;
    std::size_t index_ = 0;
    std::size_t next_numeric_name_ = 0;
    std::set<std::string> names_;
};

}  // namespace

std::expected<std::vector<Part>, Error> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                                             const EncodingCallback& encode) {
    auto tokens = tokenize(to_utf32(input), TokenPolicy::Strict);
    if (!tokens) return std::unexpected(tokens.error());
    return PatternParser(std::move(*tokens), options, encode).run();
}

std::string generate_segment_wildcard_regexp(const PatternOptions& options) {
    // A lazy run of one or more characters other than the delimiter, e.g. "[^\.]+?" for hostnames.
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

std::pair<std::string, std::vector<std::string>> generate_regexp_and_names(const std::vector<Part>& parts,
                                                                           const PatternOptions& options) {
    std::string result = "^";
    std::vector<std::string> names;
    for (const Part& part : parts) {
        std::string_view modifier = modifier_string(part.modifier);
        if (part.type == Part::Type::FixedText) {
            if (part.modifier == Part::Modifier::None) result += escape_regexp_string(part.value);
            else result += fmt::format("(?:{}){}", escape_regexp_string(part.value), modifier);
            continue;
        }
        names.push_back(part.name);
        std::string value = part.value;
        if (part.type == Part::Type::SegmentWildcard) value = generate_segment_wildcard_regexp(options);
        else if (part.type == Part::Type::FullWildcard) value = full_wildcard_regexp;
        bool single = part.modifier == Part::Modifier::None || part.modifier == Part::Modifier::Optional;
        std::string prefix = escape_regexp_string(part.prefix), suffix = escape_regexp_string(part.suffix);
        if (part.prefix.empty() && part.suffix.empty()) {
            // Single parts put the modifier outside the capture. Repeated parts capture inside, as
            // "((?:x)+)", so every repetition lands in one group.
            result += single ? fmt::format("({}){}", value, modifier) : fmt::format("((?:{}){})", value, modifier);
        } else if (single) {
            // An absent optional part also drops its prefix and suffix, e.g. "(?:\/(x))?".
            result += fmt::format("(?:{}({}){}){}", prefix, value, suffix, modifier);
        } else {
            // All repetitions are captured together, each after the first led by suffix then
            // prefix. ZeroOrMore makes the whole group optional. For "/:id+" under pathname
            // options this gives (?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*)), which matches "/a/b" with
            // capture "a/b".
            result += fmt::format("(?:{0}((?:{2})(?:{1}{0}(?:{2}))*){1})", prefix, suffix, value);
            if (part.modifier == Part::Modifier::ZeroOrMore) result += "?";
        }
    }
    result += "$";
    // Names follow capture-group order, matching the captures Regex::match returns.
    return {std::move(result), std::move(names)};
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
        const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
        if (part.type == Part::Type::FixedText) {
            if (part.modifier == Part::Modifier::None) result += escape_pattern_string(part.value);
            else result += fmt::format("{{{}}}{}", escape_pattern_string(part.value), modifier_string(part.modifier));
            continue;
        }
        // Names starting with a digit mark unnamed parts, which print without ":name".
        bool custom_name = !starts_with_ascii_digit(part.name);
        // Braces are needed for a suffix or for a prefix other than the default one. The parser
        // takes such text as part of the part only inside braces.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // A bare ":name" would absorb a following name character or unnamed group. A name followed
        // by fixed text "b" must print as "{:a}b", not ":ab".
        if (!needs_grouping && custom_name && part.type == Part::Type::SegmentWildcard &&
            part.modifier == Part::Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == Part::Type::FixedText) {
                needs_grouping = !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
            } else {
                needs_grouping = starts_with_ascii_digit(next->name);
            }
        }
        // Grouping stops the fixed text's trailing default-prefix character from being reread as
        // this unprefixed part's prefix.
        if (!needs_grouping && part.prefix.empty() && previous && previous->type == Part::Type::FixedText &&
            !previous->value.empty() && !options.prefix.empty() && previous->value.ends_with(options.prefix)) {
            needs_grouping = true;
        }
        if (needs_grouping) result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name) result += ":" + part.name;
        if (part.type == Part::Type::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == Part::Type::SegmentWildcard && !custom_name) {
            result += "(" + generate_segment_wildcard_regexp(options) + ")";
        } else if (part.type == Part::Type::FullWildcard) {
            // After a bare part with no modifier, a '*' would be read as that part's modifier, so
            // the wildcard is written as "(.*)" instead.
            if (!custom_name && (!previous || previous->type == Part::Type::FixedText ||
                                 previous->modifier != Part::Modifier::None || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += fmt::format("({})", full_wildcard_regexp);
            }
        }
        // A suffix starting with a name character gets a backslash so it does not extend the name,
        // e.g. "{:a\b}".
        if (part.type == Part::Type::SegmentWildcard && custom_name && !part.suffix.empty() &&
            is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) result += "}";
        // The modifier goes after the closing brace so it applies to the whole group.
        result += modifier_string(part.modifier);
    }
    return result;
}

}  // namespace fw::urlpattern
