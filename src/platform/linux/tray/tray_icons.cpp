/*
 * Keeps the process's tray icons in a map keyed by the caller's id. When a StatusNotifierWatcher
 * is on the session bus, each icon is published as a StatusNotifierItem; otherwise, or if
 * publishing fails, it becomes a GtkStatusIcon. TrayIcon holds whichever form was made in a
 * variant, and set_tooltip dispatches on it. A published item is paired with a PopupMenu, which is
 * shown when the host asks the item for a context menu.
 */
#include "platform/linux/tray/tray_icons.hpp"

#include <gtk/gtk.h>

#include <variant>

#include "platform/linux/tray/popup_menu.hpp"
#include "platform/linux/tray/rgba_pixbuf.hpp"
#include "platform/linux/tray/sni_item.hpp"
#include "platform/linux/tray/status_icon.hpp"

namespace zarnu::gtk_tray {

namespace {

// A failed connection gives an empty pointer and the error is dropped.
GObjectPtr<GDBusConnection> session_bus() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  g_clear_error(&error);
  return bus;
}

// For example, program name "notes" and icon id "main" give "notes-main"; with no or an empty
// program name the result is just "main".
std::string application_id(std::string_view icon_id) {
  const gchar* program = g_get_prgname();
  std::string id = program && *program ? std::string(program) + "-" : std::string();
  return id + std::string(icon_id);
}

}  // namespace

// Either form of the icon; the published item also keeps a GtkMenu for hosts
// that ask it to open its own menu.
class TrayIcon {
 public:
  struct Published {
    std::unique_ptr<PopupMenu> menu;
    // Declared after menu, so it is destroyed first and its context-menu callback can never reach
    // a freed PopupMenu.
    std::unique_ptr<SniItem> item;
  };
  std::variant<Published, std::unique_ptr<StatusIcon>> form;

  Status set_tooltip(std::string_view tooltip) {
    if (auto* published = std::get_if<Published>(&form)) return published->item->set_tooltip(tooltip);
    return std::get<std::unique_ptr<StatusIcon>>(form)->set_tooltip(tooltip);
  }
};

namespace {

Result<TrayIcon::Published> publish(GDBusConnection* bus, const TrayParams& params) {
  TrayIcon::Published published;
  published.menu = std::make_unique<PopupMenu>(params.menu, params.on_menu_item);
  SniConfig config;
  config.id = application_id(params.id);
  config.title = params.tooltip;
  config.tooltip = params.tooltip;
  config.icon = params.icon;
  config.menu = params.menu;
  config.on_menu_item = params.on_menu_item;
  // With the menu bound to left click, activation gets no callback.
  config.on_activate = params.menu_on_left_click ? std::function<void()>{} : params.on_left_click_released;
  // The raw pointer is valid for the item's life because both live in the same Published.
  config.on_context_menu = [menu = published.menu.get()](int, int) { menu->popup(nullptr); };
  auto item = SniItem::publish(bus, std::move(config));
  if (!item) return std::unexpected(item.error());
  published.item = std::move(*item);
  return published;
}

}  // namespace

TrayIcons::TrayIcons() = default;
TrayIcons::~TrayIcons() = default;

Status TrayIcons::create(TrayParams params) {
  if (has(params.id)) return std::unexpected("a tray icon with the id `" + params.id + "` already exists");
  if (auto valid = check_rgba_image(params.icon); !valid) return std::unexpected(valid.error());
  auto icon = std::make_unique<TrayIcon>();
  // A published item keeps its own reference to the bus.
  auto bus = session_bus();
  // Starts as an error so that without a watcher, or after a failed publish, control falls through
  // to the GtkStatusIcon; the publish error is discarded.
  Result<TrayIcon::Published> published = std::unexpected(std::string());
  if (status_notifier_watcher_present(bus.get())) published = publish(bus.get(), params);
  if (published) {
    icon->form = std::move(*published);
  } else {
    auto status = StatusIcon::create(params);
    if (!status) return std::unexpected(status.error());
    icon->form = std::move(*status);
  }
  std::string id = params.id;
  icons_.emplace(std::move(id), std::move(icon));
  return {};
}

bool TrayIcons::has(std::string_view id) const { return icons_.find(id) != icons_.end(); }

Status TrayIcons::set_tooltip(std::string_view id, std::string_view tooltip) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return std::unexpected("tray icon not found: " + std::string(id));
  return it->second->set_tooltip(tooltip);
}

}  // namespace zarnu::gtk_tray
