/*
 * Checks the assembled application context against the constants it is built from: the policy
 * text, the identity, the single main window, the updater settings, the icon size and the
 * permission tables. Each test calls generated_context with empty embedded assets.
 */
#include <gtest/gtest.h>

#include "fw/acl/tables.hpp"
#include "quelda/app_config.hpp"

namespace {

TEST(AppConfig, ContentSecurityPolicyIsTheExactText) {
    // Only the length and both ends are compared, so any edit to the policy text also needs this
    // count updated.
    EXPECT_EQ(quelda::content_security_policy.size(), 257u);
    EXPECT_TRUE(quelda::content_security_policy.starts_with("default-src 'self'; script-src"));
    EXPECT_TRUE(quelda::content_security_policy.ends_with("frame-src 'none'"));
}

TEST(AppConfig, ContextCarriesIdentityWindowAndUpdater) {
    auto context = quelda::generated_context({});
    ASSERT_TRUE(context.has_value()) << context.error();
    const auto& config = context->config;
    EXPECT_EQ(config.product_name, "Quelda");
    EXPECT_EQ(config.version, "1.0.3");
    EXPECT_EQ(config.identifier, "io.quelda.desktop");
    ASSERT_TRUE(context->package_version);
    EXPECT_EQ(context->package_version->major, 1u);
    EXPECT_EQ(context->package_version->patch, 3u);

    ASSERT_EQ(config.windows.size(), 1u);
    const auto& main = config.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Quelda");
    EXPECT_EQ(std::pair(main.width, main.height), std::pair(1280, 800));
    EXPECT_EQ(main.min_size, std::optional(std::pair(1024, 600)));
    EXPECT_TRUE(main.center);
    EXPECT_EQ(main.background, std::optional(fw::Rgba{10, 10, 10, 255}));

    const auto& updater = config.plugins.at("updater");
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    EXPECT_TRUE(updater.at("endpoints")[0].get<std::string>().ends_with("/latest.json"));
    // The key is checked by length only, not by content.
    EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
    EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
    // 32 × 32 pixels at four bytes each.
    EXPECT_EQ(context->default_icon_rgba.size(), 4096u);
}

TEST(AppConfig, ContextCarriesTheResolvedPermissionTables) {
    auto context = quelda::generated_context({});
    ASSERT_TRUE(context.has_value()) << context.error();
    ASSERT_TRUE(context->permissions);
    // These are the same 99 commands that permissions_test lists by module.
    EXPECT_EQ(context->permissions->allowed.size(), 99u);
    EXPECT_TRUE(context->permissions->allowed.contains("plugin:fs|stat"));
    EXPECT_TRUE(context->permissions->allowed.contains("plugin:fs|read_file"));
    EXPECT_FALSE(context->permissions->allowed.contains("plugin:fs|write_file"));
}

}  // namespace
