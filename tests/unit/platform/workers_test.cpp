#include "platform/workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "support/count_down_gate.hpp"

namespace zarnu {
namespace {

TEST(Workers, WaitEndsEarlyOnlyWhenStopped) {
  std::stop_source source;
  EXPECT_TRUE(wait_unless_stopped(source.get_token(), std::chrono::milliseconds(1)));
  source.request_stop();
  EXPECT_FALSE(wait_unless_stopped(source.get_token(), std::chrono::hours(1)));
}

TEST(Workers, ReplacingRetiresTheCurrentWorkerAndOwnerJoinsAll) {
  std::atomic<int> ended{0};
  testing::CountDownGate started(2);
  auto body = [&](std::stop_token stop) {
    started.count_down();
    while (wait_unless_stopped(stop, std::chrono::hours(1))) {
    }
    ++ended;
  };
  {
    WorkerSlot slot;
    slot.replace(Worker(body));
    slot.replace(Worker(body));  // the first one is asked to stop
    started.wait();
  }  // the slot's end stops and joins the current one too
  EXPECT_EQ(ended.load(), 2);
}

TEST(Workers, ARetiredWorkerFinishesItsOwnWait) {
  testing::CountDownGate release(1);
  std::atomic<bool> saw_stop{false};
  WorkerSlot slot;
  slot.replace(Worker([&](std::stop_token stop) {
    release.wait();  // a wait that stopping does not cut short
    saw_stop = stop.stop_requested();
  }));
  slot.retire();
  EXPECT_EQ(slot.running(), 1u);
  release.count_down();
  while (slot.running() != 0) std::this_thread::yield();
  EXPECT_TRUE(saw_stop.load());
}

TEST(Workers, AnOwnerDroppedOnTheWorkersOwnThreadLetsTheWorkerFinish) {
  // The worker holds the last handle to its owner: the owner goes on the
  // worker's thread, which cannot join itself.
  auto slot = std::make_shared<WorkerSlot>();
  auto last_handle = std::make_shared<std::shared_ptr<WorkerSlot>>(slot);
  testing::CountDownGate handed_over(1);
  auto finished = std::make_shared<std::promise<void>>();  // shared: the worker outlives this test's frame
  auto ended = finished->get_future();
  slot->replace(Worker([last_handle, &handed_over, finished](std::stop_token) {
    handed_over.wait();
    last_handle->reset();
    finished->set_value();
  }));
  slot.reset();
  handed_over.count_down();
  ended.wait();
}

}  // namespace
}  // namespace zarnu
