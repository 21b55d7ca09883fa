#include "app/setup/setup_app.hpp"

#include "build_config.hpp"
#include "callerid/caller_id_workers.hpp"
#include "app/deeplink/startup_link.hpp"
#include "display/display_at_start.hpp"
#include "identity/user_agent.hpp"
#include "app/setup/main_window.hpp"
#include "app/setup/start_hidden.hpp"
#include "app/tray/tray_menu.hpp"
#include "notify/main_window_events.hpp"
#include "settings/settings_store.hpp"
#include "updates/start_hidden_marker.hpp"
#include "updates/update_loop.hpp"

namespace zarnu {

Status setup_app(const AppHandle& app) {
  // Registered before any window exists, so every command finds it.
  app->state().manage(load_settings());

  bool hidden = decide_hidden_start(updates::start_hidden_marker_path(), app->args());

  auto params = main_window_params(build::panel_url, user_agent(app), hidden);
  if (auto created = app->platform().create_window(params); !created) return created;
  // The platform belongs to the application; a weak handle keeps them from owning each other.
  app->platform().set_window_event_hook(kMainWindowLabel,
                                        [weak = std::weak_ptr<App>(app)](std::string_view, WindowEvent event) {
                                          if (auto app = weak.lock()) on_main_window_event(app, event);
                                        });

  if (auto tray = create_tray(app); !tray) return tray;

  Settings settings = settings_snapshot(app);
  start_caller_id(app, settings.caller_id);

  // Listens for new links, renews the URL scheme, starts the start-up link's thread.
  if (auto links = start_deep_links(app); !links) return links;

  // Starts even on a hidden start.
  if (settings.display.open_on_start) {
    if (auto started = display::start_display_at_start(app, user_agent(app)); !started) return started;
  }

  updates::start_background_update_loop(app);
  return {};
}

}  // namespace zarnu
