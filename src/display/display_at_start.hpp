#pragma once
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "base/result.hpp"
#include "platform/app.hpp"
#include "platform/workers.hpp"

namespace zarnu::display {

inline constexpr std::chrono::seconds kDisplayAtStartDelay{3};

// Waits `duration` unless `stop` is requested first; true when the whole time
// passed. wait_unless_stopped in the program; tests put their own in.
using StoppableWait = std::function<bool(const std::stop_token& stop, std::chrono::nanoseconds duration)>;

// The start-up thread's owner, a record of the app's state registry: the
// thread is stopped and joined when the application goes. The thread holds the
// application only weakly, and only while it opens the window.
struct DisplayAtStart {
  Worker worker;
};

// Body of the start-up thread: after the wait, opens the display window on the
// `monitor` setting as it is then; a failure is logged, never retried.
void open_display_at_start(const std::weak_ptr<App>& app, const std::string& user_agent,
                           const std::stop_token& stop, const StoppableWait& wait);

// Starts that thread and registers its owner. Fails with "failed to spawn
// thread" when no thread can be started.
Status start_display_at_start(const AppHandle& app, std::string user_agent, StoppableWait wait = {});

}  // namespace zarnu::display
