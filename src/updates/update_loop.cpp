/*
 * Runs the periodic update check as one coroutine that alternates a wait through the given sleep
 * with a check run as a blocking job. Each pass picks the next wait: kCheckInterval, 21600 s,
 * after a check that found nothing, and kRetryDelay, 1800 s, after a failed check, a postponed
 * install or any install attempt that returned. The two window queries decide whether to postpone
 * and whether the restarted program should start hidden.
 */
#include "updates/update_loop.hpp"

#include <utility>

#include "base/log.hpp"
#include "build_config.hpp"
#include "platform/tasks.hpp"
#include "platform/window_labels.hpp"
#include "updates/sleep_async.hpp"
#include "updates/update_check.hpp"

namespace zarnu::updates {

namespace {

// The user is working in the main window: it is open, visible and focused.
// A query that fails counts as not visible and not focused.
bool main_window_in_use(Platform& platform) {
  if (!platform.has_window(kMainWindowLabel)) return false;
  auto visible = platform.window_is_visible(kMainWindowLabel);
  if (!visible || !*visible) return false;
  auto focused = platform.window_is_focused(kMainWindowLabel);
  return focused && *focused;
}

// The main window is open but hidden (closed to the notification area).
bool main_window_hidden(Platform& platform) {
  if (!platform.has_window(kMainWindowLabel)) return false;
  auto visible = platform.window_is_visible(kMainWindowLabel);
  // A failed visibility query also counts as not hidden, so an unknown window state leads to a
  // visible restart.
  return visible && !*visible;
}

}  // namespace

boost::asio::awaitable<void> background_update_loop(AppHandle app, UpdateSleep sleep, std::chrono::seconds first_wait) {
  {
    // The first check comes only after `first_wait`; no check runs before this wait ends.
    auto wait = sleep(first_wait);
    co_await std::move(wait);
  }
  // Cleared after every pass whatever its outcome, so only the pass right after the first wait may
  // install while the window is in use.
  bool first_pass = true;
  while (true) {
    std::chrono::seconds next_wait = kCheckInterval;
    auto check_job = fetch_update_info(app);
    const Result<UpdateCheckReply> check = co_await std::move(check_job);
    if (!check) {
      log_message(LogLevel::Warn, kLogUpdates, "update check failed: " + check.error());
      next_wait = kRetryDelay;
    } else if (check->available) {
      // A postponed install is looked at again after 1800 s instead of the full 21600 s interval.
      if (!first_pass && main_window_in_use(app->platform())) {
        next_wait = kRetryDelay;
      } else {
        const bool start_hidden = main_window_hidden(app->platform());
        auto install_job = download_and_restart(app, start_hidden);
        const Result<bool> installed = co_await std::move(install_job);
        if (!installed) log_message(LogLevel::Warn, kLogUpdates, "update failed: " + installed.error());
        // A successful install restarts the program and does not come back; reaching here means a
        // failure, no release at the second check, or a restart that returned, and each retries
        // after kRetryDelay.
        next_wait = kRetryDelay;
      }
    }
    first_pass = false;
    auto wait = sleep(next_wait);
    co_await std::move(wait);
  }
}

void start_background_update_loop(const AppHandle& app) {
  // The build's first wait is an int of seconds; the end-to-end build reads it from the
  // environment, 15 when unset.
  spawn_async_task(background_update_loop(app, &sleep_async, std::chrono::seconds(build::update_first_check_seconds)));
}

}  // namespace zarnu::updates
