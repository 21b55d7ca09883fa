/*
 * Declares the XEmbed tray icon. create converts the icon first and returns the instance owned by
 * a unique_ptr. The static GTK handlers recover that instance from their gpointer argument.
 */
#pragma once
#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/platform.hpp"
#include "platform/linux/tray/gio_handles.hpp"
#include "platform/linux/tray/popup_menu.hpp"

namespace zarnu::gtk_tray {

// The XEmbed system-tray icon, for desktops without a StatusNotifierWatcher.
class StatusIcon {
 public:
  static Result<std::unique_ptr<StatusIcon>> create(TrayParams params);
  ~StatusIcon();
  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  Status set_tooltip(std::string_view tooltip);

 private:
  explicit StatusIcon(TrayParams params);
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self);

  // Must stay declared before menu_, which the constructor builds from it.
  TrayParams params_;
  PopupMenu menu_;
  GObjectPtr<GtkStatusIcon> icon_;
};

}  // namespace zarnu::gtk_tray
