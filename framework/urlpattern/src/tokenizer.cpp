/*
 * Splits a URL pattern, held as UTF-32 text, into tokens and closes the list with an End token.
 * The Tokenizer keeps index_ at the start of the current token and uses next_index_ as a read
 * cursor. run reloads the code point at index_, and step passes it to a handler that may read
 * further ahead. Every handler ends in add_token, which records the token and moves index_ to
 * where the next token begins. Malformed input goes through error, which fails under the Strict
 * policy and otherwise emits an InvalidChar token and carries on.
 */
#include <fmt/format.h>
#include <unicode/uchar.h>

#include "internal.hpp"

namespace fw::urlpattern {

// "$" and "_" are allowed at any position. Otherwise a first code point needs the Unicode ID_Start
// property, and later ones need ID_Continue or must be the zero-width non-joiner or joiner
// (U+200C, U+200D).
bool is_valid_name_code_point(char32_t c, bool first) {
    if (c == '$' || c == '_') return true;
    if (first) return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
    return c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

namespace {

using Type = Token::Type;

class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenPolicy policy) : input_(input), policy_(policy) {}

    // Each pass restarts the cursor at index_, so read-ahead left by the previous handler does no
    // harm. The loop ends because every handler moves index_ past its start. The End token has an
    // empty value at the input's length.
    std::expected<std::vector<Token>, Error> run() {
        while (index_ < input_.size()) {
            seek_and_get_next(index_);
            if (auto ok = step(); !ok) return std::unexpected(ok.error());
        }
        add_token(Type::End, index_, index_, 0);
        return std::move(tokens_);
    }

private:
    using Step = std::expected<void, Error>;

    Step step() {
        switch (code_point_) {
            case '*': return add_default(Type::Asterisk);
            case '+':
            case '?': return add_default(Type::OtherModifier);
            case '\\': return escaped_char();
            case '{': return add_default(Type::Open);
            case '}': return add_default(Type::Close);
            case ':': return name();
            case '(': return regexp();
            default: return add_default(Type::Char);
        }
    }

    Step escaped_char() {
        // A backslash as the last code point has nothing to escape. Under the lenient policy it
        // becomes a one-code-point InvalidChar token.
        if (index_ == input_.size() - 1) return error(next_index_, index_, "a backslash at the end");
        std::size_t escaped_index = next_index_;
        get_next();
        // The token's value is the escaped code point alone: "\:" yields EscapedChar ":", and
        // index_ moves past both code points.
        add_token(Type::EscapedChar, next_index_, escaped_index, next_index_ - escaped_index);
        return {};
    }

    Step name() {
        // Scanning starts after the colon. For ":id/" the loop stops at "/" with name_position 3,
        // so the token is "id" (start 1, length 2).
        std::size_t name_start = next_index_, name_position = name_start;
        while (name_position < input_.size()) {
            seek_and_get_next(name_position);
            if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
            name_position = next_index_;
        }
        // There is no valid first code point, as in ":/". Under the lenient policy only the colon
        // becomes an InvalidChar token.
        if (name_position <= name_start) return error(name_start, index_, "a colon without a valid name");
        add_token(Type::Name, name_position, name_start, name_position - name_start);
        return {};
    }

    Step regexp() {
        std::size_t depth = 1, regexp_start = next_index_, position = regexp_start;
        while (position < input_.size()) {
            seek_and_get_next(position);
            if (code_point_ > 0x7F) return error(regexp_start, index_, "a non-ASCII character in a regexp group");
            if (position == regexp_start && code_point_ == '?') {
                return error(regexp_start, index_, "a regexp group beginning with '?'");
            }
            // An escaped code point is skipped together with its backslash, so "\)" never closes
            // the group.
            if (code_point_ == '\\') {
                if (position == input_.size() - 1) return error(regexp_start, index_, "a backslash at the end");
                get_next();
                if (code_point_ > 0x7F) {
                    return error(regexp_start, index_, "a non-ASCII character in a regexp group");
                }
                position = next_index_;
                continue;
            }
            if (code_point_ == ')') {
                if (--depth == 0) {
                    position = next_index_;
                    break;
                }
            } else if (code_point_ == '(') {
                ++depth;
                if (position == input_.size() - 1) return error(regexp_start, index_, "an unclosed regexp group");
                std::size_t temporary_position = next_index_;
                get_next();
                if (code_point_ != '?') return error(regexp_start, index_, "a capturing group inside a regexp");
                next_index_ = temporary_position;
            }
            position = next_index_;
        }
        if (depth != 0) return error(regexp_start, index_, "an unclosed regexp group");
        // position lies just past the closing ')', so the length leaves it out. For "(a+)" at 0,
        // regexp_start is 1, position ends at 4, and the value is "a+" (length 2).
        std::size_t length = position - regexp_start - 1;
        if (length == 0) return error(regexp_start, index_, "an empty regexp group");
        add_token(Type::Regexp, position, regexp_start, length);
        return {};
    }

    // Strict tokenizing fails; lenient tokenizing keeps the text as an invalid-char token.
    Step error(std::size_t next_position, std::size_t value_position, std::string_view what) {
        if (policy_ == TokenPolicy::Strict) {
            return std::unexpected(Error{Error::Kind::Tokenize, fmt::format("{} at {}", what, value_position),
                                         value_position});
        }
        // Every caller passes a next_position beyond index_, so run still advances after a lenient
        // error.
        add_token(Type::InvalidChar, next_position, value_position, next_position - value_position);
        return {};
    }

    void seek_and_get_next(std::size_t index) {
        next_index_ = index;
        get_next();
    }
    void get_next() { code_point_ = input_[next_index_++]; }

    Step add_default(Type type) {
        add_token(type, next_index_, index_, next_index_ - index_);
        return {};
    }

    void add_token(Type type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
        // The token takes the old index_ as its position, so it is pushed before index_ moves.
        tokens_.push_back(Token{type, index_, std::u32string(input_.substr(value_position, value_length))});
        index_ = next_position;
    }

    std::u32string_view input_;
    TokenPolicy policy_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0;
    std::size_t next_index_ = 0;
    char32_t code_point_ = 0;
};

}  // namespace

std::expected<std::vector<Token>, Error> tokenize(std::u32string_view input, TokenPolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace fw::urlpattern
