/*
 * Starts a worker thread that waits the start-up delay and then opens the display window from the
 * monitor setting, with its owner registered in the app state.
 */
#include "display/display_at_start.hpp"

#include <system_error>

#include "display/display_window.hpp"

namespace zarnu::display {

void open_display_at_start(const std::weak_ptr<App>& app, const std::string& user_agent,
                           const std::stop_token& stop, const StoppableWait& wait) {
  // A stop during the wait returns false, so no window opens.
  if (!wait(stop, kDisplayAtStartDelay)) return;
  if (auto strong = app.lock()) open_display_on_setting(strong, user_agent);
}

Status start_display_at_start(const AppHandle& app, std::string user_agent, StoppableWait wait) {
  if (!wait) wait = wait_unless_stopped;
  auto owner = std::make_shared<DisplayAtStart>();
  try {
    owner->worker = Worker([app = std::weak_ptr<App>(app), user_agent = std::move(user_agent),
                            wait = std::move(wait)](std::stop_token stop) {
      open_display_at_start(app, user_agent, stop, wait);
    });
  } catch (const std::system_error&) {
    // A failed spawn leaves nothing registered.
    return std::unexpected(std::string("failed to spawn thread"));
  }
  app->state().manage(std::move(owner));
  return {};
}

}  // namespace zarnu::display
