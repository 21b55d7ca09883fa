#include "updates/sleep_async.hpp"

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/tasks.hpp"
#include "platform/workers.hpp"

namespace zarnu::updates {

void sleep_and_signal(const std::stop_token& stop, std::chrono::nanoseconds duration, std::promise<void> sender) {
  if (wait_unless_stopped(stop, duration)) sender.set_value();
}

void wait_for_signal(std::future<void> receiver) { receiver.wait(); }

boost::asio::awaitable<void> sleep_async(std::chrono::seconds duration) {
  std::promise<void> sender;
  std::future<void> receiver = sender.get_future();
  // The sleeper belongs to this wait and is joined when the wait is over, by
  // which time it has signalled.
  Worker sleeper;
  bool sleeper_started = true;
  try {
    auto shared = std::make_shared<std::promise<void>>(std::move(sender));
    sleeper = Worker([duration, shared](std::stop_token stop) {
      sleep_and_signal(stop, duration, std::move(*shared));
    });
  } catch (const std::system_error&) {
    sleeper_started = false;
  }
  if (!sleeper_started) {
    // No thread for the sleeper: the blocking job waits out the time itself.
    auto wait = [duration] { std::this_thread::sleep_for(duration); };
    co_await run_blocking_job(std::move(wait));
    co_return;
  }
  auto wait = [receiver = std::move(receiver)]() mutable { wait_for_signal(std::move(receiver)); };
  co_await run_blocking_job(std::move(wait));
}

}  // namespace zarnu::updates
