// A stand-in for the desktop's notification service in end-to-end tests: owns
// org.freedesktop.Notifications on the session bus, prints "ready" once it
// does, then one JSON line for every Notify call with what the call carried
// and the wall-clock time (ns since the epoch) at which it arrived.
// With --refuse every Notify call is answered with an error.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The introspection data for the one interface served; on_bus registers only its first interface,
// and Notify's arguments here must match the format string g_variant_get uses in notify.
constexpr const char* kXml = R"xml(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>)xml";

// Shared by every callback through the user-data pointer; it lives on main's stack while the main
// loop runs.
struct Service {
  GDBusNodeInfo* info;
  GMainLoop* loop;
  // Set only when the first argument is exactly "--refuse".
  bool refuse;
  // The last id handed out; each accepted Notify takes the next one, so the first reply carries 1
  // and refused calls use none.
  guint32 last_id;
};

std::string json_text(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      // Eight bytes hold the six characters of the escape plus the terminator.
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

long long wall_clock_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Whole seconds times 1e9 plus the nanoseconds: tv_sec 2 and tv_nsec 5 give 2000000005.
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Hints as JSON: text values as strings, every other value in GVariant's own
// printed form.
std::string hints_json(GVariant* hints) {
  std::string out = "{";
  GVariantIter iter;
  g_variant_iter_init(&iter, hints);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  bool first = true;
  // With "{&sv}" the key is borrowed and the loop releases each value on the next step, so nothing
  // is unreferenced here.
  while (g_variant_iter_loop(&iter, "{&sv}", &key, &value)) {
    if (!first) out += ",";
    first = false;
    out += json_text(key) + ":";
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      out += json_text(g_variant_get_string(value, nullptr));
    } else {
      // Printed with type annotations, so a uint32 of 5 appears as the string "uint32 5".
      gchar* printed = g_variant_print(value, TRUE);
      out += json_text(printed);
      g_free(printed);
    }
  }
  return out + "}";
}

void notify(Service& service, GVariant* parameters, GDBusMethodInvocation* invocation) {
  // Taken before decoding so at_ns marks the call's arrival.
  const long long at = wall_clock_ns();
  const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  guint32 replaces = 0;
  gint32 timeout = 0;
  GVariant* actions = nullptr;
  GVariant* hints = nullptr;
  // The "&s" strings are borrowed from the parameters; "@as" and "@a{sv}" return new references,
  // released once the line is built.
  g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                &timeout);
  std::string line = "{\"app\":" + json_text(app) + ",\"replaces\":" + std::to_string(replaces) +
                     ",\"icon\":" + json_text(icon) + ",\"summary\":" + json_text(summary) +
                     ",\"body\":" + json_text(body) + ",\"actions\":[";
  GVariantIter iter;
  g_variant_iter_init(&iter, actions);
  const gchar* action = nullptr;
  bool first = true;
  while (g_variant_iter_loop(&iter, "&s", &action)) {
    line += (first ? "" : ",") + json_text(action);
    first = false;
  }
  line += "],\"hints\":" + hints_json(hints) + ",\"timeout\":" + std::to_string(timeout) +
          ",\"at_ns\":" + std::to_string(at) + ",\"refused\":" + (service.refuse ? "true" : "false") + "}";
  g_variant_unref(actions);
  g_variant_unref(hints);
  std::printf("%s\n", line.c_str());
  // Flushed per line so a reader on a pipe sees each call as it arrives.
  std::fflush(stdout);
  if (service.refuse) {
    // The line is printed first, so refused calls are recorded too, with "refused":true.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Notifications.Error.Refused",
                                               "notifications are switched off");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++service.last_id));
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto& service = *static_cast<Service*>(data);
  if (g_strcmp0(method, "Notify") == 0) {
    notify(service, parameters, invocation);
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* capabilities[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "test", "1", "1.2"));
  } else {
    // CloseNotification, the only other declared method, is answered with no values.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  // Static so the table outlives the registration that keeps a pointer to it.
  static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
  auto* service = static_cast<Service*>(data);
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", service->info->interfaces[0], &vtable,
                                    service, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  // Printed only once the name is owned, so the harness can send Notify from then on.
  std::printf("ready\n");
  std::fflush(stdout);
}

// Also called when the name cannot be had at all.
void on_lost(GDBusConnection*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<Service*>(data)->loop); }

}  // namespace

// The loop stops only through on_lost, so reaching the end means the name was lost or never had,
// and the status is 1.
int main(int argc, char** argv) {
  Service service{g_dbus_node_info_new_for_xml(kXml, nullptr), g_main_loop_new(nullptr, FALSE),
                  argc > 1 && std::strcmp(argv[1], "--refuse") == 0, 0};
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, &on_bus,
                 &on_name, &on_lost, &service, nullptr);
  g_main_loop_run(service.loop);
  g_main_loop_unref(service.loop);
  g_dbus_node_info_unref(service.info);
  return 1;
}
