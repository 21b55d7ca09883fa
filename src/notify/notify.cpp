#include "notify/notify.hpp"

#include "base/log.hpp"
#include "notify/pending_click.hpp"
#include "platform/window_labels.hpp"
#include "settings/settings_store.hpp"

namespace zarnu {

namespace {

// A failed query counts as a window that is not in front. Visibility is asked
// only of a focused window.
bool main_window_in_front(Platform& platform) {
  if (!platform.has_window(kMainWindowLabel)) return false;
  auto focused = platform.window_is_focused(kMainWindowLabel);
  if (!focused || !*focused) return false;
  auto visible = platform.window_is_visible(kMainWindowLabel);
  return visible && *visible;
}

}  // namespace

Status notify(const AppHandle& app, const NotifyInput& input, const std::function<void()>& start_chime) {
  log_message(LogLevel::Info, kLogLib, std::string("notification (chime: ") + (input.chime ? "true" : "false") + ")");
  const bool sound = settings_snapshot(app).sound;

  if (auto shown = app->platform().show_notification(input.title, input.body); !shown) return shown;

  if (input.url && !input.url->empty() && !main_window_in_front(app->platform())) {
    if (auto pending = pending_click_state(*app)) remember_click(*pending, *input.url, app->monotonic_now());
  }
  if (sound && input.chime) start_chime();
  return {};
}

}  // namespace zarnu
