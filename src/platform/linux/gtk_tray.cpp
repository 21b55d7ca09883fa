/*
 * Tray icon entry points of GtkPlatform: each runs its trays_ call on the main thread through
 * main_.call. has_tray_icon reports false both for an unknown id and when that call itself fails.
 */
#include "platform/linux/gtk_platform.hpp"

#include "platform/linux/tray/tray_icons.hpp"

namespace zarnu::gtk {

Status GtkPlatform::create_tray_icon(TrayParams params) {
  return main_.call([this, params = std::move(params)]() mutable -> Status { return trays_->create(std::move(params)); });
}

bool GtkPlatform::has_tray_icon(std::string_view id) {
  auto found = main_.call([this, id = std::string(id)]() -> Result<bool> { return trays_->has(id); });
  return found && *found;
}

Status GtkPlatform::set_tray_tooltip(std::string_view id, std::string_view tooltip) {
  return main_.call([this, id = std::string(id), tooltip = std::string(tooltip)]() -> Status {
    return trays_->set_tooltip(id, tooltip);
  });
}

}  // namespace zarnu::gtk
