/*
 * Produces the panel's monitor list. `primary_key` gives the primary monitor's key, and
 * `monitor_entries` turns each monitor into an entry with its key as id, a display name and a
 * primary flag. `to_json` shapes the reply. `list_monitors` requires the main window and asks for
 * the primary before the monitor list.
 */
#include "display/monitor_list.hpp"

#include "display/monitor_key.hpp"
#include "platform/window_labels.hpp"

namespace zarnu::display {

void to_json(Json& json, const MonitorEntry& entry) {
  json = Json{{"id", entry.id}, {"name", entry.name}, {"width", entry.width}, {"height", entry.height},
              {"primary", entry.primary}};
}

std::optional<std::string> primary_key(Platform& platform) {
  auto primary = platform.primary_monitor();
  // The outer check catches a failed query, and the inner one a platform that knows no primary
  // monitor.
  if (!primary || !*primary) return std::nullopt;
  return monitor_key(**primary);
}

std::vector<MonitorEntry> monitor_entries(const std::vector<Monitor>& monitors,
                                          const std::optional<std::string>& primary) {
  std::vector<MonitorEntry> entries;
  entries.reserve(monitors.size());
  std::size_t place = 0;
  for (const Monitor& monitor : monitors) {
    // Counting every monitor means an unnamed third monitor is called the prefix followed by 3,
    // even when the first two are named.
    ++place;  // named monitors count too
    MonitorEntry entry;
    entry.id = monitor_key(monitor);
    entry.name = monitor.name ? *monitor.name : std::string(kUnnamedMonitorPrefix) + std::to_string(place);
    entry.width = monitor.size.width;
    entry.height = monitor.size.height;
    // Matching is by key, so any monitor sharing the primary's name and position is flagged too.
    entry.primary = primary && *primary == entry.id;
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<std::vector<MonitorEntry>> list_monitors(const AppHandle& app) {
  Platform& platform = app->platform();
  if (!platform.has_window(kMainWindowLabel)) return std::unexpected(std::string(kNoMainWindowText));
  auto primary = primary_key(platform);
  auto monitors = platform.available_monitors();
  if (!monitors) return std::unexpected(monitors.error());
  return monitor_entries(*monitors, primary);
}

}  // namespace zarnu::display
