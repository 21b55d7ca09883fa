/*
 * Opens, moves or closes the second-screen window. `open_display_window` needs the main window to
 * exist. It then reads the monitor list and the primary key, picks a monitor with
 * `choose_monitor`, and converts that monitor to a logical area. An existing display window is
 * moved onto that area; otherwise one is built from `display_window_params` and put in full
 * screen. The `AppHandle` overload supplies the build's panel address, and
 * `open_display_on_setting` supplies the stored monitor setting and logs any failure.
 */
#include "display/display_window.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "base/url/url.hpp"
#include "build_config.hpp"
#include "display/monitor_key.hpp"
#include "display/monitor_list.hpp"
#include "platform/window_labels.hpp"
#include "settings/settings_store.hpp"

namespace zarnu::display {

std::string display_page_url(std::string_view panel_url) {
  auto end = panel_url.find_last_not_of('/');
  panel_url = end == std::string_view::npos ? std::string_view() : panel_url.substr(0, end + 1);
  return std::string(panel_url) + "/display";
}

const Monitor* choose_monitor(const std::vector<Monitor>& monitors, const std::optional<std::string>& primary,
                              const std::optional<std::string>& preferred) {
  // Returns a pointer into `monitors`, which stays valid only while that vector is alive and
  // unchanged.
  auto first = [&](auto fits) -> const Monitor* {
    auto found = std::ranges::find_if(monitors, fits);
    return found == monitors.end() ? nullptr : &*found;
  };
  if (preferred) {
    if (const Monitor* chosen = first([&](const Monitor& m) { return monitor_key(m) == *preferred; })) return chosen;
  }
  // With no primary key every monitor fits, so the first is taken; with monitors A (primary) and B
  // this picks B, and with only A it falls through to A.
  if (const Monitor* chosen = first([&](const Monitor& m) { return !primary || monitor_key(m) != *primary; }))
    return chosen;
  return monitors.empty() ? nullptr : &monitors.front();
}

// Example: a monitor at 3840,0 of 2560x1440 with scale 2 gives position 1920,0 and size 1280x720.
LogicalArea logical_area(const Monitor& monitor) {
  const double scale = monitor.scale_factor;
  return LogicalArea{
      LogicalPosition{monitor.position.x / scale, monitor.position.y / scale},
      LogicalSize{monitor.size.width / scale, monitor.size.height / scale},
  };
}

Result<WindowParams> display_window_params(std::string_view panel_url, std::string user_agent,
                                           const LogicalArea& area) {
  auto url = url_parse(display_page_url(panel_url));
  // A panel address that does not parse fails here, before any window is touched.
  if (!url) return std::unexpected(std::string(kBadUrlText));
  WindowParams params;
  params.label = std::string(kDisplayWindowLabel);
  params.url = url->href();
  params.title = std::string(kDisplayWindowTitle);
  params.user_agent = std::move(user_agent);
  params.logical_position = area.position;
  params.logical_inner_size = area.size;
  params.decorations = false;
  params.focused = false;
  params.visible = true;
  return params;
}

Status open_display_window(Platform& platform, std::string_view panel_url, const std::string& user_agent,
                           const std::optional<std::string>& preferred) {
  // The monitors are asked through the main window.
  if (!platform.has_window(kMainWindowLabel)) return std::unexpected(std::string(kNoMainWindowText));
  auto monitors = platform.available_monitors();
  if (!monitors) return std::unexpected(monitors.error());
  // `primary_key` yields nothing when the primary query fails, so such a failure still lets the
  // window open.
  auto primary = primary_key(platform);
  const Monitor* chosen = choose_monitor(*monitors, primary, preferred);
  if (!chosen) return std::unexpected(std::string(kNoMonitorText));
  LogicalArea area = logical_area(*chosen);

  // The steps run in this order: leave full screen, move, resize, re-enter full screen, show;
  // every result is discarded, so this branch always reports success.
  if (platform.has_window(kDisplayWindowLabel)) {
    // Moved, never rebuilt, so the page keeps running; no step stops the next.
    (void)platform.set_window_fullscreen(kDisplayWindowLabel, false);
    (void)platform.set_window_position(kDisplayWindowLabel, area.position);
    (void)platform.set_window_size(kDisplayWindowLabel, area.size);
    (void)platform.set_window_fullscreen(kDisplayWindowLabel, true);
    (void)platform.show_window(kDisplayWindowLabel);
    return {};
  }

  auto params = display_window_params(panel_url, user_agent, area);
  if (!params) return std::unexpected(params.error());
  // A creation failure is returned as the platform gave it; the later full-screen request's result
  // is ignored.
  if (auto built = platform.create_window(*params); !built) return built;
  (void)platform.set_window_fullscreen(kDisplayWindowLabel, true);
  return {};
}

Status open_display_window(const AppHandle& app, const std::string& user_agent,
                           const std::optional<std::string>& preferred) {
  return open_display_window(app->platform(), build::panel_url, user_agent, preferred);
}

void open_display_on_setting(const AppHandle& app, const std::string& user_agent) {
  // An unset setting passes nothing as the preference, so the choice falls back to a non-primary
  // monitor.
  std::optional<std::string> monitor = settings_snapshot(app).display.monitor;
  if (auto opened = open_display_window(app, user_agent, monitor); !opened)
    log_message(LogLevel::Warn, kLogLib, "second screen: " + opened.error());
}

void close_display(const AppHandle& app) {
  Platform& platform = app->platform();
  // The `has_window` check makes a call with no open window do nothing; the destroy result is
  // ignored.
  if (platform.has_window(kDisplayWindowLabel)) (void)platform.destroy_window(kDisplayWindowLabel);
}

}  // namespace zarnu::display
