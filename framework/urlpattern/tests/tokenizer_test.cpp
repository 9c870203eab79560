/*
 * Checks the URL pattern tokenizer under its two policies. The strict policy stops with a Tokenize
 * error at the position of the first text it cannot read. The lenient policy turns that text into
 * an InvalidChar token and keeps going. summary reduces tokens to type and value pairs, so a whole
 * token sequence can be compared in one expectation, with indexes checked separately where they
 * matter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fw/urlpattern/urlpattern.hpp"

namespace {

using namespace fw::urlpattern;
using Type = Token::Type;

// Drops each token's index, so the expected lists below need not spell out positions.
std::vector<std::pair<Type, std::u32string>> summary(const std::vector<Token>& tokens) {
    std::vector<std::pair<Type, std::u32string>> out;
    for (const auto& token : tokens) out.emplace_back(token.type, token.value);
    return out;
}

TEST(Tokenizer, LenientPolicyTurnsTheRemoteOriginPatternsColonsIntoInvalidChars) {
    // Neither ":" in this text is followed by a name: one is followed by "/" and the other by "*".
    // So the lenient policy marks both as InvalidChar, while each "*" stays an Asterisk.
    auto tokens = tokenize(U"http://localhost:*/*", TokenPolicy::Lenient);
    ASSERT_TRUE(tokens);
    std::vector<std::pair<Type, std::u32string>> expected;
    for (char32_t c : std::u32string_view(U"http")) expected.emplace_back(Type::Char, std::u32string(1, c));
    expected.emplace_back(Type::InvalidChar, U":");
    expected.emplace_back(Type::Char, U"/");
    expected.emplace_back(Type::Char, U"/");
    for (char32_t c : std::u32string_view(U"localhost")) expected.emplace_back(Type::Char, std::u32string(1, c));
    expected.emplace_back(Type::InvalidChar, U":");
    expected.emplace_back(Type::Asterisk, U"*");
    expected.emplace_back(Type::Char, U"/");
    expected.emplace_back(Type::Asterisk, U"*");
    expected.emplace_back(Type::End, U"");
    EXPECT_EQ(summary(*tokens), expected);
    EXPECT_EQ(tokens->back().index, 20u);
}

TEST(Tokenizer, StrictPolicyFailsAtTheFirstColonWithoutName) {
    auto tokens = tokenize(U"http://localhost:*/*", TokenPolicy::Strict);
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error().kind, Error::Kind::Tokenize);
    // Position 4 is the first ":", right after "http" at indexes 0 to 3.
    EXPECT_EQ(tokens.error().position, 4u);
}

TEST(Tokenizer, ReadsEveryKindOfToken) {
    // Traced: "{" opens, ":id" yields the name without its colon, "(\d+)" yields the regexp
    // without its parentheses, "\:" yields an escaped ":", "?" and "+" are modifiers, and ":café"
    // shows that a name may hold a non-ASCII letter.
    auto tokens = tokenize(U"{/:id(\\d+)}?\\:*+:café", TokenPolicy::Strict);
    ASSERT_TRUE(tokens);
    std::vector<std::pair<Type, std::u32string>> expected{
        {Type::Open, U"{"},        {Type::Char, U"/"},          {Type::Name, U"id"},
        {Type::Regexp, U"\\d+"},   {Type::Close, U"}"},         {Type::OtherModifier, U"?"},
        {Type::EscapedChar, U":"}, {Type::Asterisk, U"*"},      {Type::OtherModifier, U"+"},
        {Type::Name, U"café"},     {Type::End, U""},
    };
    EXPECT_EQ(summary(*tokens), expected);
}

// One malformed input, with the index at which both policies report the problem.
struct BadText {
    std::u32string text;
    std::size_t position;
    std::u32string lenient_value;  // what the lenient policy keeps in place of the bad text
};

TEST(Tokenizer, EachTokenizingErrorFailsStrictlyAndBecomesAnInvalidCharLeniently) {
    // For every regexp case, strict reports position 0, the group's opening parenthesis rather
    // than the offending character inside it. Lenient keeps only that "(" as the InvalidChar.
    const std::vector<BadText> cases{
        {U"a\\", 1, U"\\"},          // a backslash at the end
        {U":1", 0, U":"},            // a name cannot start with a digit
        {U"(?x)", 0, U"("},          // a regexp group may not begin with "?"
        {U"(a(b))", 0, U"("},        // no capturing group inside a regexp
        {U"(ab", 0, U"("},           // unclosed
        {U"()", 0, U"("},            // empty
        {U"(é)", 0, U"("},           // non-ASCII inside a regexp
    };
    for (const auto& c : cases) {
        auto strict = tokenize(c.text, TokenPolicy::Strict);
        ASSERT_FALSE(strict);
        EXPECT_EQ(strict.error().position, c.position);
        auto lenient = tokenize(c.text, TokenPolicy::Lenient);
        ASSERT_TRUE(lenient);
        // Only the first InvalidChar is checked; in each case it must sit where the strict error
        // points.
        auto invalid = std::ranges::find(*lenient, Type::InvalidChar, &Token::type);
        ASSERT_NE(invalid, lenient->end());
        EXPECT_EQ(invalid->index, c.position);
        EXPECT_EQ(invalid->value, c.lenient_value);
    }
}

}  // namespace
