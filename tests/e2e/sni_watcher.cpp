// A StatusNotifierWatcher for end-to-end tests: owns the watcher's name on the
// session bus and prints each item's bus name as it registers, one a line.
#include <gio/gio.h>

#include <cstdio>

namespace {

// Introspection data for the one interface served here; on_bus exports its first interface.
constexpr const char* kXml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>)xml";

// Every call is handled as RegisterStatusNotifierItem, the only method kXml declares.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  const gchar* service = nullptr;
  // "&s" borrows the string from parameters rather than copying it.
  g_variant_get(parameters, "(&s)", &service);
  std::printf("%s\n", service);
  // A flush per line lets a reader on a pipe see each registration at once.
  std::fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                      gpointer) {
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // The remaining declared property, RegisteredStatusNotifierItems, always reads as an empty list.
  return g_variant_new_strv(nullptr, 0);
}

// User data shared by the three bus callbacks; it lives on main's stack while the loop runs.
struct Watcher {
  GDBusNodeInfo* info;
  GMainLoop* loop;
};

// GDBus runs this before the name is acquired, so the object exists by the time "ready" is
// printed.
void on_bus(GDBusConnection* bus, const gchar*, gpointer watcher) {
  static const GDBusInterfaceVTable vtable = {&on_call, &on_property, nullptr, {}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher",
                                    static_cast<Watcher*>(watcher)->info->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

// Also called when the name cannot be had at all.
void on_lost(GDBusConnection*, const gchar*, gpointer watcher) { g_main_loop_quit(static_cast<Watcher*>(watcher)->loop); }

}  // namespace

int main() {
  Watcher watcher{g_dbus_node_info_new_for_xml(kXml, nullptr), g_main_loop_new(nullptr, FALSE)};
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, &on_bus,
                 &on_name, &on_lost, &watcher, nullptr);
  g_main_loop_run(watcher.loop);
  g_main_loop_unref(watcher.loop);
  g_dbus_node_info_unref(watcher.info);
  // The loop only stops in on_lost, so reaching here always means the name was lost or never had.
  return 1;
}
