/*
 * Routes the main window's events: a close request hides the window instead of closing it, and a
 * focus turns a pending notification click into an event for the page.
 */
#include "notify/main_window_events.hpp"

#include "notify/pending_click.hpp"
#include "platform/window_labels.hpp"

namespace zarnu {

namespace {

// The first focus after a notification with a URL is taken as its click.
void main_window_focused(const AppHandle& app) {
  auto pending = pending_click_state(*app);
  if (!pending) return;
  auto url = take_click(*pending, app->monotonic_now());
  if (!url || !app->platform().has_window(kMainWindowLabel)) return;
  (void)app->platform().emit_event(kNotificationClickEvent, Json{{"url", std::move(*url)}});
}

}  // namespace

void on_main_window_event(const AppHandle& app, WindowEvent event) {
  switch (event) {
    case WindowEvent::CloseRequested:
      // The close is prevented before the window is hidden, so a close request leaves the main
      // window hidden rather than destroyed.
      app->platform().prevent_close(kMainWindowLabel);
      (void)app->platform().hide_window(kMainWindowLabel);
      break;
    case WindowEvent::Focused:
      main_window_focused(app);
      break;
    case WindowEvent::Unfocused:
    case WindowEvent::Destroyed:
      break;
  }
}

}  // namespace zarnu
