#include <gtest/gtest.h>

#include "runtime_hooks.hpp"

namespace fw::plugins::detail {
namespace {

TEST(OwnPage, OnlyTheAppSchemeAndLoopbackHostsAreTheApplicationsOwn) {
    struct Case {
        const char* url;
        bool own;
    };
    const Case cases[] = {
        {"quelda://localhost/index.html", true},
        {"quelda://localhost/", true},
        {"http://localhost:18234/", true},
        {"http://localhost:18234/deep/page?x=1#y", true},
        {"https://localhost/", true},
        {"http://LOCALHOST:1/", true},
        {"http://127.0.0.1:8000/", true},
        {"http://[::1]:8000/", true},
        {"blob:http://localhost:18234/0b5c9c9e-0000-4000-8000-000000000000", true},
        {"blob:quelda://localhost/0b5c9c9e-0000-4000-8000-000000000000", true},
        {"http://localhost.example.com/", false},
        {"http://127.0.0.2/", false},
        {"http://evil.example/", false},
        {"https://example.com/?next=http://localhost/", false},
        {"http://user@evil.example/localhost", false},
        {"ws://localhost:1/", false},
        {"file:///home/u/index.html", false},
        {"data:text/html,<script>1</script>", false},
        {"blob:https://evil.example/0b5c9c9e", false},
        {"about:blank", false},
        {"", false},
        {"localhost:8000", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_page(c.url), c.own) << c.url;
}

}  // namespace
}  // namespace fw::plugins::detail
