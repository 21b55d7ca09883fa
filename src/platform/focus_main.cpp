#include "platform/focus_main.hpp"

#include "platform/window_labels.hpp"

namespace zarnu {

void focus_main_window(const AppHandle& app) {
  Platform& platform = app->platform();
  if (!platform.has_window(kMainWindowLabel)) return;
  // A step that fails (the window went away meanwhile) must not stop the rest.
  (void)platform.show_window(kMainWindowLabel);
  (void)platform.unminimize_window(kMainWindowLabel);
  (void)platform.focus_window(kMainWindowLabel);
}

void show_main(const AppHandle& app) { focus_main_window(app); }

}  // namespace zarnu
