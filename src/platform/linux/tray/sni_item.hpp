#pragma once
#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/platform.hpp"
#include "platform/linux/tray/gio_handles.hpp"

namespace zarnu::gtk_tray {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
inline constexpr const char* kMenuPath = "/MenuBar";

struct SniConfig {
  std::string id;     // the Id property: stable across runs, names the application
  std::string title;  // the Title property
  std::string tooltip;
  RgbaImage icon;
  std::vector<TrayMenuItem> menu;  // an empty id is a separator
  std::function<void(std::string_view item_id)> on_menu_item;
  std::function<void()> on_activate;
  // For hosts that do not render the exported menu themselves.
  std::function<void(int x, int y)> on_context_menu;
};

// RGBA rows to the ARGB32 words in network byte order that IconPixmap carries.
std::vector<std::uint8_t> rgba_to_network_argb(const RgbaImage& image);

// True when a StatusNotifierWatcher owns its name on `bus`.
bool status_notifier_watcher_present(GDBusConnection* bus);

// One StatusNotifierItem with its com.canonical.dbusmenu menu, exported on a
// bus name of its own and registered with the watcher. Method calls arrive on
// the main context that was the thread default at publish time.
class SniItem {
 public:
  static Result<std::unique_ptr<SniItem>> publish(GDBusConnection* bus,
                                                                       SniConfig config);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  Status set_tooltip(std::string_view tooltip);
  const std::string& bus_name() const { return bus_name_; }

 private:
  SniItem(GDBusConnection* bus, SniConfig config);
  Status export_objects();
  Status claim_bus_name();
  Status register_with_watcher();

  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GError** error, gpointer self);
  static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GError** error, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);

  GVariant* item_property(std::string_view name) const;
  GVariant* menu_layout(std::int32_t parent, std::int32_t depth, GVariant* property_names) const;
  GVariant* menu_item_properties(std::int32_t id, GVariant* property_names) const;
  bool menu_event(std::int32_t id, std::string_view event);

  GObjectPtr<GDBusConnection> bus_;
  SniConfig config_;
  GDBusNodeInfoPtr item_info_;
  GDBusNodeInfoPtr menu_info_;
  std::string bus_name_;
  bool name_owned_ = false;
  guint item_registration_ = 0;
  guint menu_registration_ = 0;
  guint watcher_watch_ = 0;
  std::string watcher_owner_;  // the unique name of the watcher that knows us
};

}  // namespace zarnu::gtk_tray
