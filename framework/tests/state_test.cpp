/*
 * Tests that StateMap looks values up by type, and that a second registration or a missing type
 * exits with code 101. Also checks that an Invoke and its copies take only the first answer, and
 * how GTK theme variables map to themes.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "fw/app.hpp"
#include "fw/ipc.hpp"
#include "fw/state.hpp"

namespace {

struct Port {
    unsigned short value;
};
// std::atomic cannot be moved, so the move constructor starts a fresh flag at false.
struct Flag {
    std::atomic<bool> value{false};
    Flag() = default;
    Flag(Flag&&) noexcept {}
};

TEST(StateMap, FindsValuesByTypeAndNothingForUnregistered) {
    fw::StateMap state;
    state.register_state(Port{8123});
    ASSERT_NE(state.lookup_state<Port>(), nullptr);
    EXPECT_EQ(state.require_state<Port>().value, 8123);
    // Flag is never registered, so the lookup finds nothing.
    EXPECT_EQ(state.lookup_state<Flag>(), nullptr);
}

TEST(StateMapDeathTest, SecondRegistrationOfATypeIsFatal) {
    EXPECT_EXIT(
        {
            fw::StateMap state;
            state.register_state(Port{1});
            state.register_state(Port{2});
        },
        testing::ExitedWithCode(101), "already being managed");
}

TEST(StateMapDeathTest, RequireOfAMissingTypeIsFatalAndNamesIt) {
    EXPECT_EXIT(
        {
            fw::StateMap state;
            state.require_state<Flag>();
        },
        testing::ExitedWithCode(101), "Flag");
}

TEST(Invoke, OnlyTheFirstAnswerCounts) {
    int answers = 0;
    fw::json last;
    fw::Invoke call("x", {}, "main", "main", {}, [&](bool ok, fw::json value) {
        ++answers;
        EXPECT_TRUE(ok);
        last = value;
    });
    // The copy must share the answered state: its later resolve and the reject are both ignored.
    auto copy = call;
    call.resolve(1);
    copy.resolve(2);
    call.reject("late");
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last, 1);
}

}  // namespace

namespace {

TEST(WindowTheme, FromTheGtkThemeVariable) {
    struct Case {
        std::string_view value;
        std::optional<fw::Theme> theme;
    };
    // ":dark" has an empty name but the dark variant, so it is Dark; "" alone gives nothing.
    for (auto [value, theme] : {
             Case{"Adwaita", fw::Theme::Light},
             Case{"Adwaita:dark", fw::Theme::Dark},
             Case{"Adwaita-dark", fw::Theme::Dark},
             Case{"HighContrast", fw::Theme::Light},
             Case{"Arc-Dark", fw::Theme::Dark},
             Case{"Adwaita:light", fw::Theme::Light},
             Case{"", std::nullopt},
             Case{":dark", fw::Theme::Dark},
         }) {
        EXPECT_EQ(fw::theme_from_gtk_theme_variable(value), theme) << value;
    }
    // prefer_dark wins over a name that does not end in dark.
    EXPECT_EQ(fw::theme_from_settings("Adwaita", true), fw::Theme::Dark);
    EXPECT_EQ(fw::theme_from_settings("", false), std::nullopt);
}

}  // namespace
