#pragma once
// The background update loop: checks 15 s after start and then every 6 hours,
// installs what it finds, and postpones an install while the user works in
// the main window, except for an update found at the very first check.
#include <chrono>
#include <functional>

#include "platform/tasks.hpp"

#include "platform/app.hpp"

namespace zarnu::updates {

inline constexpr std::chrono::seconds kFirstCheckDelay{15};
inline constexpr std::chrono::seconds kCheckInterval{21600};
inline constexpr std::chrono::seconds kRetryDelay{1800};

// How the loop waits; sleep_async, or what a test puts in its place.
using UpdateSleep = std::function<boost::asio::awaitable<void>(std::chrono::seconds)>;

// Never returns while the process runs. `first_wait` is kFirstCheckDelay
// except in a build that shortens it.
boost::asio::awaitable<void> background_update_loop(AppHandle app, UpdateSleep sleep,
                                             std::chrono::seconds first_wait = kFirstCheckDelay);

// Starts the loop as a task of the run time with sleep_async and the build's
// first wait; nothing waits for it.
void start_background_update_loop(const AppHandle& app);

}  // namespace zarnu::updates
