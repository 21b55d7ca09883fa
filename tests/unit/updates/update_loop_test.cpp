// The background loop's decisions, with its waits going to a scripted seam
// instead of the clock: each wait is recorded, may rearrange the world before
// the next pass, and the last one never ends.
#include "updates/update_loop.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "platform/tasks.hpp"
#include "support/log_capture.hpp"
#include "updates/sleep_async.hpp"
#include "updates_fixture.hpp"

namespace zarnu::updates {
namespace {

using namespace std::chrono_literals;
using testing::UpdatesFixture;

struct LoopRun {
  std::mutex mutex;
  std::vector<std::chrono::seconds> waits;
  // Run at the wait of the same index, before the pass that follows it.
  std::vector<std::function<void()>> arrange;
  // The loop stops at the wait that follows this many passes.
  std::size_t passes = 1;
  std::promise<void> ended;
};

boost::asio::awaitable<void> scripted_wait(std::shared_ptr<LoopRun> run, std::chrono::seconds duration) {
  std::size_t index = 0;
  {
    std::lock_guard lock(run->mutex);
    run->waits.push_back(duration);
    index = run->waits.size() - 1;
  }
  if (index == run->passes) {
    run->ended.set_value();
    // Parks the loop for good, as a wait of hours would; the test process
    // ends around it.
    auto park = [] {
      std::promise<void> never;
      never.get_future().wait();
    };
    co_await run_blocking_job(std::move(park));
  }
  if (index < run->arrange.size() && run->arrange[index]) run->arrange[index]();
  co_return;
}

// Runs the loop on the shared run time until its last scripted wait.
std::vector<std::chrono::seconds> run_loop(UpdatesFixture& fixture, const std::shared_ptr<LoopRun>& run) {
  auto ended = run->ended.get_future();
  spawn_async_task(background_update_loop(fixture.app, [run](std::chrono::seconds duration) {
    return scripted_wait(run, duration);
  }));
  EXPECT_EQ(ended.wait_for(20s), std::future_status::ready) << "the loop never reached its last wait";
  std::lock_guard lock(run->mutex);
  return run->waits;
}

const std::vector<std::string> kInstall = {"build", "check", "build", "check", "download 9.9.9",
                                          "verify sig", "install", "restart"};

enum class Window { Missing, Hidden, VisibleUnfocused, VisibleFocused };

TEST(UpdateLoop, DecidesTheInstallByThePassAndTheMainWindow) {
  struct Case {
    Window window;
    bool first_pass;
    bool installs;
    bool hidden_restart;
  };
  const Case cases[] = {
      // The first check installs whatever the user does.
      {Window::VisibleFocused, true, true, false},
      {Window::Hidden, true, true, true},
      {Window::Missing, true, true, false},
      // Later checks wait while the user works in the main window, and only then.
      {Window::VisibleFocused, false, false, false},
      {Window::VisibleUnfocused, false, true, false},
      {Window::Hidden, false, true, true},
      {Window::Missing, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window " << static_cast<int>(c.window) << (c.first_pass ? ", first" : ", later")
                                      << " pass");
    UpdatesFixture fixture;
    auto arrange = [&fixture, window = c.window] {
      if (window != Window::Missing)
        fixture.main_window(window != Window::Hidden, window == Window::VisibleFocused);
      // The loop's check, and the install's own check.
      fixture.script->offer("9.9.9");
      fixture.script->offer("9.9.9");
    };
    auto run = std::make_shared<LoopRun>();
    if (c.first_pass) {
      run->arrange = {arrange};
    } else {
      run->arrange = {{}, arrange};  // the first pass finds nothing
      run->passes = 2;
    }
    const auto waits = run_loop(fixture, run);

    std::vector<std::chrono::seconds> expected = {15s};
    std::vector<std::string> calls;
    if (!c.first_pass) {
      expected.push_back(21600s);
      calls = {"build", "check"};
    }
    expected.push_back(1800s);  // after an install that came back, or a postponed one
    if (c.installs) {
      calls.insert(calls.end(), kInstall.begin(), kInstall.end());
    } else {
      calls.insert(calls.end(), {"build", "check"});
    }
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(fixture.script->taken_calls(), calls);
    EXPECT_EQ(fixture.script->marker_at_restart,
              c.installs ? std::vector<bool>{c.hidden_restart} : std::vector<bool>{});
  }
}

TEST(UpdateLoop, APostponedInstallIsCheckedAgainAfterHalfAnHour) {
  UpdatesFixture fixture;
  auto run = std::make_shared<LoopRun>();
  run->arrange = {
      [&] { fixture.main_window(true, true); },  // nothing at the first check
      [&] { fixture.script->offer("9.9.9"); },  // postponed: the user works
      [&] {
        fixture.main_window(true, false);  // the user looked away
        fixture.script->offer("9.9.9");
        fixture.script->offer("9.9.9");
      },
  };
  run->passes = 3;
  EXPECT_EQ(run_loop(fixture, run), (std::vector<std::chrono::seconds>{15s, 21600s, 1800s, 1800s}));
  std::vector<std::string> calls = {"build", "check", "build", "check"};
  calls.insert(calls.end(), kInstall.begin(), kInstall.end());
  EXPECT_EQ(fixture.script->taken_calls(), calls);
}

TEST(UpdateLoop, FailuresAreLoggedAndRetriedAfterHalfAnHour) {
  UpdatesFixture fixture;
  testing::LogCapture log;
  auto run = std::make_shared<LoopRun>();
  run->arrange = {
      [&] { fixture.script->checks.push_back(std::unexpected(std::string("offline"))); },
      [&] {
        fixture.script->offer("9.9.9");
        fixture.script->offer("9.9.9");
        fixture.script->verify_error = "the update package does not match its signature";
      },
      {},  // nothing found
  };
  run->passes = 3;
  EXPECT_EQ(run_loop(fixture, run), (std::vector<std::chrono::seconds>{15s, 1800s, 1800s, 21600s}));
  EXPECT_EQ(log.count(kLogUpdates, "WARN", "update check failed: offline"), 1u);
  EXPECT_EQ(log.count(kLogUpdates, "WARN", "update failed: the update package does not match its signature"), 1u);
}

TEST(SleepAsync, CompletesAfterItsWaitWithTheSleeperJoined) {
  std::promise<void> woke;
  auto woken = woke.get_future();
  auto task = [](std::promise<void> done) -> boost::asio::awaitable<void> {
    co_await sleep_async(0s);
    done.set_value();
  };
  spawn_async_task(task(std::move(woke)));
  EXPECT_EQ(woken.wait_for(10s), std::future_status::ready);
}

TEST(SleepAsync, TheWaiterWakesWhenTheSleeperSendsOrIsStopped) {
  for (bool stop : {false, true}) {
    std::promise<void> sender;
    auto receiver = sender.get_future();
    std::stop_source source;
    if (stop) source.request_stop();
    sleep_and_signal(source.get_token(), stop ? std::chrono::hours(6) : 1ms, std::move(sender));
    wait_for_signal(std::move(receiver));  // returns: the message came, or the sending end is gone
  }
}

}  // namespace
}  // namespace zarnu::updates
