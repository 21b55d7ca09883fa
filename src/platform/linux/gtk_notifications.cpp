#include <gio/gio.h>

#include "base/identity.hpp"
#include "os/url_scheme.hpp"
#include "platform/linux/gtk_platform.hpp"

namespace zarnu::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The service's own words for a refusal, without GDBus's remote-error prefix.
std::string refusal_text(GError* error) {
  if (error) g_dbus_error_strip_remote_error(error);
  return take_error_message(error, "the notification service did not take the notification");
}

// The app's desktop entry on this desktop is the one the URL-scheme
// registration writes; the hint names it without its ".desktop".
std::string desktop_entry_name() {
  std::string id = os::url_scheme_desktop_id(
      os::UrlSchemeHandler{std::string(kDeepLinkScheme), std::string(kAppIdentifier), {}});
  constexpr std::string_view kSuffix = ".desktop";
  if (id.ends_with(kSuffix)) id.resize(id.size() - kSuffix.size());
  return id;
}

}  // namespace

// The desktop's notification service on the session bus, called directly:
// title and body under the product name, the app's desktop entry as a hint,
// and nothing else (no icon, sound, actions or replacement).
Status GtkPlatform::show_notification(std::string_view title, std::string_view body) {
  return main_.call([title = std::string(title), body = std::string(body)]() -> Status {
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) return std::unexpected(take_error_message(error, "no session bus"));
    const std::string app_name(kProductName);
    const std::string desktop_entry = desktop_entry_name();
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry.c_str()));
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), body.c_str(), nullptr, &hints,
                      -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) return std::unexpected(refusal_text(error));
    g_variant_unref(reply);
    return {};
  });
}

}  // namespace zarnu::gtk
