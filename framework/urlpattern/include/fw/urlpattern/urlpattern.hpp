#pragma once
// URL patterns by the WHATWG URL Pattern Standard: the tokenizer, the constructor-string parser,
// compilation of the eight components to regular expressions (PCRE2) and matching of URLs.
//
// A compiled UrlPattern never changes; test() and exec() may run on any number of threads at once.
// Components that are not valid UTF-8 are refused with an error, as every other bad input is.
#include <array>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::urlpattern {

struct Error {
    enum class Kind { MissingBaseUrl, Tokenize, PatternSyntax, Url, Regex };
    Kind kind;
    std::string details;
    std::optional<std::size_t> position;  // code point index into the text, for tokenizing errors

    std::string message() const;
    friend bool operator==(const Error&, const Error&) = default;
};

enum class TokenPolicy { Strict, Lenient };

struct Token {
    enum class Type { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };
    Type type;
    std::size_t index;  // code point index of the token in the input
    std::u32string value;
};

std::expected<std::vector<Token>, Error> tokenize(std::u32string_view input, TokenPolicy policy);

enum class ComponentName { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
inline constexpr std::array<ComponentName, 8> component_names{
    ComponentName::Protocol, ComponentName::Username, ComponentName::Password, ComponentName::Hostname,
    ComponentName::Port,     ComponentName::Pathname, ComponentName::Search,   ComponentName::Hash};
std::string_view to_string(ComponentName name);

// The standard's init dictionary: each component absent, or present (possibly empty).
struct Init {
    std::array<std::optional<std::string>, 8> components;

    std::optional<std::string>& operator[](ComponentName name) { return components[static_cast<int>(name)]; }
    const std::optional<std::string>& operator[](ComponentName name) const {
        return components[static_cast<int>(name)];
    }
    friend bool operator==(const Init&, const Init&) = default;
};

// The standard's "parse a constructor string" (tokenized under the lenient policy). A text without
// protocol is not an error here; create() refuses it without a base URL.
std::expected<Init, Error> parse_constructor_string(std::string_view input);

struct Options {
    bool ignore_case = false;
};

struct ComponentMatch {
    std::string input;
    std::map<std::string, std::optional<std::string>> groups;  // nothing for a group that took no part
};

struct MatchResult {
    std::array<ComponentMatch, 8> components;
    const ComponentMatch& operator[](ComponentName name) const { return components[static_cast<int>(name)]; }
};

class UrlPattern {
public:
    // The standard's "create" from an init dictionary, without a base URL: absent components
    // become "*", and a special scheme's default port becomes empty.
    static std::expected<UrlPattern, Error> create(const Init& init, Options options = {});
    // The same from a constructor string; a text without protocol is a missing-base-URL error.
    static std::expected<UrlPattern, Error> create(std::string_view constructor_string, Options options = {});

    UrlPattern(UrlPattern&&) noexcept;
    UrlPattern& operator=(UrlPattern&&) noexcept;
    ~UrlPattern();

    // Whether the URL, parsed by the URL standard, matches every component. A URL that does not
    // parse matches nothing. A regular expression that could not be run to its end (its engine's
    // match or depth limit) is an error, never a "no": the caller decides which way that fails.
    std::expected<bool, Error> test(std::string_view url) const noexcept;
    std::expected<std::optional<MatchResult>, Error> exec(std::string_view url) const;

    // The normalized pattern text of a component.
    const std::string& pattern(ComponentName name) const;
    bool has_regexp_groups() const;

private:
    struct Compiled;
    explicit UrlPattern(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace fw::urlpattern
