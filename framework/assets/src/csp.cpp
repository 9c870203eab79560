/*
 * Rewrites a Content-Security-Policy. It splits the policy at ";" into directives of
 * whitespace-separated words, appends the hashes to every directive named "script-src", and joins
 * the result with "; " and single spaces. The output's spacing is therefore normalised and empty
 * directives vanish.
 */
#include <vector>

#include "fw/assets.hpp"

namespace fw {
namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> found;
    std::size_t start = text.find_first_not_of(" \t\n\f\r");
    while (start != std::string_view::npos) {
        std::size_t end = text.find_first_of(" \t\n\f\r", start);
        found.emplace_back(text.substr(start, end - start));
        // After the last word, end is npos, which also ends the loop.
        start = end == std::string_view::npos ? end : text.find_first_not_of(" \t\n\f\r", end);
    }
    return found;
}

std::vector<Directive> directives(std::string_view policy) {
    std::vector<Directive> parsed;
    std::size_t start = 0;
    // "<=" lets the segment after the last ";" be read. A trailing ";" yields an empty segment,
    // which words drops.
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        auto parts = words(policy.substr(start, end - start));
        if (!parts.empty()) parsed.push_back({parts.front(), {parts.begin() + 1, parts.end()}});
        start = end + 1;
    }
    return parsed;
}

std::string joined(const std::vector<Directive>& parsed) {
    std::string header;
    for (const auto& directive : parsed) {
        if (!header.empty()) header += "; ";
        header += directive.name;
        for (const auto& source : directive.sources) header += " " + source;
    }
    return header;
}

}  // namespace

std::string page_csp(std::string_view policy, std::span<const std::string_view> script_hashes,
                     std::span<const std::string_view> page_hashes) {
    auto parsed = directives(policy);
    for (auto& directive : parsed) {
        // The name compares case-sensitively, and a policy without script-src gets no hashes at
        // all.
        if (directive.name != "script-src") continue;
        directive.sources.insert(directive.sources.end(), script_hashes.begin(), script_hashes.end());
        directive.sources.insert(directive.sources.end(), page_hashes.begin(), page_hashes.end());
    }
    return joined(parsed);
}

}  // namespace fw
