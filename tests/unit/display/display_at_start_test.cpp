/*
 * Tests start_display_at_start, which registers a DisplayAtStart owner in the app state and runs a
 * worker that first waits through the given StoppableWait and then opens the display window.
 * InstantWait returns at once and records the duration it was asked for. The last test uses
 * wait_unless_stopped instead, so that dropping the app interrupts the wait.
 */
#include "display/display_at_start.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "display_fixture.hpp"
#include "support/count_down_gate.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

namespace zarnu::display {
namespace {

using testing::DisplayFixture;
using testing::eventually;
using testing::monitor;

// A wait that lets the worker on at once and remembers what it was asked for.
struct InstantWait {
  // Shared so that every copy held by the lambdas writes the same counter, and atomic because the
  // worker thread writes it while the test reads it.
  std::shared_ptr<std::atomic<std::int64_t>> asked = std::make_shared<std::atomic<std::int64_t>>(0);
  StoppableWait fn() {
    return [asked = asked](const std::stop_token&, std::chrono::nanoseconds duration) {
      asked->store(duration.count());
      // True lets the worker go on and open the window.
      return true;
    };
  }
};

TEST(DisplayAtStart, AfterThreeSecondsOpensOnTheSettingAsItIsThen) {
  DisplayFixture f;
  f.set_monitors({monitor("P", 0, 0), monitor("S", 1920, 0), monitor("T", 3840, 0)}, 0);
  // The setting is set before the worker runs, and the window lands at 3840, so this key decides
  // the monitor.
  f.set_monitor_setting("T@3840,0");
  InstantWait wait;
  ASSERT_TRUE(start_display_at_start(f.app, "agent/1", wait.fn()));
  auto owner = f.app->state().try_get<DisplayAtStart>();
  ASSERT_TRUE(owner);
  ASSERT_TRUE(eventually([&] { return !owner->worker.running(); }));
  EXPECT_EQ(*wait.asked, std::chrono::nanoseconds(std::chrono::seconds(3)).count());
  std::lock_guard lock(f.platform->mutex);
  ASSERT_TRUE(f.display_window());
  EXPECT_DOUBLE_EQ(f.display_window()->params.logical_position->x, 3840.0);
  EXPECT_EQ(f.display_window()->params.user_agent, "agent/1");
}

TEST(DisplayAtStart, AFailureIsLoggedOnceAndNotRetried) {
  DisplayFixture f;
  testing::LogCapture log;
  // With the main window gone, opening fails with the warning below; a single log line shows there
  // is no second attempt.
  ASSERT_TRUE(f.platform->destroy_window("main"));
  f.platform->calls.clear();
  ASSERT_TRUE(start_display_at_start(f.app, "agent", InstantWait{}.fn()));
  auto owner = f.app->state().try_get<DisplayAtStart>();
  ASSERT_TRUE(eventually([&] { return !owner->worker.running(); }));
  EXPECT_EQ(log.count(kLogLib, "WARN", "second screen: no main window"), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(DisplayAtStart, TheApplicationGoingStopsTheWaitAndOpensNothing) {
  DisplayFixture f;
  f.set_monitors({monitor("P", 0, 0)}, 0);
  testing::CountDownGate waiting(1);
  StoppableWait real_wait = [&waiting](const std::stop_token& stop, std::chrono::nanoseconds duration) {
    waiting.count_down();
    return wait_unless_stopped(stop, duration);
  };
  ASSERT_TRUE(start_display_at_start(f.app, "agent", real_wait));
  // The app is dropped only once the worker is inside its wait, so this checks that stopping cuts
  // the wait itself short.
  waiting.wait();
  f.app.reset();  // the registry goes, and with it the worker: stopped and joined
  EXPECT_FALSE(f.display_window());
  EXPECT_TRUE(f.platform->calls.empty());
}

}  // namespace
}  // namespace zarnu::display
