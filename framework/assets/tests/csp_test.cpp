/*
 * Checks page_csp against a shared fixture policy and small hand-written ones. Hashes are appended
 * to script-src in order and spacing is normalised. Policies without script-src, or calls with no
 * hashes, come out unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fixture_assets.hpp"
#include "fw/assets.hpp"

namespace {

constexpr std::array<std::string_view, 2> modules{"'sha256-AAAA'", "'sha256-BBBB'"};
constexpr std::array<std::string_view, 1> inline_script{"'sha256-CCCC'"};

TEST(PageCsp, AppendsModuleThenPageHashesToScriptSrcOnly) {
    // Pins the fixture's length, so a change to it fails here as well as in the expected string
    // below.
    EXPECT_EQ(fixture::policy.size(), 257u);
    EXPECT_EQ(fw::page_csp(fixture::policy, modules, inline_script),
              "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAAA' 'sha256-BBBB' 'sha256-CCCC'; "
              "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
              "connect-src 'self' http://localhost:* http://ipc.localhost ipc:; object-src 'none'; "
              "base-uri 'self'; frame-src 'none'");
}

TEST(PageCsp, NormalisesSpacingAndDropsEmptyDirectives) {
    // The runs of spaces, the tab, the empty directive between ";;" and the trailing ";" all
    // disappear from the output.
    EXPECT_EQ(fw::page_csp("  default-src  'self' ;; script-src\t'self';", modules, {}),
              "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'");
}

TEST(PageCsp, APolicyWithoutScriptSrcIsLeftAsConfigured) {
    // A script-src made of hashes alone would stop the page's own modules that default-src admits.
    EXPECT_EQ(fw::page_csp("default-src 'self'", modules, inline_script), "default-src 'self'");
}

TEST(PageCsp, NoHashesLeavesThePolicyAsConfigured) {
    EXPECT_EQ(fw::page_csp(fixture::policy, {}, {}), fixture::policy);
}

}  // namespace
