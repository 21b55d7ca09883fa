#include "notify/main_window_events.hpp"

namespace zarnu {

void on_main_window_event(const AppHandle& app, WindowEvent event) {
  switch (event) {
    case WindowEvent::CloseRequested:
      app->platform().prevent_close("main");
      (void)app->platform().hide_window("main");
      break;
    case WindowEvent::Focused:
    case WindowEvent::Unfocused:
    case WindowEvent::Destroyed:
      break;
  }
}

}  // namespace zarnu
