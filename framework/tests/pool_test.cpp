// A task that throws costs neither its worker nor the page call's answer.
#include <gtest/gtest.h>

#include <future>
#include <new>
#include <stdexcept>

#include "fw/ipc.hpp"
#include "fw/pool.hpp"

namespace {

using namespace std::chrono_literals;

// Builds calls whose answer fulfils the promise; wait gives up after ten seconds, so a lost answer
// fails the test instead of hanging it. Each instance serves one answer, since a promise is set
// only once.
struct Answered {
    std::promise<std::pair<bool, fw::json>> promise;
    fw::Invoke call(std::string command = "read_file") {
        return fw::Invoke(std::move(command), fw::json::object(), "main", "main", {},
                          [this](bool ok, fw::json value) { promise.set_value({ok, std::move(value)}); });
    }
    std::optional<std::pair<bool, fw::json>> wait() {
        auto future = promise.get_future();
        if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
        return future.get();
    }
};

TEST(ThreadPool, AThrowingCallIsRejectedAndTheOnlyWorkerGoesOn) {
    // One worker, so the final call can only be answered if that same worker survived every throw.
    fw::ThreadPool pool(1);
    struct Case {
        std::function<void()> work;
        const char* answer;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "read_file failed: out of memory"},
        {[] { throw std::runtime_error("disk gone"); }, "read_file failed: disk gone"},
        {[] { throw 42; }, "read_file failed: unknown exception"},
    };
    for (const auto& c : cases) {
        Answered answered;
        // Each case expects a rejection whose text is the command name followed by the exception's
        // text.
        pool.spawn_call(answered.call(), c.work);
        auto answer = answered.wait();
        ASSERT_TRUE(answer) << c.answer;
        EXPECT_FALSE(answer->first);
        EXPECT_EQ(answer->second, c.answer);
    }
    // A plain task that throws leaves the worker too.
    pool.spawn([] { throw std::runtime_error("lost"); });
    Answered after;
    auto call = after.call();
    // The work answers through its own copy of the call; it only runs if the worker is still
    // alive.
    pool.spawn_call(call, [call] { call.resolve("still here"); });
    auto answer = after.wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->second, "still here");
}

TEST(Invoke, BytesThatCannotBeSentRejectTheCall) {
    Answered answered;
    auto call = answered.call();
    // A binary reply that throws must still end in a rejection the caller receives.
    call.set_binary_reply([](std::vector<std::uint8_t>) { throw std::bad_alloc(); });
    call.resolve_bytes({1, 2, 3});
    auto answer = answered.wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second, "the answer could not be sent: out of memory");
}

}  // namespace
