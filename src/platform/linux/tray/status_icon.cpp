// GtkStatusIcon is deprecated in GTK 3 but is still the only way into an
// XEmbed tray, which is what desktops without a StatusNotifierWatcher offer.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "platform/linux/tray/status_icon.hpp"

#include "platform/linux/tray/rgba_pixbuf.hpp"

namespace zarnu::gtk_tray {

// menu_ is built from params_ after the move, so this depends on params_ being declared before
// menu_ in the class; reordering those fields would build the menu from a moved-from TrayParams.
StatusIcon::StatusIcon(TrayParams params)
    : params_(std::move(params)), menu_(params_.menu, params_.on_menu_item) {}

Result<std::unique_ptr<StatusIcon>> StatusIcon::create(TrayParams params) {
  // The image is converted before any object exists, so a bad image fails without leaving a
  // half-made icon.
  auto pixbuf = rgba_pixbuf(params.icon);
  if (!pixbuf) return std::unexpected(pixbuf.error());
  std::unique_ptr<StatusIcon> icon(new StatusIcon(std::move(params)));
  icon->icon_.reset(gtk_status_icon_new_from_pixbuf(pixbuf->get()));
  if (!icon->icon_) return std::unexpected(std::string("cannot create the status icon"));
  GtkStatusIcon* status = icon->icon_.get();
  gtk_status_icon_set_name(status, icon->params_.id.c_str());
  gtk_status_icon_set_title(status, icon->params_.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(status, icon->params_.tooltip.c_str());
  // Both handlers get the raw StatusIcon pointer as user data, and the destructor disconnects them
  // by that same pointer.
  g_signal_connect(status, "button-release-event", G_CALLBACK(&StatusIcon::on_button_release), icon.get());
  g_signal_connect(status, "popup-menu", G_CALLBACK(&StatusIcon::on_popup_menu), icon.get());
  gtk_status_icon_set_visible(status, TRUE);
  return icon;
}

StatusIcon::~StatusIcon() {
  if (icon_) {
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
  }
}

Status StatusIcon::set_tooltip(std::string_view tooltip) {
  params_.tooltip = std::string(tooltip);
  gtk_status_icon_set_tooltip_text(icon_.get(), params_.tooltip.c_str());
  return {};
}

gboolean StatusIcon::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* icon = static_cast<StatusIcon*>(self);
  // Other buttons and event types return FALSE so GTK goes on handling them.
  if (event->type != GDK_BUTTON_RELEASE || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // menu_on_left_click wins over on_left_click_released when both are set.
  if (icon->params_.menu_on_left_click) {
    icon->menu_.popup(reinterpret_cast<const GdkEvent*>(event));
  } else if (icon->params_.on_left_click_released) {
    icon->params_.on_left_click_released();
  }
  // The primary release is consumed even when neither option is set.
  return TRUE;
}

void StatusIcon::on_popup_menu(GtkStatusIcon*, guint, guint, gpointer self) {
  // The current event may be null, and it is a copy that must be freed once the popup has used it.
  GdkEvent* trigger = gtk_get_current_event();
  static_cast<StatusIcon*>(self)->menu_.popup(trigger);
  if (trigger) gdk_event_free(trigger);
}

}  // namespace zarnu::gtk_tray
