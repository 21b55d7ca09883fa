#pragma once
// The update loop's wait, which uses no timer of the run time: a sleeper
// thread signals a channel when the time is up, and a blocking job that waits
// on the channel wakes the awaiting task.
#include <chrono>
#include <future>
#include <stop_token>

#include "platform/tasks.hpp"

namespace zarnu::updates {

// Completes after `duration`.
boost::asio::awaitable<void> sleep_async(std::chrono::seconds duration);

// The sleeper's body: waits out `duration` and sends one message, unless its
// owner stops it first; either way the sending end is released.
void sleep_and_signal(const std::stop_token& stop, std::chrono::nanoseconds duration, std::promise<void> sender);

// The blocking job's body: waits until the message arrives or the sending end
// is gone.
void wait_for_signal(std::future<void> receiver);

}  // namespace zarnu::updates
