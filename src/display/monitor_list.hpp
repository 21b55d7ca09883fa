#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "platform/app.hpp"
#include "platform/platform.hpp"

namespace zarnu::display {

inline constexpr std::string_view kNoMainWindowText = "no main window";
// "صفحه {}": a monitor without a name is called by this and its 1-based place in the list.
inline constexpr std::string_view kUnnamedMonitorPrefix = "صفحه ";

// One element of the `list_monitors` reply.
struct MonitorEntry {
  std::string id;
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool primary = false;
  friend bool operator==(const MonitorEntry&, const MonitorEntry&) = default;
};

// The JSON object, keys in the order above; a list of entries converts to an array.
void to_json(Json& json, const MonitorEntry& entry);

// The key of the monitor the platform calls primary; nothing when the query
// fails or knows no primary monitor (neither is an error).
std::optional<std::string> primary_key(Platform& platform);

// The entries in the platform's order; every monitor with the primary key is
// marked primary.
std::vector<MonitorEntry> monitor_entries(const std::vector<Monitor>& monitors,
                                          const std::optional<std::string>& primary);

// The `list_monitors` command: asked afresh, through the main window.
Result<std::vector<MonitorEntry>> list_monitors(const AppHandle& app);

}  // namespace zarnu::display
