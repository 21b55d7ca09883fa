#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/app.hpp"
#include "platform/platform.hpp"

namespace zarnu::display {

inline constexpr std::string_view kDisplayWindowTitle = "زارنو · صفحهٔ دوم";
inline constexpr std::string_view kNoMonitorText = "هیچ صفحهای پیدا نشد";
inline constexpr std::string_view kBadUrlText = "bad url";

// The panel's display page: the base address less every trailing "/", then "/display".
std::string display_page_url(std::string_view panel_url);

// The monitor for the display, by the first rule that finds one, each taking
// the first fitting monitor in list order: the preferred key; a key other than
// the primary's (any monitor when there is no primary key); the first monitor.
// Nothing only for an empty list.
const Monitor* choose_monitor(const std::vector<Monitor>& monitors, const std::optional<std::string>& primary,
                              const std::optional<std::string>& preferred);

// The monitor's area in logical pixels: each physical value divided by its
// scale factor, fractions kept.
struct LogicalArea {
  LogicalPosition position;
  LogicalSize size;
};
LogicalArea logical_area(const Monitor& monitor);

// The window "display" on the display page over `area`: no frame, takes no
// focus, no page global, visible when built. Fails with "bad url" when the
// page's address does not parse.
Result<WindowParams> display_window_params(std::string_view panel_url, std::string user_agent,
                                           const LogicalArea& area);

// Opens the display window full screen on the chosen monitor, or moves the
// open one there without reloading its page. Window operations go through the
// platform, so any thread may call it.
Status open_display_window(Platform& platform, std::string_view panel_url, const std::string& user_agent,
                           const std::optional<std::string>& preferred);
// The same on the built-in panel address.
Status open_display_window(const AppHandle& app, const std::string& user_agent,
                           const std::optional<std::string>& preferred);

// Opens it on the `monitor` setting; a failure is logged as "second screen: {}".
void open_display_on_setting(const AppHandle& app, const std::string& user_agent);

// Removes the display window at once, without a close request; nothing when none is open.
void close_display(const AppHandle& app);

}  // namespace zarnu::display
