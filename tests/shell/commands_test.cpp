/*
 * Drives the shell's named invoke commands through quelda::handle_invoke against a FakeApp whose
 * state store SetUp fills, and checks each (ok, payload) answer. Every call goes through
 * RecordedCall, so a test sees both whether handle_invoke took the name and what answer was
 * recorded. HOME points at a per-test temporary folder, so the first-start mark and host.log
 * written under .quelda land there and can be read back. The last test registers nothing, to show
 * how a command answers when its value is absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "commands.hpp"
#include "startup/first_start.hpp"
#include "state.hpp"
#include "support/fake_app.hpp"
#include "support/test_system.hpp"

namespace {

using quelda::testing::FakeApp;
using quelda::testing::read_text;
using quelda::testing::RecordedCall;
using quelda::testing::TempDir;

class ShellCommands : public ::testing::Test {
protected:
    // Every state the commands read is registered before any call; the flags start
    // default-constructed and tests flip their fields later through require_state.
    void SetUp() override {
        setenv("HOME", home_.c_str(), 1);
        auto& state = app_->state();
        state.register_state(quelda::BackendPort{43123});
        state.emplace_state<quelda::BackendReady>();
        state.emplace_state<quelda::FrontendBooted>();
        state.emplace_state<quelda::HealInFlight>();
        state.register_state(quelda::BackendToken{"0b6f2c1e-2f7a-4c55-9a0e-3b1d2c4e5f60"});
        state.emplace_state<quelda::FirstStart>(true);
    }
    // A declined or unanswered name fails an expectation, and the fallback pair {false, null}
    // keeps the caller's comparison from touching an empty optional.
    std::pair<bool, fw::json> call(const std::string& name, fw::json args = fw::json::object()) {
        RecordedCall recorded(name, std::move(args));
        EXPECT_TRUE(quelda::handle_invoke(app_, recorded.call));
        auto result = recorded.result();
        EXPECT_TRUE(result) << name << " was not answered";
        return result.value_or(std::pair{false, fw::json()});
    }

    std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
    TempDir home_dir_{"commands"};
    // Depends on home_dir_ being declared above it: members initialise in declaration order, so
    // moving this line up would read an unconstructed TempDir.
    const std::filesystem::path home_ = home_dir_.path();
};

TEST_F(ShellCommands, AnswerPortTokenAndReadiness) {
    EXPECT_EQ(call("get_backend_port"), std::pair(true, fw::json(43123)));
    EXPECT_EQ(call("get_api_token", {{"ignored", 1}}),
              std::pair(true, fw::json("0b6f2c1e-2f7a-4c55-9a0e-3b1d2c4e5f60")));
    EXPECT_EQ(call("is_backend_ready"), std::pair(true, fw::json(false)));
    // The next answer follows the live state, not a value taken when the first question was asked.
    app_->state().require_state<quelda::BackendReady>().value = true;
    EXPECT_EQ(call("is_backend_ready"), std::pair(true, fw::json(true)));
}

// The first start lasts until the page has settled its language, across as many runs as that takes;
// the mark that ends it is kept in the data folder for the next run to read.
TEST_F(ShellCommands, TheFirstStartLastsUntilThePageEndsIt) {
    EXPECT_FALSE(quelda::first_start_ended_before());
    EXPECT_EQ(call("is_first_start"), std::pair(true, fw::json(true)));
    EXPECT_EQ(call("end_first_start"), std::pair(true, fw::json(nullptr)));
    EXPECT_EQ(call("is_first_start"), std::pair(true, fw::json(false)));
    EXPECT_TRUE(quelda::first_start_ended_before());
    EXPECT_EQ(call("end_first_start"), std::pair(true, fw::json(nullptr)));
}

TEST_F(ShellCommands, AFirstStartThatCannotBeMarkedEndedGoesOn) {
    // A file where the data folder should be: the mark cannot be written.
    quelda::testing::write_text(home_ / ".quelda", "not a folder");
    auto [ok, answer] = call("end_first_start");
    // Only the failure flag is checked; the first start still reports true afterwards because no
    // mark was written.
    EXPECT_FALSE(ok);
    EXPECT_EQ(call("is_first_start"), std::pair(true, fw::json(true)));
}

// The failed start is usually reported before any page listens, so the question itself carries it.
TEST_F(ShellCommands, ReadinessIsAnErrorOnceTheStartFailed) {
    app_->state().require_state<quelda::BackendReady>().failed = true;
    // failed wins over value, which is still false here: the question is answered as an error, not
    // as not-ready.
    EXPECT_EQ(call("is_backend_ready"), std::pair(false, fw::json("the backend failed to start")));
}

TEST_F(ShellCommands, BootBeaconSetsTheFlagAndLogsEveryTime) {
    EXPECT_EQ(call("frontend_booted"), std::pair(true, fw::json(nullptr)));
    EXPECT_EQ(call("frontend_booted"), std::pair(true, fw::json(nullptr)));
    EXPECT_TRUE(app_->state().require_state<quelda::FrontendBooted>().value);
    // Two beacons give two log lines, though the flag only needs setting once.
    EXPECT_EQ(read_text(home_ / ".quelda" / "logs" / "host.log"),
              "Frontend boot beacon received\nFrontend boot beacon received\n");
}

TEST_F(ShellCommands, UnknownNamesAreLeftToTheFramework) {
    // Names match exactly: wrong case, a trailing space, an empty name and a plugin-style name are
    // all declined.
    for (const char* name : {"Get_Backend_Port", "get_backend_port ", "", "plugin:app|version"}) {
        RecordedCall recorded(name);
        EXPECT_FALSE(quelda::handle_invoke(app_, recorded.call)) << name;
        EXPECT_FALSE(recorded.result());
    }
}

TEST(ShellCommandsWithoutState, AMissingValueIsAnErrorOfTheCommand) {
    auto app = std::make_shared<FakeApp>();
    RecordedCall recorded("get_backend_port");
    // The name is still claimed with no BackendPort registered; the failure comes back as an error
    // answer whose text contains the command name.
    EXPECT_TRUE(quelda::handle_invoke(app, recorded.call));
    auto result = recorded.result();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->first);
    EXPECT_NE(result->second.get<std::string>().find("get_backend_port"), std::string::npos);
}

}  // namespace
