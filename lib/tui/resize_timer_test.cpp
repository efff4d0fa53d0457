/*
 * Passes invented times to the timer, so nothing sleeps, and checks the 50 ms edge, the wait and
 * the replaced deadline.
 */
#include "resize_timer.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(ResizeTimer, ChangeLongAfterARedrawSchedulesNothing) {
  ResizeTimer t;
  t.changed(1000);  // no redraw yet
  EXPECT_EQ(t.waitMs(1000), -1);
  t.redrawn(1000);
  // A gap of 50 is just outside the window; 1049 would schedule.
  t.changed(1050);
  EXPECT_EQ(t.waitMs(1050), -1);
  EXPECT_FALSE(t.takeDue(5000));
}

TEST(ResizeTimer, ChangeWithin50msSchedulesOneMoreRedraw) {
  ResizeTimer t;
  t.redrawn(1000);
  t.changed(1049);
  EXPECT_EQ(t.waitMs(1049), 50);
  EXPECT_EQ(t.waitMs(1090), 9);
  EXPECT_FALSE(t.takeDue(1098));
  // Past the deadline, 1099, the wait is clamped to 0.
  EXPECT_EQ(t.waitMs(1200), 0);
  EXPECT_TRUE(t.takeDue(1099));
  EXPECT_FALSE(t.takeDue(1099));
  EXPECT_EQ(t.waitMs(1100), -1);
}

TEST(ResizeTimer, ABurstKeepsOnlyTheLastFollowUp) {
  ResizeTimer t;
  t.redrawn(0);
  t.changed(10);  // follow-up at 60
  t.redrawn(10);
  t.changed(40);  // replaces it: 90
  // A redraw leaves the deadline at 90 pending.
  t.redrawn(40);
  EXPECT_FALSE(t.takeDue(60));
  EXPECT_EQ(t.waitMs(60), 30);
  EXPECT_TRUE(t.takeDue(90));
  EXPECT_EQ(t.waitMs(90), -1);
}

}  // namespace
}  // namespace tui
