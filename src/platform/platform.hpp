#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/image.hpp"
#include "base/json/json.hpp"
#include "base/result.hpp"

namespace zarnu {


struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Logical pixels with their fractions: the window system gets them as they are.
struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

// What a window is created with. Sizes are logical pixels.
struct WindowParams {
  std::string label;
  std::string url;  // "index.html" means the embedded start page
  std::string title;
  std::string user_agent;
  std::string init_script;  // run in the main frame of every document, before its scripts
  std::optional<PhysicalSize> inner_size;
  std::optional<PhysicalSize> min_inner_size;
  std::optional<PhysicalPosition> position;  // physical pixels
  // Placement in logical pixels; when given, they win over `position` and `inner_size`.
  std::optional<LogicalPosition> logical_position;
  std::optional<LogicalSize> logical_inner_size;
  bool visible = true;
  bool centered = false;
  bool fullscreen = false;
  bool decorations = true;
  bool focused = true;  // false: neither the window nor its web view takes the input focus
};

// What pages may read of a window. Positions and sizes are physical pixels;
// "inner" is the content area, "outer" includes the frame.
struct WindowFacts {
  std::string title;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  double scale_factor = 1.0;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
};

enum class WindowEvent { CloseRequested, Focused, Unfocused, Destroyed };

// Runs on the main thread. During CloseRequested the hook may call
// Platform::prevent_close(label) to keep the window.
using WindowEventHook = std::function<void(std::string_view label, WindowEvent event)>;

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
};

struct TrayParams {
  std::string id;
  RgbaImage icon;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(std::string_view item_id)> on_menu_item;
  std::function<void()> on_left_click_released;
};

// The toolkit and desktop services that features reach. Every window operation
// may be called from any thread; a backend carries it to the main thread and
// hands the result back. Windows are addressed by label.
class Platform {
 public:
  virtual ~Platform() = default;

  // Main thread and process.
  virtual void post_to_main(std::function<void()> job) = 0;
  virtual bool on_main_thread() const = 0;
  virtual void exit(int code) = 0;

  // Windows.
  virtual Status create_window(const WindowParams& params) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual Status show_window(std::string_view label) = 0;
  virtual Status hide_window(std::string_view label) = 0;
  virtual Status unminimize_window(std::string_view label) = 0;
  virtual Status focus_window(std::string_view label) = 0;
  virtual Status destroy_window(std::string_view label) = 0;
  virtual Result<bool> window_is_visible(std::string_view label) = 0;
  virtual Result<bool> window_is_focused(std::string_view label) = 0;
  virtual Status set_window_fullscreen(std::string_view label, bool fullscreen) = 0;
  virtual Status set_window_position(std::string_view label, LogicalPosition position) = 0;
  virtual Status set_window_size(std::string_view label, LogicalSize size) = 0;  // inner size
  virtual Status set_overlay_icon(std::string_view label, const std::optional<RgbaImage>& icon) = 0;
  virtual void set_window_event_hook(std::string_view label, WindowEventHook hook) = 0;
  virtual void prevent_close(std::string_view label) = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;

  // Events to every page that listens.
  virtual Status emit_event(std::string_view event, const Json& payload) = 0;
  // Whether the page that window `label` shows listens for `event` now.
  virtual bool window_listens(std::string_view label, std::string_view event) = 0;

  // Notification-area icon.
  virtual Status create_tray_icon(TrayParams params) = 0;
  virtual bool has_tray_icon(std::string_view id) = 0;
  virtual Status set_tray_tooltip(std::string_view id, std::string_view tooltip) = 0;

  // Desktop notifications.
  virtual Status show_notification(std::string_view title, std::string_view body) = 0;

  // Window queries and the maximise toggle that the start page may use. A
  // backend that cannot serve them keeps these answers.
  virtual Result<WindowFacts> window_facts(std::string_view) {
    return std::unexpected(std::string("window facts are not available on this platform"));
  }
  virtual Status toggle_window_maximized(std::string_view) {
    return std::unexpected(std::string("toggling maximised is not available on this platform"));
  }
};

}  // namespace zarnu
