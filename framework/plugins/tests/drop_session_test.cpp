/*
 * Drives DropSession through the calls GTK's drag callbacks would make: motion, leave, drop, the
 * arrival of the dragged file paths, and settle_leave at the end of a turn. Each step's return
 * says whether the session claimed the event and which page event ("drag-enter", "drag-drop",
 * "drag-leave") it carries. A leave is only held until it settles, so a motion or a drop in the
 * same turn cancels it.
 */
#include <gtest/gtest.h>

#include "drop_session.hpp"

namespace fw::plugins::detail {
namespace {

using Motion = DropSession::Motion;
using nlohmann::json;

const std::vector<std::string> files{"/home/u/a.pdf", "/home/u/folder"};

class DropSessionTest : public ::testing::Test {
protected:
    // Distinct drags, as GTK's drag contexts would be.
    int drag_a_ = 0, drag_b_ = 0;
    // Only the addresses matter: two ints give two distinct drag identities.
    const void* a_ = &drag_a_;
    const void* b_ = &drag_b_;
    DropSession session_;

    // The first motion with a URI list asks for the files; their arrival becomes "drag-enter" with
    // the paths and is not a drop.
    void enter(const void* drag) {
        ASSERT_EQ(session_.motion(drag, true), Motion::FetchFiles);
        auto received = session_.received(drag, files);
        ASSERT_TRUE(received && received->send);
        EXPECT_EQ(received->send->event, "drag-enter");
        EXPECT_EQ(received->send->payload, json({{"paths", files}}));
        EXPECT_FALSE(received->dropped);
    }
};

// The leave that precedes the drop is not sent: the drop cancels it, and the files that arrive
// afterwards become "drag-drop" marked dropped.
TEST_F(DropSessionTest, ADropOfFilesSendsEnterOverAndDropButNoLeave) {
    enter(a_);
    EXPECT_EQ(session_.motion(a_, true), Motion::Over);
    // GTK leaves right before it drops.
    EXPECT_TRUE(session_.leave(a_));
    EXPECT_TRUE(session_.drop(a_));
    EXPECT_FALSE(session_.settle_leave(a_));
    auto received = session_.received(a_, files);
    ASSERT_TRUE(received && received->send);
    EXPECT_EQ(received->send->event, "drag-drop");
    EXPECT_EQ(received->send->payload, json({{"paths", files}}));
    EXPECT_TRUE(received->dropped);
}

// Once the leave settles the drag is finished, so the same drag coming back starts over with a
// fetch.
TEST_F(DropSessionTest, ADragThatLeavesSendsLeaveOnceItSettled) {
    enter(a_);
    EXPECT_TRUE(session_.leave(a_));
    auto left = session_.settle_leave(a_);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->event, "drag-leave");
    EXPECT_TRUE(left->payload.is_null());
    // Coming back is a new enter.
    enter(a_);
}

// The motion cancels the pending leave, so nothing is sent when it settles.
TEST_F(DropSessionTest, ALeaveFollowedByMotionInTheSameTurnIsNoLeave) {
    enter(a_);
    EXPECT_TRUE(session_.leave(a_));
    EXPECT_EQ(session_.motion(a_, true), Motion::Over);
    EXPECT_FALSE(session_.settle_leave(a_));
}

// Every call for a drag without files returns false or Pass, which leaves the event to the web
// view.
TEST_F(DropSessionTest, DragsWithoutFilesAreLeftToTheWebView) {
    // Text: no URI list at all.
    EXPECT_EQ(session_.motion(a_, false), Motion::Pass);
    EXPECT_EQ(session_.motion(a_, false), Motion::Pass);
    EXPECT_FALSE(session_.leave(a_));
    EXPECT_FALSE(session_.drop(a_));
    EXPECT_FALSE(session_.received(a_, {}));

    // A link: a URI list that holds no file. The probe's answer is swallowed, the rest passes.
    EXPECT_EQ(session_.motion(b_, true), Motion::FetchFiles);
    auto probe = session_.received(b_, {});
    ASSERT_TRUE(probe);
    EXPECT_FALSE(probe->send);
    EXPECT_EQ(session_.motion(b_, true), Motion::Pass);
    EXPECT_FALSE(session_.drop(b_));
    EXPECT_FALSE(session_.received(b_, {}));
}

// While the files are still on their way, motions neither send nor pass.
TEST_F(DropSessionTest, MotionBeforeTheFilesArriveWaits) {
    EXPECT_EQ(session_.motion(a_, true), Motion::FetchFiles);
    EXPECT_EQ(session_.motion(a_, true), Motion::Wait);
}

// The drop waits for the files: their first arrival is the drop, a second one sends nothing, and
// no leave follows.
TEST_F(DropSessionTest, ADropBeforeTheProbeAnsweredDeliversOnceAndSwallowsTheSecondAnswer) {
    EXPECT_EQ(session_.motion(a_, true), Motion::FetchFiles);
    EXPECT_TRUE(session_.leave(a_));
    EXPECT_TRUE(session_.drop(a_));
    auto first = session_.received(a_, files);
    ASSERT_TRUE(first && first->send);
    EXPECT_EQ(first->send->event, "drag-drop");
    EXPECT_TRUE(first->dropped);
    auto second = session_.received(a_, files);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->send);
    EXPECT_FALSE(session_.settle_leave(a_));
}

// The drag never entered, so neither its leave nor the late files reach the page.
TEST_F(DropSessionTest, ALeaveBeforeTheProbeAnsweredSendsNothing) {
    EXPECT_EQ(session_.motion(a_, true), Motion::FetchFiles);
    EXPECT_TRUE(session_.leave(a_));
    EXPECT_FALSE(session_.settle_leave(a_));
    auto late = session_.received(a_, files);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->send);
}

// Entering with b discards a, so later calls for a are no longer claimed.
TEST_F(DropSessionTest, ANewDragReplacesAnUnfinishedOne) {
    enter(a_);
    enter(b_);
    EXPECT_FALSE(session_.leave(a_));
    EXPECT_FALSE(session_.drop(a_));
}

}  // namespace
}  // namespace fw::plugins::detail
