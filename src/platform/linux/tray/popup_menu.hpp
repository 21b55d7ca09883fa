#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/linux/tray/gio_handles.hpp"

namespace zarnu::gtk_tray {

// The icon's menu as a GtkMenu, for the status icon and for hosts that ask
// the item to show its own menu.
class PopupMenu {
 public:
  PopupMenu(const std::vector<TrayMenuItem>& items, std::function<void(std::string_view)> on_item);
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;
  ~PopupMenu();

  // Opens at the pointer; `trigger` is the event that asked for it, if any.
  void popup(const GdkEvent* trigger);

 private:
  struct Entry {
    PopupMenu* owner;
    std::string id;
  };
  static void on_activate(GtkMenuItem*, gpointer entry);

  GObjectPtr<GtkWidget> menu_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::function<void(std::string_view)> on_item_;
};

}  // namespace zarnu::gtk_tray
