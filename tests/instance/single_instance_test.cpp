// The single-instance plugin inside the test process: the first plugin claims the instance, a second
// one (as a second launch would) hands over to it and asks to end the process.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fw/plugins.hpp"
#include "support/fake_app.hpp"
#include "support/test_system.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Carries the exit code out of exit_now, so launch() can return it.
struct Ended : std::runtime_error {
    explicit Ended(int code) : std::runtime_error("exit_now"), code(code) {}
    int code;
};

// Records the hand-overs it takes; ending the process becomes an exception the test can catch.
class LaunchApp final : public quelda::testing::FakeApp {
public:
    // Throwing keeps the call's no-return promise while letting the test unwind out of the
    // plugin's initialisation instead of ending the test process.
    [[noreturn]] void exit_now(int code) override { throw Ended(code); }

    struct Handover {
        std::vector<std::string> arguments;
        std::string working_directory;
    };

    // The recorder takes the mutex, so handovers() reads a consistent list while a hand-over is
    // being recorded.
    fw::plugins::SecondLaunch recorder() {
        return [this](const fw::AppHandle&, std::vector<std::string> arguments, std::string folder) {
            std::lock_guard lock(mutex_);
            handovers_.push_back({std::move(arguments), std::move(folder)});
            arrived_.notify_all();
        };
    }

    std::vector<Handover> handovers() {
        std::lock_guard lock(mutex_);
        return handovers_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Handover> handovers_;
};

// The test process's own arguments, split on the NUL bytes between them: a second launch inside
// this process hands these over.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    return arguments;
}

// A socket file that nothing listens on any more, as a killed instance leaves it.
void leave_stale_socket(const fs::path& path) {
    // Binding creates the socket file; closing without listening and without removing the file
    // leaves a socket that refuses connections.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Sends the bytes as a hand-over would; true when the instance answered anything.
bool instance_answers(const fs::path& path, std::string_view bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // A refused connection, as at a stale socket or a missing file, counts as no answer.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // An oversized message is cut off by the instance closing the connection.
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    bool answered = ::recv(fd, &answer, 1, 0) > 0;
    ::close(fd);
    return answered;
}

class SingleInstance : public ::testing::Test {
protected:
    // The runtime folder is owner-only, as a session's is, and HOME points at the temporary root
    // so the fallback under .cache lands there.
    void SetUp() override {
        fs::create_directories(root_ / "run");
        fs::permissions(root_ / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        setenv("HOME", root_.c_str(), 1);
    }
    // Each test's first launch must be able to claim the instance, so any claim left by the
    // previous test is given up here.
    void TearDown() override { fw::plugins::release_single_instance(); }

    // Initialises a plugin as a launch of the application would; the exit code when it ends the
    // process, nothing when the launch goes on.
    std::optional<int> launch(const std::shared_ptr<LaunchApp>& app) {
        // Each call builds a fresh plugin around the given application's recorder; when the launch
        // hands over, that recorder is never called, as second_ shows.
        auto plugin = fw::plugins::single_instance(identifier_, app->recorder());
        try {
            plugin->initialize(app);
        } catch (const Ended& ended) {
            return ended.code;
        }
        return std::nullopt;
    }

    fs::path socket_in(const fs::path& folder) const { return folder / (identifier_ + ".sock"); }

    std::string identifier_ = "io.quelda.test";
    quelda::testing::TempDir root_dir_{"instance"};
    const fs::path root_ = root_dir_.path();
    std::shared_ptr<LaunchApp> instance_ = std::make_shared<LaunchApp>();
    std::shared_ptr<LaunchApp> second_ = std::make_shared<LaunchApp>();
};

// Each of the three second launches hands over and ends with 0; the first hand-over carries this
// process's arguments and working folder.
TEST_F(SingleInstance, ASecondLaunchHandsOverItsArgumentsAndFolderAndEndsWith0) {
    EXPECT_EQ(launch(instance_), std::nullopt);
    EXPECT_TRUE(fs::is_socket(socket_in(root_ / "run")));

    for (int i = 0; i < 3; ++i) EXPECT_EQ(launch(second_), 0);

    auto handovers = instance_->handovers();
    ASSERT_EQ(handovers.size(), 3u);
    EXPECT_EQ(handovers[0].arguments, own_arguments());
    EXPECT_EQ(handovers[0].working_directory, fs::current_path().string());
    EXPECT_TRUE(second_->handovers().empty());
}

// Without a runtime folder the socket is made under HOME/.cache, whose permissions come out
// owner-only.
TEST_F(SingleInstance, WithoutARuntimeFolderTheSocketLivesInTheHomeCache) {
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(launch(instance_), std::nullopt);
    auto cache = root_ / ".cache";
    EXPECT_TRUE(fs::is_socket(socket_in(cache)));
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(launch(second_), 0);
}

// The first launch takes over a socket path nothing listens on and still becomes the instance that
// later launches reach.
TEST_F(SingleInstance, AStaleSocketIsReplaced) {
    leave_stale_socket(socket_in(root_ / "run"));
    EXPECT_EQ(launch(instance_), std::nullopt);
    EXPECT_EQ(launch(second_), 0);
    EXPECT_EQ(instance_->handovers().size(), 1u);
}

// None of these messages is answered: empty, not JSON, args not an array, a non-string argument,
// no cwd, and 2 << 20 = 2,097,152 bytes of '['. None is recorded, and a real hand-over afterwards
// still arrives as the only one.
TEST_F(SingleInstance, WhatIsNoHandOverIsDroppedAndTheInstanceGoesOn) {
    ASSERT_EQ(launch(instance_), std::nullopt);
    const std::string_view garbage[] = {"", "not json", R"({"args":"x","cwd":"/"})",
                                        R"({"args":[1],"cwd":"/"})", R"({"args":[]})"};
    for (auto bytes : garbage) EXPECT_FALSE(instance_answers(socket_in(root_ / "run"), bytes)) << bytes;
    EXPECT_FALSE(instance_answers(socket_in(root_ / "run"), std::string(2 << 20, '[')));

    EXPECT_EQ(launch(second_), 0);
    EXPECT_EQ(instance_->handovers().size(), 1u);
}

TEST_F(SingleInstance, ReleasingTheClaimLetsTheNextLaunchBecomeTheInstance) {
    ASSERT_EQ(launch(instance_), std::nullopt);
    // Releasing removes the socket; a second release, with nothing claimed, does not fail.
    fw::plugins::release_single_instance();
    EXPECT_FALSE(fs::exists(socket_in(root_ / "run")));
    fw::plugins::release_single_instance();

    auto restarted = std::make_shared<LaunchApp>();
    EXPECT_EQ(launch(restarted), std::nullopt);
    EXPECT_EQ(launch(second_), 0);
    EXPECT_EQ(restarted->handovers().size(), 1u);
    EXPECT_TRUE(instance_->handovers().empty());
}

// The Exit run event, with no explicit release, removes the socket.
TEST_F(SingleInstance, TheFinalExitGivesUpTheClaim) {
    auto plugin = fw::plugins::single_instance(identifier_, instance_->recorder());
    plugin->initialize(instance_);
    fw::RunEvent exit{fw::RunEvent::Kind::Exit};
    plugin->on_run_event(instance_, exit);
    EXPECT_FALSE(fs::exists(socket_in(root_ / "run")));
}

TEST_F(SingleInstance, AnUnusableRuntimeFolderStartsTheLaunchOnItsOwn) {
    // The root path, "run", 120 letters and "io.quelda.test.sock" together exceed the 108 bytes of
    // a Unix socket address, so neither launch can meet at the socket and both run alone.
    auto deep = root_ / "run" / std::string(120, 'r');
    fs::create_directories(deep);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    EXPECT_EQ(launch(instance_), std::nullopt);
    EXPECT_EQ(launch(second_), std::nullopt);
}

}  // namespace
