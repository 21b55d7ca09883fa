#include "platform/linux/gtk_platform.hpp"

#include <libnotify/notify.h>

#include "base/identity.hpp"

namespace zarnu::gtk {

Status GtkPlatform::show_notification(std::string_view title, std::string_view body) {
  return main_.call([title = std::string(title), body = std::string(body)]() -> Status {
    static const std::string identifier(kAppIdentifier);
    if (!notify_is_initted() && !notify_init(identifier.c_str()))
      return std::unexpected(std::string("the notification service cannot be reached"));
    GObjectPtr<NotifyNotification> notification(notify_notification_new(title.c_str(), body.c_str(), nullptr));
    GError* error = nullptr;
    if (!notify_notification_show(notification.get(), &error))
      return std::unexpected(take_error_message(error, "the notification could not be shown"));
    return {};
  });
}

}  // namespace zarnu::gtk
