/*
 * Serves window and web-view operations from platform queries. Monitor queries and the window list
 * need no target window. The other operations resolve a label from the optional "label" argument
 * or the calling window. The platform is then asked for visibility, focus, a maximise toggle, or a
 * facts snapshot from which one field is answered. `current_monitor` and `monitor_from_point` both
 * go through `monitor_at`, which works in physical pixels.
 */
#include <array>

#include "platform/commands/command_args.hpp"
#include "framework_ops/module_operations.hpp"
#include "framework_ops/operation_args.hpp"

namespace zarnu::framework_ops {
namespace {

// The windows that the system creates; the platform finds windows by label.
constexpr std::array<std::string_view, 2> kWindowLabels = {"main", "display"};

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(const Monitor& monitor) {
  // A monitor without a name gives JSON null for "name" rather than an empty string.
  return Json{{"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
              {"position", position_json(monitor.position)},
              {"size", size_json(monitor.size)},
              {"scaleFactor", monitor.scale_factor}};
}

// The test is half-open: with a monitor at 0,0 of width 1920, x=1920 lies outside it and belongs
// to a neighbour starting at 1920.
bool contains(const Monitor& monitor, double x, double y) {
  double left = monitor.position.x;
  double top = monitor.position.y;
  return x >= left && y >= top && x < left + monitor.size.width && y < top + monitor.size.height;
}

// The first monitor in platform order that contains the point wins; a point on no monitor answers
// null.
Result<Json> monitor_at(Platform& platform, double x, double y) {
  auto monitors = platform.available_monitors();
  if (!monitors) return std::unexpected(monitors.error());
  for (const Monitor& monitor : *monitors) {
    if (contains(monitor, x, y)) return monitor_json(monitor);
  }
  return Json(nullptr);
}

Result<std::string> target_label(const CommandCall& call) {
  auto named = command_optional_text_argument(call, "label");
  if (!named) return std::unexpected(named.error());
  // Without "label" the calling window is the target; the label is not checked against known
  // windows here.
  return named->value_or(call.window_label);
}

template <class T>
Result<Json> to_answer(Result<T> value) {
  if (!value) return std::unexpected(value.error());
  return Json(*value);
}

// Only "main" and "display" can appear, in that order, each only while it exists.
Json existing_windows(Platform& platform) {
  Json labels = Json::array();
  for (std::string_view label : kWindowLabels) {
    if (platform.has_window(label)) labels.push_back(label);
  }
  return labels;
}

}  // namespace

Result<Json> serve_window_operation(const CommandCall& call, std::string_view name) {
  Platform& platform = call.app->platform();

  if (name == "get_all_windows") return existing_windows(platform);
  if (name == "available_monitors") {
    auto monitors = platform.available_monitors();
    if (!monitors) return std::unexpected(monitors.error());
    Json list = Json::array();
    for (const Monitor& monitor : *monitors) list.push_back(monitor_json(monitor));
    return list;
  }
  if (name == "primary_monitor") {
    auto primary = platform.primary_monitor();
    // A failed primary query is an error here, unlike `primary_key`, which treats it as no
    // primary.
    if (!primary) return std::unexpected(primary.error());
    return *primary ? monitor_json(**primary) : Json(nullptr);
  }
  if (name == "monitor_from_point") {
    auto x = command_argument(call, "x", &decode_number);
    if (!x) return std::unexpected(x.error());
    auto y = command_argument(call, "y", &decode_number);
    if (!y) return std::unexpected(y.error());
    return monitor_at(platform, *x, *y);
  }

  auto label = target_label(call);
  if (!label) return std::unexpected(label.error());
  if (name == "is_visible") return to_answer(platform.window_is_visible(*label));
  if (name == "is_focused") return to_answer(platform.window_is_focused(*label));
  if (name == "titlebar_toggle_maximize") {
    auto toggled = platform.toggle_window_maximized(*label);
    if (!toggled) return std::unexpected(toggled.error());
    // The toggle answers null on success.
    return Json(nullptr);
  }

  static constexpr std::array<std::string_view, 12> kFactQueries = {
      "title",         "scale_factor", "inner_position", "outer_position",
      "inner_size",    "outer_size",   "is_maximized",   "is_minimized",
      "is_fullscreen", "is_decorated", "is_resizable",   "current_monitor"};
  bool from_facts = false;
  // Names outside this list are answered as unsupported before any facts are fetched.
  for (std::string_view query : kFactQueries) from_facts = from_facts || query == name;
  if (!from_facts) return std::unexpected(unsupported(call.name));

  auto facts = platform.window_facts(*label);
  if (!facts) return std::unexpected(facts.error());
  if (name == "title") return Json(facts->title);
  if (name == "scale_factor") return Json(facts->scale_factor);
  if (name == "inner_position") return position_json(facts->inner_position);
  if (name == "outer_position") return position_json(facts->outer_position);
  if (name == "inner_size") return size_json(facts->inner_size);
  if (name == "outer_size") return size_json(facts->outer_size);
  if (name == "is_maximized") return Json(facts->maximized);
  if (name == "is_minimized") return Json(facts->minimized);
  if (name == "is_fullscreen") return Json(facts->fullscreen);
  if (name == "is_decorated") return Json(facts->decorated);
  if (name == "is_resizable") return Json(facts->resizable);
  // current_monitor: the monitor under the window's centre.
  double x = facts->outer_position.x + facts->outer_size.width / 2.0;
  double y = facts->outer_position.y + facts->outer_size.height / 2.0;
  return monitor_at(platform, x, y);
}

Result<Json> serve_webview_operation(const CommandCall& call, std::string_view name) {
  Platform& platform = call.app->platform();
  // Each window holds one web view, which carries the window's label.
  if (name == "get_all_webviews") {
    Json views = Json::array();
    // Each web view is reported under its window's label, for both its own label and its window
    // label.
    for (const Json& label : existing_windows(platform)) {
      views.push_back(Json{{"label", label}, {"windowLabel", label}});
    }
    return views;
  }
  if (name != "webview_position" && name != "webview_size") {
    return std::unexpected(unsupported(call.name));
  }
  auto label = target_label(call);
  if (!label) return std::unexpected(label.error());
  auto facts = platform.window_facts(*label);
  if (!facts) return std::unexpected(facts.error());
  // The web view's position and size are the window's inner position and size.
  return name == "webview_position" ? position_json(facts->inner_position)
                                    : size_json(facts->inner_size);
}

}  // namespace zarnu::framework_ops
