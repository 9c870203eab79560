#pragma once
// Pieces shared by the URL pattern sources.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fw/urlpattern/urlpattern.hpp"

struct pcre2_real_code_8;

namespace fw::urlpattern {

bool is_valid_name_code_point(char32_t c, bool first);

std::string to_utf8(std::u32string_view text);
std::u32string to_utf32(std::string_view text);

// A component's options: the segment delimiter and the prefix of optional segments (each one code
// point or empty), and whether matching ignores case.
struct PatternOptions {
    std::string delimiter;
    std::string prefix;
    bool ignore_case = false;
};

inline const PatternOptions default_options{};
inline const PatternOptions hostname_options{".", ""};
inline const PatternOptions pathname_options{"/", "/"};

struct Part {
    enum class Type { FixedText, Regexp, SegmentWildcard, FullWildcard };
    enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };
    Type type;
    std::string value;
    Modifier modifier;
    std::string name;
    std::string prefix;
    std::string suffix;
};

using EncodingCallback = std::function<std::expected<std::string, Error>(std::string_view)>;

std::expected<std::vector<Part>, Error> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                                             const EncodingCallback& encode);
std::string generate_segment_wildcard_regexp(const PatternOptions& options);
std::pair<std::string, std::vector<std::string>> generate_regexp_and_names(const std::vector<Part>& parts,
                                                                           const PatternOptions& options);
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

// The encoding callbacks that canonicalize the fixed text of each component.
std::expected<std::string, Error> canonicalize_protocol(std::string_view value);
std::expected<std::string, Error> canonicalize_username(std::string_view value);
std::expected<std::string, Error> canonicalize_password(std::string_view value);
std::expected<std::string, Error> canonicalize_hostname(std::string_view value);
std::expected<std::string, Error> canonicalize_ipv6_hostname(std::string_view value);
std::expected<std::string, Error> canonicalize_port(std::string_view value);
std::expected<std::string, Error> canonicalize_pathname(std::string_view value);
std::expected<std::string, Error> canonicalize_opaque_pathname(std::string_view value);
std::expected<std::string, Error> canonicalize_search(std::string_view value);
std::expected<std::string, Error> canonicalize_hash(std::string_view value);

// A compiled regular expression in the JavaScript-compatible mode of PCRE2; immutable once made.
class Regex {
public:
    static std::expected<Regex, Error> compile(const std::string& source, bool ignore_case);
    using Captures = std::vector<std::optional<std::string>>;
    // Nothing when the subject does not match; else the captures 1..n (nothing for unset ones). An
    // engine that gives up (its match or depth limit reached) is an error: it says nothing about
    // whether the subject matches.
    std::expected<std::optional<Captures>, Error> match(std::string_view subject) const;
    bool matches(std::string_view subject) const {
        auto found = match(subject);
        return found && found->has_value();
    }

private:
    std::shared_ptr<pcre2_real_code_8> code_;
};

struct Component {
    std::string pattern_string;
    Regex regex;
    std::vector<std::string> group_names;
    bool has_regexp_groups = false;
};

std::expected<Component, Error> compile_component(std::string_view input, const EncodingCallback& encode,
                                                  const PatternOptions& options);
bool matches_special_scheme(const Component& protocol);

}  // namespace fw::urlpattern
