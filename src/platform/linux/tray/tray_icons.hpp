#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace zarnu::gtk_tray {

class TrayIcon;

// The notification-area icons of the process, by id. Each one is published as
// a StatusNotifierItem on the session bus when a StatusNotifierWatcher runs
// there, else as a GtkStatusIcon. Use on the GTK main thread only; the
// callbacks of a TrayParams are called there too.
class TrayIcons {
 public:
  TrayIcons();
  ~TrayIcons();
  TrayIcons(const TrayIcons&) = delete;
  TrayIcons& operator=(const TrayIcons&) = delete;

  // Fails when the id is taken, the image is malformed or no icon can be shown.
  Status create(TrayParams params);
  bool has(std::string_view id) const;
  Status set_tooltip(std::string_view id, std::string_view tooltip);

 private:
  std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> icons_;
};

}  // namespace zarnu::gtk_tray
