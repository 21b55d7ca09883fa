#pragma once
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/page_bridge/page_bridge.hpp"
#include "platform/platform.hpp"

namespace zarnu::testing {

// The key of the fake's page bridge; page messages in tests carry it.
inline constexpr std::string_view kFakeBridgeKey = "fake-bridge-key-0123456789abcdef";

// An in-memory desktop for unit tests: windows are records, events and
// notifications are appended to lists, jobs for the main thread run at once.
// Its page bridge is the real one; the pages are the test.
class FakePlatform : public Platform {
 public:
  FakePlatform();

  struct FakeWindow {
    WindowParams params;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool fullscreen = false;
    bool maximized = false;
    std::optional<PhysicalPosition> position;
    std::optional<LogicalPosition> logical_position;
    std::optional<LogicalSize> logical_size;
    std::optional<RgbaImage> overlay;
    WindowEventHook hook;
  };
  struct EmittedEvent {
    std::string name;
    Json payload;
  };
  struct Notification {
    std::string title;
    std::string body;
  };

  // Everything a test may look at or arrange; lock `mutex` when other threads run.
  std::recursive_mutex mutex;
  std::map<std::string, FakeWindow, std::less<>> windows;
  std::vector<std::string> calls;  // "show main", "focus main", ...
  std::vector<EmittedEvent> events;
  std::vector<Notification> notifications;
  std::map<std::string, TrayParams, std::less<>> trays;
  std::map<std::string, std::string, std::less<>> tray_tooltips;
  std::vector<Monitor> monitors;
  std::optional<std::size_t> primary_index;
  std::optional<int> exit_code;
  std::optional<std::string> fail_create_window;  // error text for the next create
  std::optional<std::string> fail_notification;
  std::optional<std::string> fail_monitors;  // error text of every monitor list query
  std::optional<std::string> fail_primary;   // error text of every primary monitor query
  // Window operations that fail, as recorded in `calls` ("fullscreen display").
  std::set<std::string, std::less<>> failing_calls;

  // Scripts the bridge ran in windows, as (label, script).
  std::vector<std::pair<std::string, std::string>> scripts;
  bridge::PageBridge bridge;

  // Delivers a window event the way a backend would; returns true when the
  // hook prevented a close.
  bool send_window_event(std::string_view label, WindowEvent event);

  // A page of window `label`, now showing `view_url`, posts `text` the way the
  // page script would. Returns the reply envelope once it has come; nothing
  // when the bridge did not take the message or no answer came yet.
  std::optional<std::string> page_message(std::string_view label, std::string_view text, std::string_view view_url);

  void post_to_main(std::function<void()> job) override;
  bool on_main_thread() const override { return true; }
  void exit(int code) override;

  Status create_window(const WindowParams& params) override;
  bool has_window(std::string_view label) override;
  Status show_window(std::string_view label) override;
  Status hide_window(std::string_view label) override;
  Status unminimize_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  Status destroy_window(std::string_view label) override;
  Result<bool> window_is_visible(std::string_view label) override;
  Result<bool> window_is_focused(std::string_view label) override;
  Status set_window_fullscreen(std::string_view label, bool fullscreen) override;
  Status set_window_position(std::string_view label, LogicalPosition position) override;
  Status set_window_size(std::string_view label, LogicalSize size) override;
  Status set_overlay_icon(std::string_view label, const std::optional<RgbaImage>& icon) override;
  void set_window_event_hook(std::string_view label, WindowEventHook hook) override;
  void prevent_close(std::string_view label) override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<std::optional<Monitor>> primary_monitor() override;

  Status emit_event(std::string_view event, const Json& payload) override;
  bool window_listens(std::string_view label, std::string_view event) override;

  Status create_tray_icon(TrayParams params) override;
  bool has_tray_icon(std::string_view id) override;
  Status set_tray_tooltip(std::string_view id, std::string_view tooltip) override;

  Status show_notification(std::string_view title, std::string_view body) override;

  Result<WindowFacts> window_facts(std::string_view label) override;
  Status toggle_window_maximized(std::string_view label) override;

 private:
  FakeWindow* find(std::string_view label);
  Status with_window(std::string_view label, std::string_view verb,
                     const std::function<void(FakeWindow&)>& change);
  bool close_prevented_ = false;
};

}  // namespace zarnu::testing
