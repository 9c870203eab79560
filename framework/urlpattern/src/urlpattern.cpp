/*
 * Compiles URL patterns and matches URLs against them. Each of the eight components, from protocol
 * to hash, is parsed as a pattern string with its own canonicalizing callback and options. It is
 * then turned into a regular-expression source with group names and compiled by PCRE2 into a
 * Component. UrlPattern::create fills absent components with "*" and compiles protocol through
 * port first, because the pathname's encoder and options depend on whether the protocol pattern
 * admits a special scheme. exec parses a URL with parse_url, takes its eight component strings and
 * matches each against its component's regex, collecting named groups.
 */
#include "fw/urlpattern/urlpattern.hpp"

#include <algorithm>
#include <new>

// Selects PCRE2's 8-bit code-unit API, which matches the UTF-8 strings passed here; it must
// precede the include.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>
#include <utf8.h>

#include "fw/urlpattern/url.hpp"
#include "internal.hpp"

namespace fw::urlpattern {

std::string to_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) utf8::append(c, std::back_inserter(out));
    return out;
}

std::u32string to_utf32(std::string_view text) {
    std::u32string out;
    utf8::utf8to32(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

std::string_view to_string(ComponentName name) {
    static constexpr std::array<std::string_view, 8> names{"protocol", "username", "password", "hostname",
                                                           "port",     "pathname", "search",   "hash"};
    // The enum value serves as the index, so this order must follow ComponentName's numbering.
    return names[static_cast<int>(name)];
}

std::string Error::message() const {
    switch (kind) {
        case Kind::MissingBaseUrl: return "a relative pattern needs a base URL: " + details;
        case Kind::Tokenize: return "tokenizing error: " + details;
        case Kind::PatternSyntax: return "pattern syntax error: " + details;
        case Kind::Url: return "URL error: " + details;
        case Kind::Regex: return "regular expression error: " + details;
    }
    // Fallback for a kind value the switch does not name.
    return details;
}

// PCRE2 in the options closest to a JavaScript "u" regular expression: "[^]" is any character,
// \u escapes work, "$" matches only at the very end, and \d, \w stay ASCII. Matching keeps its
// backtracking state on the heap, so a long URL cannot exhaust the stack.
std::expected<Regex, Error> Regex::compile(const std::string& source, bool ignore_case) {
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    // Allocation failures surface as std::bad_alloc, which test turns into a Regex error.
    if (!context) throw std::bad_alloc();
    pcre2_set_compile_extra_options(context.get(), PCRE2_EXTRA_ALT_BSUX);
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    // Only case folding varies, through PCRE2_CASELESS; every other flag is fixed.
    std::uint32_t flags = PCRE2_UTF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                          PCRE2_DOLLAR_ENDONLY | (ignore_case ? PCRE2_CASELESS : 0);
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    // Passing the length explicitly means source need not end in a null character.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), flags, &error_code,
                                     &error_offset, context.get());
    if (!code) {
        // PCRE2 writes a null-terminated message into this buffer and truncates anything longer.
        std::array<PCRE2_UCHAR, 256> text{};
        pcre2_get_error_message(error_code, text.data(), text.size());
        return std::unexpected(Error{Error::Kind::Regex,
                                     fmt::format("/{}/: {} at offset {}", source,
                                                 reinterpret_cast<const char*>(text.data()), error_offset),
                                     {}});
    }
    Regex regex;
    // The shared_ptr frees the code with pcre2_code_free once the last copy of this Regex is gone,
    // so copies share one compiled pattern.
    regex.code_ = std::shared_ptr<pcre2_code>(code, &pcre2_code_free);
    return regex;
}

std::expected<std::optional<Regex::Captures>, Error> Regex::match(std::string_view subject) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
    if (!data) throw std::bad_alloc();
    int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                         data.get(), nullptr);
    // No match is returned as an empty optional, kept apart from genuine matching errors.
    if (rc == PCRE2_ERROR_NOMATCH) return std::optional<Captures>();
    if (rc < 0) {
        std::array<PCRE2_UCHAR, 256> text{};
        pcre2_get_error_message(rc, text.data(), text.size());
        return std::unexpected(
            Error{Error::Kind::Regex, fmt::format("matching failed: {}", reinterpret_cast<const char*>(text.data())), {}});
    }
    std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    Captures captures;
    // Pair 0 is the whole match and is skipped, so group i lands at index i-1. A group that took
    // no part gives an empty entry: "^(a)?(b)$" on "b" yields [unset, "b"].
    for (std::uint32_t i = 1; i < pairs; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET) captures.emplace_back();
        else captures.emplace_back(std::string(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
    }
    return captures;
}

std::expected<Component, Error> compile_component(std::string_view input, const EncodingCallback& encode,
                                                  const PatternOptions& options) {
    auto parts = parse_pattern_string(input, options, encode);
    if (!parts) return std::unexpected(parts.error());
    auto [source, names] = generate_regexp_and_names(*parts, options);
    auto regex = Regex::compile(source, options.ignore_case);
    if (!regex) return std::unexpected(regex.error());
    // Any part of type Regexp marks the component as having regexp groups.
    bool has_regexp_groups =
        std::ranges::any_of(*parts, [](const Part& part) { return part.type == Part::Type::Regexp; });
    return Component{generate_pattern_string(*parts, options), std::move(*regex), std::move(names),
                     has_regexp_groups};
}

bool matches_special_scheme(const Component& protocol) {
    // Tests the compiled protocol pattern against each special scheme name, and a single hit is
    // enough.
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (protocol.regex.matches(scheme)) return true;
    }
    return false;
}

struct UrlPattern::Compiled {
    std::array<Component, 8> components;
    // Components are stored at the index of their ComponentName.
    const Component& operator[](ComponentName name) const { return components[static_cast<int>(name)]; }
};

namespace {

// "Process a URLPatternInit" for a pattern: only the separators around components go.
Init process_init(const Init& init) {
    Init processed = init;
    auto strip = [](std::optional<std::string>& value, bool leading, char c) {
        if (!value || value->empty()) return;
        if (leading && value->front() == c) value->erase(0, 1);
        if (!leading && value->back() == c) value->pop_back();
    };
    strip(processed[ComponentName::Protocol], false, ':');
    strip(processed[ComponentName::Search], true, '?');
    strip(processed[ComponentName::Hash], true, '#');
    return processed;
}

bool hostname_pattern_is_ipv6(std::string_view value) {
    if (value.size() < 2) return false;
    // True for values opening with "[", "{[" or "\["; values shorter than two never qualify.
    return value[0] == '[' || ((value[0] == '{' || value[0] == '\\') && value[1] == '[');
}

std::expected<Component, Error> compile(const Init& init, ComponentName name, const EncodingCallback& encode,
                                        const PatternOptions& options) {
    auto component = compile_component(*init[name], encode, options);
    if (!component) {
        Error error = component.error();
        // The details gain the component's name and its pattern text in front of the original
        // message.
        error.details = fmt::format("{} '{}': {}", to_string(name), *init[name], error.details);
        return std::unexpected(error);
    }
    return component;
}

}  // namespace

std::expected<UrlPattern, Error> UrlPattern::create(const Init& init, Options options) {
    for (auto name : component_names) {
        // Every supplied component is checked first, so the encoders and the tokenizer only ever
        // see valid UTF-8.
        if (const auto& value = init[name]; value && !utf8::is_valid(value->begin(), value->end())) {
            return std::unexpected(
                Error{Error::Kind::PatternSyntax, fmt::format("the {} is not valid UTF-8", to_string(name)), {}});
        }
    }
    Init processed = process_init(init);
    for (auto name : component_names) {
        // An absent component becomes the wildcard pattern "*".
        if (!processed[name]) processed[name] = "*";
    }
    auto& protocol = *processed[ComponentName::Protocol];
    auto& port = *processed[ComponentName::Port];
    // A port naming the protocol's default is cleared, just as parse_url drops default ports:
    // protocol "https" with port "443" leaves "". This applies only when the protocol pattern is a
    // literal scheme name.
    if (auto default_port_of = default_port(protocol); default_port_of && port == std::to_string(*default_port_of)) {
        port.clear();
    }

    auto compiled = std::make_unique<Compiled>();
    PatternOptions compile_options = default_options;
    compile_options.ignore_case = options.ignore_case;
    const auto& hostname = *processed[ComponentName::Hostname];
    struct Step {
        ComponentName name;
        EncodingCallback encode;
        const PatternOptions* options;
    };
    // These five use fixed options, so ignore_case reaches only pathname, search and hash. The
    // hostname encoder is chosen by whether the pattern opens an IPv6 literal.
    std::array<Step, 5> leading{{
        {ComponentName::Protocol, canonicalize_protocol, &default_options},
        {ComponentName::Username, canonicalize_username, &default_options},
        {ComponentName::Password, canonicalize_password, &default_options},
        {ComponentName::Hostname,
         hostname_pattern_is_ipv6(hostname) ? EncodingCallback(canonicalize_ipv6_hostname)
                                            : EncodingCallback(canonicalize_hostname),
         &hostname_options},
        {ComponentName::Port, canonicalize_port, &default_options},
    }};
    for (const auto& step : leading) {
        auto component = compile(processed, step.name, step.encode, *step.options);
        if (!component) return std::unexpected(component.error());
        compiled->components[static_cast<int>(step.name)] = std::move(*component);
    }
    // The pathname is hierarchical only when the protocol pattern admits a special scheme.
    PatternOptions path_options = pathname_options;
    path_options.ignore_case = options.ignore_case;
    // This needs the compiled protocol, which is why the trailing three compile after the first
    // loop.
    bool special = matches_special_scheme((*compiled)[ComponentName::Protocol]);
    // Without a special scheme, the pathname uses the opaque encoder and the plain
    // compile_options.
    std::array<Step, 3> trailing{{
        {ComponentName::Pathname,
         special ? EncodingCallback(canonicalize_pathname) : EncodingCallback(canonicalize_opaque_pathname),
         special ? &path_options : &compile_options},
        {ComponentName::Search, canonicalize_search, &compile_options},
        {ComponentName::Hash, canonicalize_hash, &compile_options},
    }};
    for (const auto& step : trailing) {
        auto component = compile(processed, step.name, step.encode, *step.options);
        if (!component) return std::unexpected(component.error());
        compiled->components[static_cast<int>(step.name)] = std::move(*component);
    }
    return UrlPattern(std::move(compiled));
}

std::expected<UrlPattern, Error> UrlPattern::create(std::string_view constructor_string, Options options) {
    auto init = parse_constructor_string(constructor_string);
    if (!init) return std::unexpected(init.error());
    // With no base URL, a constructor string must name its protocol.
    if (!(*init)[ComponentName::Protocol]) {
        return std::unexpected(
            Error{Error::Kind::MissingBaseUrl, fmt::format("'{}' has no protocol", constructor_string), {}});
    }
    return create(*init, options);
}

UrlPattern::UrlPattern(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

namespace {

std::array<std::string, 8> component_values(const Url& url) {
    // The order follows ComponentName, so values index like components. A missing host, port,
    // query or fragment becomes "", and default ports were already dropped by the parser.
    return {url.scheme,
            url.username,
            url.password,
            url.host.value_or(""),
            url.port ? std::to_string(*url.port) : "",
            url.pathname(),
            url.query.value_or(""),
            url.fragment.value_or("")};
}

}  // namespace

std::expected<bool, Error> UrlPattern::test(std::string_view url) const noexcept {
    // Only std::bad_alloc is caught, and it is reported as a Regex error.
    try {
        auto result = exec(url);
        if (!result) return std::unexpected(result.error());
        return result->has_value();
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error{Error::Kind::Regex, "matching failed: out of memory", {}});
    }
}

std::expected<std::optional<MatchResult>, Error> UrlPattern::exec(std::string_view url) const {
    auto parsed = parse_url(url);
    // A string that does not parse as a URL is no match rather than an error.
    if (!parsed) return std::optional<MatchResult>();
    auto values = component_values(*parsed);
    MatchResult result;
    for (auto name : component_names) {
        const Component& component = (*compiled_)[name];
        auto& value = values[static_cast<int>(name)];
        // Components are matched in ComponentName order, and the first miss or error ends the
        // whole match.
        auto captures = component.regex.match(value);
        if (!captures) return std::unexpected(captures.error());
        if (!*captures) return std::optional<MatchResult>();
        ComponentMatch& match = result.components[static_cast<int>(name)];
        // Names and captures are paired by position, stopping at the shorter list.
        for (std::size_t i = 0; i < component.group_names.size() && i < (*captures)->size(); ++i) {
            match.groups[component.group_names[i]] = (**captures)[i];
        }
        // The value moves only after its last use in matching.
        match.input = std::move(value);
    }
    return result;
}

const std::string& UrlPattern::pattern(ComponentName name) const { return (*compiled_)[name].pattern_string; }

bool UrlPattern::has_regexp_groups() const {
    // True when any of the eight components contains a regexp part.
    return std::ranges::any_of(compiled_->components, [](const Component& c) { return c.has_regexp_groups; });
}

}  // namespace fw::urlpattern
