#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture_assets.hpp"
#include "fw/assets.hpp"

namespace {

struct LookupCase {
    std::string request_path;
    std::string served_file;  // relative to the fixture's dist
    std::string content_type;
    bool has_csp;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << '"' << c.request_path << '"'; }

class Lookup : public testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, ServesTheFileWithItsTypeAndPolicy) {
    const auto& c = GetParam();
    auto found = fw::lookup_asset(fixture::embedded_assets(), c.request_path, fixture::policy);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bytes, fixture::dist_file(c.served_file));
    EXPECT_EQ(found->content_type, c.content_type);
    EXPECT_EQ(found->csp.has_value(), c.has_csp);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Lookup,
    testing::Values(
        LookupCase{"/", "index.html", "text/html", true},
        LookupCase{"", "index.html", "text/html", true},
        LookupCase{"/index.html", "index.html", "text/html", true},
        LookupCase{"/%69ndex.html", "index.html", "text/html", true},
        LookupCase{"%69ndex.html", "index.html", "text/html", true},
        LookupCase{"/assets/index-Styl9876.css", "assets/index-Styl9876.css", "text/css", false},
        LookupCase{"/assets/index-AbCd1234.js", "assets/index-AbCd1234.js", "text/javascript", false},
        LookupCase{"/icons.svg", "icons.svg", "image/svg+xml", false},
        // Unknown paths give the entry page; its bytes are sniffed as HTML whatever the name says ...
        LookupCase{"/settings", "index.html", "text/html", true},
        LookupCase{"/assets/missing-00000000.js", "index.html", "text/html", true},
        // ... except for a ".svg" name, which is never sniffed.
        LookupCase{"/missing.svg", "index.html", "image/svg+xml", true},
        // ".." is kept in the key, so this is not "/x.js".
        LookupCase{"/assets/../x.js", "index.html", "text/html", true},
        LookupCase{"/x.js", "x.js", "text/javascript", false},
        // The candidates after the name itself: name.html, then name/index.html.
        LookupCase{"/about", "about.html", "text/html", true},
        LookupCase{"/nested", "nested/index.html", "text/html", true},
        LookupCase{"/nested/", "nested/index.html", "text/html", true},
        // Both separators split components and empty components are dropped.
        LookupCase{"//assets//index-Styl9876.css", "assets/index-Styl9876.css", "text/css", false},
        LookupCase{"/assets\\index-Styl9876.css", "assets/index-Styl9876.css", "text/css", false},
        // One trailing "/" is removed; the key drops a second one, but the type follows the requested
        // name "icons.svg/", whose extension is unknown.
        LookupCase{"/assets/index-Styl9876.css/", "assets/index-Styl9876.css", "text/css", false},
        LookupCase{"/icons.svg//", "icons.svg", "text/html", false},
        // Bytes that are not UTF-8 become replacement characters and name nothing.
        LookupCase{"/%FF%FE.css", "index.html", "text/html", true},
        LookupCase{"/%zzindex.html", "index.html", "text/html", true}));

TEST(LookupPolicy, AddsModuleHashesAndOnlyTheFoundPagesOwnHash) {
    const auto& assets = fixture::embedded_assets();
    ASSERT_EQ(assets.page_hashes.size(), 1u);
    auto [page, inline_hash] = assets.page_hashes.front();
    EXPECT_EQ(page, "/index.html");

    auto index = fw::lookup_asset(assets, "/", fixture::policy);
    auto nested = fw::lookup_asset(assets, "/nested/", fixture::policy);
    ASSERT_TRUE(index && index->csp && nested && nested->csp);
    EXPECT_EQ(*index->csp, fw::page_csp(fixture::policy, assets.script_hashes, std::span(&inline_hash, 1)));
    EXPECT_EQ(*nested->csp, fw::page_csp(fixture::policy, assets.script_hashes, {}));
}

TEST(LookupPolicy, NoPolicyConfiguredGivesNoHeader) {
    auto found = fw::lookup_asset(fixture::embedded_assets(), "/", std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->csp);
}

TEST(LookupFallback, ATableWithoutEntryPageFindsNothingForUnknownPaths) {
    const auto& full = fixture::embedded_assets();
    std::vector<fw::EmbeddedAsset> without_index;
    for (const auto& asset : full.table) {
        if (asset.path != "/index.html") without_index.push_back(asset);
    }
    fw::EmbeddedAssets assets{without_index, full.script_hashes, full.page_hashes};
    EXPECT_FALSE(fw::lookup_asset(assets, "/settings", fixture::policy));
    EXPECT_TRUE(fw::lookup_asset(assets, "/about", fixture::policy));
}

}  // namespace

namespace {

TEST(LookupDeathTest, ABrokenEmbeddedStreamIsFatal) {
    const auto& index = *std::ranges::find(fixture::embedded_assets().table, "/index.html", &fw::EmbeddedAsset::path);
    const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    for (auto bytes : {std::span<const std::uint8_t>(garbage), index.brotli.first(index.brotli.size() / 2)}) {
        const fw::EmbeddedAsset broken[] = {{"/index.html", bytes}};
        EXPECT_EXIT(fw::lookup_asset(fw::EmbeddedAssets{broken, {}, {}}, "/", std::nullopt),
                    testing::ExitedWithCode(101), "/index.html is not a valid Brotli stream");
    }
}

}  // namespace
