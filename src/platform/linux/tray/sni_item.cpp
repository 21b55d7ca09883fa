/*
 * Publishes one tray icon on the session bus as a StatusNotifierItem object with a dbusmenu
 * companion object, answering hosts' property reads and method calls from config_. publish works
 * in a fixed order: export both objects, claim a well-known name unique to this item, register
 * that name with the watcher, then watch the watcher's name so that a new owner gets a fresh
 * registration. The menu is flat: id 0 is the root, and ids 1 to n map to config_.menu[id - 1].
 * Calls that reach application callbacks send their D-Bus reply first and run the callback
 * afterwards.
 */
#include "platform/linux/tray/sni_item.hpp"

#include <unistd.h>

#include <atomic>

namespace zarnu::gtk_tray {

namespace {

// Bounds every blocking bus call made here, so the calling thread waits at most three seconds for
// each.
constexpr gint kCallTimeoutMs = 3000;

// Interface description for the item object. Only its first interface is exported, at kItemPath.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Interface description for the menu object, exported at kMenuPath.
constexpr const char* kMenuXml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// The layout comes only from config_.menu, which nothing in this file changes after construction,
// so a single revision number serves every GetLayout reply.
constexpr guint32 kMenuRevision = 1;

// Turns a parse failure into an error string taken from the GError.
Result<GDBusNodeInfoPtr> parse_node(const char* xml) {
  GError* error = nullptr;
  GDBusNodeInfoPtr info(g_dbus_node_info_new_for_xml(xml, &error));
  if (!info) return std::unexpected(take_error_message(error, "bad interface description"));
  return info;
}

// Builds the a(iiay) icon list: one entry of width, height and ARGB bytes, or an empty list for a
// zero-sized image. A 16x16 image gives one entry with 1024 bytes.
GVariant* pixmap_array(const RgbaImage& image) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (image.width > 0 && image.height > 0) {
    auto argb = rgba_to_network_argb(image);
    // Each element is one byte, so the element count equals the byte count.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(image.width),
                          static_cast<gint32>(image.height), bytes);
  }
  return g_variant_builder_end(&builder);
}

// An empty icon list, used wherever the item has no pixmap.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// dbusmenu reads "_" as the mnemonic marker; a literal one is written twice.
std::string menu_label(std::string_view text) {
  std::string out;
  for (char c : text) {
    // For example, "a_b" becomes "a__b", which hosts show as "a_b".
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

bool wanted(GVariant* property_names, const char* name) {
  // A null or empty name list means every property is wanted, as dbusmenu clients use it.
  if (!property_names || g_variant_n_children(property_names) == 0) return true;
  GVariantIter iter;
  g_variant_iter_init(&iter, property_names);
  const gchar* each = nullptr;
  while (g_variant_iter_next(&iter, "&s", &each)) {
    if (g_strcmp0(each, name) == 0) return true;
  }
  return false;
}

std::string unique_bus_name() {
  static std::atomic<unsigned> counter{0};
  // The process id keeps names apart across processes, and the counter keeps them apart within
  // one. The second item made in process 1234 is named "org.kde.StatusNotifierItem-1234-2".
  return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

std::vector<std::uint8_t> rgba_to_network_argb(const RgbaImage& image) {
  std::vector<std::uint8_t> out(image.pixels.size());
  // Moves each pixel's alpha to the front: bytes r, g, b, a become a, r, g, b. The output has the
  // same size as the input, and a trailing partial pixel stays zero.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    out[i] = image.pixels[i + 3];
    out[i + 1] = image.pixels[i];
    out[i + 2] = image.pixels[i + 1];
    out[i + 3] = image.pixels[i + 2];
  }
  return out;
}

bool status_notifier_watcher_present(GDBusConnection* bus) {
  if (!bus) return false;
  GError* error = nullptr;
  // Asks the bus daemon whether anyone owns the watcher name.
  GVariantPtr reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
  if (!reply) {
    // Any failure, including a timeout, counts as no watcher.
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

SniItem::SniItem(GDBusConnection* bus, SniConfig config)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), config_(std::move(config)), bus_name_(unique_bus_name()) {}

Result<std::unique_ptr<SniItem>> SniItem::publish(GDBusConnection* bus, SniConfig config) {
  if (!bus) return std::unexpected(std::string("no session bus"));
  std::unique_ptr<SniItem> item(new SniItem(bus, std::move(config)));
  // On any failed step, `item` is destroyed on return, and the destructor undoes whatever steps
  // had already succeeded.
  if (auto done = item->export_objects(); !done) return std::unexpected(done.error());
  if (auto done = item->claim_bus_name(); !done) return std::unexpected(done.error());
  if (auto done = item->register_with_watcher(); !done) return std::unexpected(done.error());
  // The watch starts only after a successful registration. Its first callback reports the owner
  // recorded by register_with_watcher, so it does not register a second time.
  item->watcher_watch_ = g_bus_watch_name_on_connection(item->bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                        &SniItem::on_watcher_appeared, nullptr, item.get(),
                                                        nullptr);
  return item;
}

SniItem::~SniItem() {
  // The watch goes first, so on_watcher_appeared cannot run for an item being torn down.
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (item_registration_) g_dbus_connection_unregister_object(bus_.get(), item_registration_);
  if (menu_registration_) g_dbus_connection_unregister_object(bus_.get(), menu_registration_);
  if (name_owned_) {
    // Releases the name asynchronously without waiting for, or checking, the reply.
    g_dbus_connection_call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
}

Status SniItem::export_objects() {
  // Both descriptions are parsed before anything is registered, so a parse failure leaves nothing
  // exported.
  auto item_info = parse_node(kItemXml);
  if (!item_info) return std::unexpected(item_info.error());
  auto menu_info = parse_node(kMenuXml);
  if (!menu_info) return std::unexpected(menu_info.error());
  item_info_ = std::move(*item_info);
  menu_info_ = std::move(*menu_info);

  // The vtables are static, so they outlive every registration that points at them; no property
  // setter is given, so every property is read-only.
  static const GDBusInterfaceVTable item_vtable = {&SniItem::on_item_call, &SniItem::on_item_property, nullptr, {}};
  static const GDBusInterfaceVTable menu_vtable = {&SniItem::on_menu_call, &SniItem::on_menu_property, nullptr, {}};
  GError* error = nullptr;
  item_registration_ = g_dbus_connection_register_object(bus_.get(), kItemPath, item_info_->interfaces[0],
                                                         &item_vtable, this, nullptr, &error);
  if (!item_registration_) return std::unexpected(take_error_message(error, "cannot export the tray item"));
  menu_registration_ = g_dbus_connection_register_object(bus_.get(), kMenuPath, menu_info_->interfaces[0],
                                                         &menu_vtable, this, nullptr, &error);
  if (!menu_registration_) return std::unexpected(take_error_message(error, "cannot export the tray menu"));
  return {};
}

Status SniItem::claim_bus_name() {
  GError* error = nullptr;
  // 4: do not queue; the name carries our pid, so nobody else should hold it.
  GVariantPtr reply(g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", bus_name_.c_str(), 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                nullptr, &error));
  // A failed or timed-out call fails the publish.
  if (!reply) return std::unexpected(take_error_message(error, "cannot own the tray bus name"));
  guint32 result = 0;
  g_variant_get(reply.get(), "(u)", &result);
  // Only reply 1, primary owner, counts as success; any other answer means the name could not be
  // had.
  if (result != 1) return std::unexpected("the bus name " + bus_name_ + " is taken");
  name_owned_ = true;
  return {};
}

Status SniItem::register_with_watcher() {
  GError* error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(bus_.get(), kWatcherName, kWatcherPath, kWatcherName,
                                                "RegisterStatusNotifierItem",
                                                g_variant_new("(s)", bus_name_.c_str()), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
  // The name is registered, not the object path, so the watcher finds the item under bus_name_.
  if (!reply) return std::unexpected(take_error_message(error, "the notification-area watcher refused the icon"));
  GVariantPtr owner(g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner",
                                                g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
  // If the owner lookup fails, watcher_owner_ stays unset, and the first watch callback registers
  // the item again.
  if (owner) {
    const gchar* unique = nullptr;
    g_variant_get(owner.get(), "(&s)", &unique);
    watcher_owner_ = unique;
  }
  return {};
}

Status SniItem::set_tooltip(std::string_view tooltip) {
  // The new text is stored first, because hosts answer NewToolTip by reading the ToolTip property,
  // which is built from config_.tooltip.
  config_.tooltip = std::string(tooltip);
  GError* error = nullptr;
  // A null destination broadcasts the signal to every listener.
  if (!g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, "NewToolTip", nullptr,
                                     &error)) {
    return std::unexpected(take_error_message(error, "cannot announce the new tooltip"));
  }
  return {};
}

void SniItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  // A watcher that took the name after our registration (a restarted panel)
  // knows nothing of us.
  if (item->watcher_owner_ == owner) return;
  item->watcher_owner_ = owner;
  // Fire-and-forget: neither the reply nor an error from the new watcher is read.
  g_dbus_connection_call(item->bus_.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, nullptr, nullptr, nullptr);
}

GVariant* SniItem::item_property(std::string_view name) const {
  // Each branch returns a new floating GVariant. Null for an unknown name becomes an
  // UnknownProperty error in on_item_property.
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(config_.id.c_str());
  if (name == "Title") return g_variant_new_string(config_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  // Icon names are empty, so hosts draw the pixmaps instead.
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "IconPixmap") return pixmap_array(config_.icon);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "ToolTip") {
    // The tooltip fills the title slot; the icon name, the pixmaps and the description stay empty.
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), config_.tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // Points hosts at the dbusmenu object that export_objects registered.
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

GVariant* SniItem::on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                    GError** error, gpointer self) {
  GVariant* value = static_cast<SniItem*>(self)->item_property(name);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

void SniItem::on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  std::string name(method);
  gint32 x = 0;
  gint32 y = 0;
  // Only Activate and ContextMenu read coordinates; SecondaryActivate and Scroll are acknowledged
  // and do nothing else.
  if (name == "Activate" || name == "ContextMenu") g_variant_get(parameters, "(ii)", &x, &y);
  // Result<Json> first: a handler may end the event loop.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Activate") {
    if (item->config_.on_activate) item->config_.on_activate();
  } else if (name == "ContextMenu") {
    if (item->config_.on_context_menu) item->config_.on_context_menu(x, y);
  }
}

GVariant* SniItem::menu_item_properties(std::int32_t id, GVariant* property_names) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // The root, id 0, only says that its children form a submenu.
  if (id == 0) {
    if (wanted(property_names, "children-display")) {
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&props);
  }
  // The caller must have checked that id lies between 1 and the menu size.
  const TrayMenuItem& entry = config_.menu[static_cast<std::size_t>(id - 1)];
  // A separator gets only its type; a normal item gets an escaped label and is always enabled.
  if (entry.id.empty()) {
    if (wanted(property_names, "type")) g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
  } else {
    if (wanted(property_names, "label")) {
      g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(menu_label(entry.text).c_str()));
    }
    if (wanted(property_names, "enabled")) g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
  }
  // Every item, separators included, reports itself as visible.
  if (wanted(property_names, "visible")) g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&props);
}

GVariant* SniItem::menu_layout(std::int32_t parent, std::int32_t depth, GVariant* property_names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Only the root has children, and only for a depth other than 0. With three menu entries,
  // GetLayout(0, -1) returns the root with children 1, 2 and 3, each with an empty child list.
  if (parent == 0 && depth != 0) {
    for (std::size_t i = 0; i < config_.menu.size(); ++i) {
      auto id = static_cast<std::int32_t>(i + 1);
      GVariant* child = g_variant_new("(i@a{sv}@av)", id, menu_item_properties(id, property_names),
                                      g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
      g_variant_builder_add(&children, "v", child);
    }
  }
  // For a parent other than 0, the reply is that single item with no children.
  return g_variant_new("(i@a{sv}av)", parent, menu_item_properties(parent, property_names), &children);
}

bool SniItem::menu_event(std::int32_t id, std::string_view event) {
  // Same range as `known`: 0 to the menu size.
  if (id < 0 || static_cast<std::size_t>(id) > config_.menu.size()) return false;
  // Events on the root, and events other than "clicked", are accepted and ignored.
  if (id == 0 || event != "clicked") return true;
  std::string item_id = config_.menu[static_cast<std::size_t>(id - 1)].id;
  // Clicks on separators, whose id is empty, reach no callback.
  if (!item_id.empty() && config_.on_menu_item) config_.on_menu_item(item_id);
  return true;
}

void SniItem::on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  std::string_view name(method);
  // Valid ids run from 0, the root, to the number of menu entries inclusive.
  auto known = [item](gint32 id) { return id >= 0 && static_cast<std::size_t>(id) <= item->config_.menu.size(); };
  auto no_item = [invocation](gint32 id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
  };

  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    // The @as reference is owned here and released when the branch ends.
    GVariantPtr owned_names(names);
    if (!known(parent)) return no_item(parent);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", kMenuRevision, item->menu_layout(parent, depth, names)));
  } else if (name == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantPtr owned_ids(ids);
    GVariantPtr owned_names(names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    auto add = [&](gint32 id) {
      if (known(id)) g_variant_builder_add(&out, "(i@a{sv})", id, item->menu_item_properties(id, names));
    };
    // An empty id list asks for every item, the root included.
    if (g_variant_n_children(ids) == 0) {
      for (std::size_t id = 0; id <= item->config_.menu.size(); ++id) add(static_cast<gint32>(id));
    } else {
      GVariantIter iter;
      g_variant_iter_init(&iter, ids);
      // Unknown ids are skipped without adding any error.
      gint32 id = 0;
      while (g_variant_iter_next(&iter, "i", &id)) add(id);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    if (!known(id)) return no_item(id);
    // Sinks the floating dictionary so that it is freed on scope exit, whether or not the property
    // is found.
    GVariantPtr props(g_variant_ref_sink(item->menu_item_properties(id, nullptr)));
    GVariant* value = g_variant_lookup_value(props.get(), property, nullptr);
    if (!value) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s",
                                            property);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    // The reply tuple holds its own reference, so the one from the lookup is dropped here.
    g_variant_unref(value);
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    g_variant_get(parameters, "(i&svu)", &id, &event, &data, &timestamp);
    GVariantPtr owned_data(data);
    std::string event_name(event);
    if (!known(id)) return no_item(id);
    // Replies before running the callback, as on_item_call does.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    item->menu_event(id, event_name);
  } else if (name == "EventGroup") {
    GVariant* events = nullptr;
    g_variant_get(parameters, "(@a(isvu))", &events);
    GVariantPtr owned_events(events);
    std::vector<std::pair<gint32, std::string>> accepted;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 id = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, &data, &timestamp)) {
      // Event data is never read, so each value is released at once.
      g_variant_unref(data);
      if (known(id)) {
        // Event names are copied because `event` points into the message.
        accepted.emplace_back(id, event);
      } else {
        g_variant_builder_add(&errors, "i", id);
      }
    }
    // The reply lists only the ids that were unknown; the accepted events run after the reply has
    // gone out.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const auto& [each, what] : accepted) item->menu_event(each, what);
  } else if (name == "AboutToShow") {
    // The menu never changes, so no item ever needs an update before it is shown.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          method);
  }
}

GVariant* SniItem::on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                    GError** error, gpointer) {
  std::string_view property(name);
  // Version 3 of the dbusmenu protocol; the other properties are constant too.
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

}  // namespace zarnu::gtk_tray
