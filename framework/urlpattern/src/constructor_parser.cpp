// "Parse a constructor string": splits a pattern such as "http://localhost:*/*" into its components.
//
// This is the edition in which leaving a state fills in the components the text skipped (an empty
// hostname, a pathname of "/" or "", an empty search), nothing is filled in at init or at done,
// and a hostname without a port gets an empty port after the loop.
#include <utf8.h>

#include "internal.hpp"

namespace fw::urlpattern {

namespace {

using Type = Token::Type;

// The order of the states matters: fill_in_skipped compares them with < and >, from Protocol
// through Hash in the order a URL's components appear.
enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// Init, Authority and Done own no component, so leaving them stores no text.
std::optional<ComponentName> component_of(State state) {
    switch (state) {
        case State::Protocol: return ComponentName::Protocol;
        case State::Username: return ComponentName::Username;
        case State::Password: return ComponentName::Password;
        case State::Hostname: return ComponentName::Hostname;
        case State::Port: return ComponentName::Port;
        case State::Pathname: return ComponentName::Pathname;
        case State::Search: return ComponentName::Search;
        case State::Hash: return ComponentName::Hash;
        default: return std::nullopt;
    }
}

class ConstructorParser {
public:
    ConstructorParser(std::u32string input, std::vector<Token> tokens)
        : input_(std::move(input)), tokens_(std::move(tokens)) {}

    std::expected<Init, Error> run() {
        while (token_index_ < tokens_.size()) {
            // change_state and rewind set the increment to 0, so an index they have positioned is
            // not advanced again at the loop's end.
            token_increment_ = 1;
            if (tokens_[token_index_].type == Type::End) {
                // The text ended without a protocol, so it is read again from its start as a hash,
                // a search or, by default, a pathname, as "/foo" is.
                if (state_ == State::Init) {
                    rewind();
                    if (is_hash_prefix()) change_state(State::Hash, 1);
                    else if (is_search_prefix()) change_state(State::Search, 1);
                    else change_state(State::Pathname, 0);
                    token_index_ += token_increment_;
                    continue;
                }
                if (state_ == State::Authority) {
                    rewind_and_set_state(State::Hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                change_state(State::Done, 0);
                break;
            }
            // Inside a "{...}" group only a Close token reaches step(), after lowering the depth,
            // so delimiters in a group never switch state.
            if (tokens_[token_index_].type == Type::Open) {
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (tokens_[token_index_].type == Type::Close) {
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            if (auto ok = step(); !ok) return std::unexpected(ok.error());
            token_index_ += token_increment_;
        }
        if (result_[ComponentName::Hostname] && !result_[ComponentName::Port]) result_[ComponentName::Port] = "";
        return std::move(result_);
    }

private:
    std::expected<void, Error> step() {
        switch (state_) {
            case State::Init:
                // A ":" in the init state proves a protocol: the text is read again from the start
                // in the protocol state.
                if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
                break;
            case State::Protocol:
                if (is_protocol_suffix()) return leave_protocol();
                break;
            case State::Authority:
                // An "@" before any path means user info came first; a path, search or hash start
                // means there was none.
                if (is_identity_terminator()) rewind_and_set_state(State::Username);
                else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                    rewind_and_set_state(State::Hostname);
                break;
            case State::Username:
                if (is_password_prefix()) change_state(State::Password, 1);
                else if (is_identity_terminator()) change_state(State::Hostname, 1);
                break;
            case State::Password:
                if (is_identity_terminator()) change_state(State::Hostname, 1);
                break;
            case State::Hostname:
                // Brackets are counted so that the colons inside "[::1]" are not taken for the
                // port separator.
                if (is_char(token_index_, U'[')) ++ipv6_bracket_depth_;
                else if (is_char(token_index_, U']')) --ipv6_bracket_depth_;
                else if (is_char(token_index_, U':') && ipv6_bracket_depth_ == 0) change_state(State::Port, 1);
                else if (is_pathname_start()) change_state(State::Pathname, 0);
                else if (is_search_prefix()) change_state(State::Search, 1);
                else if (is_hash_prefix()) change_state(State::Hash, 1);
                break;
            case State::Port:
                if (is_pathname_start()) change_state(State::Pathname, 0);
                else if (is_search_prefix()) change_state(State::Search, 1);
                else if (is_hash_prefix()) change_state(State::Hash, 1);
                break;
            case State::Pathname:
                if (is_search_prefix()) change_state(State::Search, 1);
                else if (is_hash_prefix()) change_state(State::Hash, 1);
                break;
            case State::Search:
                if (is_hash_prefix()) change_state(State::Hash, 1);
                break;
            case State::Hash:
            case State::Done: break;
        }
        return {};
    }

    std::expected<void, Error> leave_protocol() {
        if (auto ok = compute_protocol_matches_special_scheme(); !ok) return ok;
        // After "//" the authority follows, skipping ":" and both slashes. A protocol matching a
        // special scheme reaches the authority without slashes too, skipping only ":". Any other
        // text goes on as a pathname, as "bar" in "foo:bar" when foo matches no special scheme.
        State next = State::Pathname;
        std::size_t skip = 1;
        if (next_is_authority_slashes()) {
            next = State::Authority;
            skip = 3;
        } else if (protocol_matches_special_scheme_) {
            next = State::Authority;
        }
        change_state(next, skip);
        return {};
    }

    // A protocol that does not compile fails the parse; one whose regular expression cannot be
    // built only leaves the flag unset.
    std::expected<void, Error> compute_protocol_matches_special_scheme() {
        auto component = compile_component(make_component_string(), canonicalize_protocol, default_options);
        if (!component) {
            if (component.error().kind == Error::Kind::Regex) return {};
            return std::unexpected(component.error());
        }
        // The flag decides whether a protocol without slashes still leads to the authority and
        // whether a skipped pathname becomes "/" or "".
        protocol_matches_special_scheme_ = matches_special_scheme(*component);
        return {};
    }

    // Ends the current component and starts the next at the current token plus skip, the length of
    // the delimiter consumed; a "/" is skipped by 0 because it belongs to the pathname.
    void change_state(State next, std::size_t skip) {
        if (state_ != State::Init && state_ != State::Authority && state_ != State::Done) {
            result_[*component_of(state_)] = make_component_string();
        }
        if (state_ != State::Init && next != State::Done) fill_in_skipped(next);
        state_ = next;
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    // For "foo:bar" with a non-special protocol, leaving the protocol for the pathname sets
    // hostname to "", and the loop's end then adds port "": protocol foo, hostname "", port "",
    // pathname "bar".
    void fill_in_skipped(State next) {
        auto from = [&](State last) { return state_ >= State::Protocol && state_ <= last; };
        if (from(State::Password) && next >= State::Port && next <= State::Hash && !result_[ComponentName::Hostname]) {
            result_[ComponentName::Hostname] = "";
        }
        if (from(State::Port) && (next == State::Search || next == State::Hash) && !result_[ComponentName::Pathname]) {
            result_[ComponentName::Pathname] = protocol_matches_special_scheme_ ? "/" : "";
        }
        if (from(State::Pathname) && next == State::Hash && !result_[ComponentName::Search]) {
            result_[ComponentName::Search] = "";
        }
    }

    // Returns to the first token of the current component, so it is read again in another state.
    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }
    void rewind_and_set_state(State state) {
        rewind();
        state_ = state;
    }

    // Indices past the end read as the last token, so look-ahead such as next_is_authority_slashes
    // never leaves the vector.
    const Token& safe_token(std::size_t index) const {
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }
    bool is_char(std::size_t index, char32_t value) const {
        const Token& token = safe_token(index);
        if (token.value.size() != 1 || token.value[0] != value) return false;
        // InvalidChar counts too, since lenient tokenizing keeps characters it could not tokenize
        // as that type.
        return token.type == Type::Char || token.type == Type::EscapedChar || token.type == Type::InvalidChar;
    }
    bool is_pathname_start() const { return is_char(token_index_, U'/'); }
    bool is_password_prefix() const { return is_char(token_index_, U':'); }
    bool is_protocol_suffix() const { return is_char(token_index_, U':'); }
    bool is_identity_terminator() const { return is_char(token_index_, U'@'); }
    bool is_hash_prefix() const { return is_char(token_index_, U'#'); }
    bool next_is_authority_slashes() const {
        return is_char(token_index_ + 1, U'/') && is_char(token_index_ + 2, U'/');
    }
    // A "?" after a name, regexp, group or wildcard is that part's modifier, not the search.
    bool is_search_prefix() const {
        if (is_char(token_index_, U'?')) return true;
        // An OtherModifier "?" is the search prefix only at the start or when nothing it could
        // modify comes before it.
        if (tokens_[token_index_].value != U"?") return false;
        if (token_index_ == 0) return true;
        Type previous = safe_token(token_index_ - 1).type;
        return previous != Type::Name && previous != Type::Regexp && previous != Type::Close &&
               previous != Type::Asterisk;
    }

    // Token indices are code point indices into input_, so the text is sliced in UTF-32 and
    // converted back; the end is the current token, which the component does not include.
    std::string make_component_string() const {
        std::size_t start = safe_token(component_start_).index;
        std::size_t end = tokens_[token_index_].index;
        return to_utf8(std::u32string_view(input_).substr(start, end - start));
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    Init result_;
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    // Added to token_index_ after each step; it is 1 unless a state change or rewind has already
    // positioned the index.
    std::size_t token_increment_ = 1;
    std::size_t group_depth_ = 0;
    long ipv6_bracket_depth_ = 0;
    bool protocol_matches_special_scheme_ = false;
    State state_ = State::Init;
};

}  // namespace

std::expected<Init, Error> parse_constructor_string(std::string_view input) {
    // Invalid UTF-8 is refused before conversion, so the tokenizer and parser only see whole code
    // points.
    if (!utf8::is_valid(input.begin(), input.end())) {
        return std::unexpected(Error{Error::Kind::PatternSyntax, "the pattern is not valid UTF-8", {}});
    }
    std::u32string text = to_utf32(input);
    auto tokens = tokenize(text, TokenPolicy::Lenient);
    if (!tokens) return std::unexpected(tokens.error());
    return ConstructorParser(std::move(text), std::move(*tokens)).run();
}

}  // namespace fw::urlpattern
