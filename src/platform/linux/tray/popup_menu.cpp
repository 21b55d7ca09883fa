/*
 * Builds a GtkMenu from tray items and reports the id of a chosen item to a callback. An item with
 * an empty id becomes a separator. Every other item gets its own Entry, which holds the owner and
 * id, and serves as signal user data.
 */
#include "platform/linux/tray/popup_menu.hpp"

namespace zarnu::gtk_tray {

PopupMenu::PopupMenu(const std::vector<TrayMenuItem>& items, std::function<void(std::string_view)> on_item)
    : menu_(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))), on_item_(std::move(on_item)) {
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (item.id.empty()) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_label(item.text.c_str());
      // Entries sit behind unique_ptr, so their addresses stay fixed while the vector grows, and
      // each lives as long as the menu.
      entries_.push_back(std::make_unique<Entry>(Entry{this, item.id}));
      g_signal_connect(widget, "activate", G_CALLBACK(&PopupMenu::on_activate), entries_.back().get());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
  }
  gtk_widget_show_all(menu_.get());
}

PopupMenu::~PopupMenu() { gtk_widget_destroy(menu_.get()); }

void PopupMenu::popup(const GdkEvent* trigger) {
  gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), trigger);
}

void PopupMenu::on_activate(GtkMenuItem*, gpointer entry) {
  auto* chosen = static_cast<Entry*>(entry);
  if (chosen->owner->on_item_) chosen->owner->on_item_(chosen->id);
}

}  // namespace zarnu::gtk_tray
