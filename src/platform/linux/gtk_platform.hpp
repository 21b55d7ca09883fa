#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/desktop_backend.hpp"
#include "platform/linux/glib_handles.hpp"
#include "platform/linux/main_thread.hpp"
#include "platform/page_bridge/page_bridge.hpp"
#include "platform/platform.hpp"
#include "platform/window_state/window_state.hpp"

namespace zarnu::gtk_tray {
class TrayIcons;
}

namespace zarnu::gtk {

class NativeWindow;

// One page call waiting for its answer; answered at most once, on the main thread.
class PendingReply {
 public:
  PendingReply(const MainThread& main, WebKitScriptMessageReply* reply, JSCContext* context);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  void answer(const std::string& envelope);

 private:
  const MainThread& main_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

// The scheme of kLocalOrigin.
inline constexpr const char* kLocalScheme = "zarnu-app";

// The Linux desktop backend: GTK 3 windows holding WebKitGTK web views. GTK is
// touched only on the thread that created the platform; every other thread's
// call is carried there and waited for. The members are defined by concept:
// gtk_platform.cpp (loop and window events), gtk_windows.cpp (window
// operations), gtk_monitors.cpp, gtk_page_bridge.cpp (messages to and from
// pages), gtk_assets.cpp (the embedded origin), gtk_notifications.cpp,
// gtk_window_icons.cpp (the default icon and the taskbar dot).
class GtkPlatform final : public DesktopBackend {
 public:
  // Initialises GTK; fails when no display can be opened.
  static Result<std::shared_ptr<GtkPlatform>> create(AssetSource assets);
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  // Wiring done once by `run` before the loop starts.
  bridge::PageBridge& page_bridge() override { return *bridge_; }
  void enable_window_state(std::optional<std::filesystem::path> file) override;
  void set_default_window_icon(const RgbaImage& icon) override;
  int run_event_loop(std::function<Status()> setup,
                     std::function<void(const std::string&)> on_setup_error) override;

  void post_to_main(std::function<void()> job) override;
  bool on_main_thread() const override { return main_.is_current(); }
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
  Result<WindowFacts> window_facts(std::string_view label) override;
  Status toggle_window_maximized(std::string_view label) override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<std::optional<Monitor>> primary_monitor() override;

  Status emit_event(std::string_view event, const Json& payload) override;
  bool window_listens(std::string_view label, std::string_view event) override;

  Status create_tray_icon(TrayParams params) override;
  bool has_tray_icon(std::string_view id) override;
  Status set_tray_tooltip(std::string_view id, std::string_view tooltip) override;

  Status show_notification(std::string_view title, std::string_view body) override;

  // Called by the windows, on the main thread.
  void page_message(NativeWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);
  // True when the hook prevented a requested close.
  bool window_event(NativeWindow& window, WindowEvent event);
  void window_placed(NativeWindow& window);
  void window_maximized(NativeWindow& window, bool maximized);
  void document_committed(NativeWindow& window);
  void window_gone(NativeWindow& window);

 private:
  explicit GtkPlatform(AssetSource assets);
  void serve_local(WebKitURISchemeRequest* request);
  NativeWindow* find(std::string_view label);
  Status on_window(std::string_view label, std::function<Status(NativeWindow&)> work);
  void run_script(std::string_view label, const std::string& script);
  void restore_window_state(NativeWindow& window);

  MainThread main_;
  AssetSource assets_;
  std::unique_ptr<bridge::PageBridge> bridge_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
  std::unique_ptr<WindowStateKeeper> window_state_;
  std::unique_ptr<gtk_tray::TrayIcons> trays_;
  std::optional<std::string> close_prevented_for_;
  int exit_code_ = 0;
  bool quit_requested_ = false;
};

}  // namespace zarnu::gtk
