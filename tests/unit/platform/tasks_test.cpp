/*
 * Tests the task helpers. spawn_async_task starts a coroutine on a worker and returns at once.
 * run_blocking_job runs a function off the awaiting coroutine and hands back its value, its void
 * completion or its exception at the co_await. CountDownGate holds jobs at fixed points so that
 * each result follows from the order of events instead of from timing.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "platform/tasks.hpp"
#include "support/count_down_gate.hpp"

namespace zarnu {
namespace {

TEST(Tasks, SpawnReturnsAtOnceAndTheTaskRunsOnAWorker) {
  std::promise<std::thread::id> ran_on;
  auto done = ran_on.get_future();
  testing::CountDownGate release(1);
  // The task blocks at the gate before it records its thread, so it cannot finish until the test
  // releases it; if spawn ran the task inline, spawn_async_task would never return.
  auto task = [](std::promise<std::thread::id>& out, testing::CountDownGate& gate) -> boost::asio::awaitable<void> {
    gate.wait();
    out.set_value(std::this_thread::get_id());
    co_return;
  };
  spawn_async_task(task(ran_on, release));
  // Returned before the task could finish: it is still held at the gate.
  EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.count_down();
  // done.get waits for the task, and the recorded id must be a thread other than the test's own.
  EXPECT_NE(done.get(), std::this_thread::get_id());
}

TEST(Tasks, BlockingJobsReturnTheirResultWithoutHoldingTheWorkers) {
  // Two blocking jobs that each wait for the other can only both finish when
  // they run on separate pool threads while their tasks are suspended.
  testing::CountDownGate both_started(2);
  std::promise<std::string> first;
  std::promise<int> second;
  auto first_done = first.get_future();
  auto second_done = second.get_future();
  // Each job's gate.arrive_and_wait blocks until both jobs have arrived, so the test hangs if
  // either job waits behind the other.
  spawn_async_task([](testing::CountDownGate& gate, std::promise<std::string>& out) -> boost::asio::awaitable<void> {
    std::string text = co_await run_blocking_job([&gate] {
      gate.arrive_and_wait();
      return std::string("printed");
    });
    out.set_value(text);
  }(both_started, first));
  spawn_async_task([](testing::CountDownGate& gate, std::promise<int>& out) -> boost::asio::awaitable<void> {
    int value = co_await run_blocking_job([&gate] {
      gate.arrive_and_wait();
      return 42;
    });
    out.set_value(value);
  }(both_started, second));
  EXPECT_EQ(first_done.get(), "printed");
  EXPECT_EQ(second_done.get(), 42);
}

TEST(Tasks, VoidJobsAndJobExceptionsReachTheAwaitingTask) {
  std::promise<std::string> outcome;
  auto done = outcome.get_future();
  spawn_async_task([](std::promise<std::string>& out) -> boost::asio::awaitable<void> {
    int touched = 0;
    co_await run_blocking_job([&touched] { touched = 1; });
    try {
      // The throw from the job is rethrown at this co_await inside the task, after the void job
      // has already set touched to 1, which gives the "1 job failed" outcome.
      co_await run_blocking_job([]() -> int { throw std::runtime_error("job failed"); });
      out.set_value("no exception");
    } catch (const std::runtime_error& e) {
      out.set_value(std::to_string(touched) + " " + e.what());
    }
  }(outcome));
  EXPECT_EQ(done.get(), "1 job failed");
}

}  // namespace
}  // namespace zarnu
