/*
 * Exercises the tray item against a private D-Bus session bus that each test starts for itself,
 * with one connection for the item and a second one acting as the desktop's client. Where a test
 * needs it, a fake StatusNotifierWatcher runs on its own thread and main context and records
 * registrations. Client calls are sent asynchronously, and their replies are collected by pumping
 * the default main context. The item serves its calls on that same context, so both sides progress
 * on the test thread. The tests cover registration, the exported properties and icon byte order,
 * activation and context-menu routing, menu layout and events, tooltip change signals, failure
 * without a watcher, and registering again after the watcher restarts.
 */
#include "platform/linux/tray/sni_item.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "support/private_session_bus.hpp"

namespace zarnu::gtk_tray {
namespace {

using namespace std::chrono_literals;

// Opens a new connection that authenticates as a client and joins the bus as a peer with a unique
// name. On failure it records a non-fatal test failure and returns an empty pointer, so callers
// must check the result.
GObjectPtr<GDBusConnection> connect(const std::string& address) {
  GError* error = nullptr;
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GObjectPtr<GDBusConnection> bus(
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error));
  EXPECT_TRUE(bus) << take_error_message(error, "no bus");
  return bus;
}

// Runs the default main context (where the item's calls are served) until
// `done` holds or five seconds pass.
template <class Done>
bool pump_until(Done done) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Passing FALSE keeps the iteration from blocking, so the deadline is checked at least once
    // per millisecond sleep instead of hanging on an idle context.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Filled in by the reply callback. `value` is null exactly when the call failed, and `error` then
// holds the message.
struct CallResult {
  bool done = false;
  GVariantPtr value;
  std::string error;
};

// A method call from the test's own connection while the item is served.
CallResult call(GDBusConnection* bus, const std::string& name, const char* path, const char* interface,
                const char* method, GVariant* parameters) {
  CallResult result;
  // The call has to be asynchronous. The item's handler runs on this thread's default context,
  // which only pump_until iterates, so a blocking call here would wait out its 3000 ms time-out
  // without the item ever answering.
  g_dbus_connection_call(
      bus, name.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer out) {
        auto* r = static_cast<CallResult*>(out);
        GError* error = nullptr;
        r->value.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), async, &error));
        if (!r->value) r->error = take_error_message(error, "failed");
        r->done = true;
      },
      &result);
  // `result` lives on this frame and the callback writes into it, so control returns only after
  // `done` has been set or the pump gives up.
  EXPECT_TRUE(pump_until([&] { return result.done; }));
  return result;
}

// Properties.Get replies with a one-element tuple holding a variant. The variant's content is
// unwrapped and returned as an owned reference, or null if the call failed.
GVariantPtr property(GDBusConnection* bus, const std::string& name, const char* path, const char* interface,
                     const char* property) {
  auto result = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", interface, property));
  EXPECT_TRUE(result.value) << result.error;
  if (!result.value) return nullptr;
  GVariant* inner = nullptr;
  g_variant_get(result.value.get(), "(v)", &inner);
  return GVariantPtr(inner);
}

// A StatusNotifierWatcher on a thread and connection of its own, as a
// desktop's panel would run it; it only records who registers.
class FakeWatcher {
 public:
  // `thread_` is declared last, so the mutex, condition variable and flags are constructed before
  // serve starts on the new thread. The constructor blocks for up to five seconds until serve has
  // requested the watcher name and created its loop.
  explicit FakeWatcher(std::string address) : thread_([this, address] { serve(address); }) {
    std::unique_lock lock(mutex_);
    ready_cv_.wait_for(lock, 5s, [this] { return ready_; });
  }
  ~FakeWatcher() {
    {
      std::lock_guard lock(mutex_);
      // Quitting under the lock pairs with serve setting `loop_` under the same lock. join then
      // waits for serve to unregister the object and close the connection.
      if (loop_) g_main_loop_quit(loop_);
    }
    thread_.join();
  }
  // Returns a copy taken under the lock, because the method handler appends to `registered_` on
  // the watcher thread.
  std::vector<std::string> registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }

 private:
  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // Making a fresh context thread-default before connecting means the connection's dispatch and
    // the registered object's calls run on this context. This keeps the watcher independent of the
    // test thread's pumping.
    g_main_context_push_thread_default(context);
    {
      auto bus = connect(address);
      static const char* xml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
        <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
        </interface></node>)xml";
      GDBusNodeInfoPtr info(g_dbus_node_info_new_for_xml(xml, nullptr));
      // Method handler and property getter, in that order. IsStatusNotifierHostRegistered always
      // reads as true, and each registration is stored as the service argument, " from ", and the
      // caller's unique name.
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer self) {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            auto* watcher = static_cast<FakeWatcher*>(self);
            {
              std::lock_guard lock(watcher->mutex_);
              watcher->registered_.push_back(std::string(service) + " from " + sender);
            }
            // RegisterStatusNotifierItem has no out arguments, so a null value sends an empty
            // reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
             gpointer) -> GVariant* { return g_variant_new_boolean(TRUE); },
          nullptr,
          {}};
      // The XML declares a single interface, so index 0 is the watcher interface. `this` is the
      // user data the method handler casts back, and `id` is used to unregister it at shutdown.
      guint id = g_dbus_connection_register_object(bus.get(), kWatcherPath, info->interfaces[0], &vtable, this,
                                                   nullptr, nullptr);
      // The object is registered before the name is requested, so anyone who sees the name appear
      // finds the object already there. The reply is only held so that it is released.
      GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", kWatcherName, 4u), nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr));
      GMainLoop* loop = g_main_loop_new(context, FALSE);
      {
        std::lock_guard lock(mutex_);
        // `loop_` and `ready_` are published together, so by the time the constructor returns the
        // destructor can always find a loop to quit.
        loop_ = loop;
        ready_ = true;
      }
      ready_cv_.notify_all();
      g_main_loop_run(loop);
      {
        std::lock_guard lock(mutex_);
        // Cleared before the unref so that no other thread can reach the freed loop through
        // `loop_`.
        loop_ = nullptr;
      }
      g_main_loop_unref(loop);
      g_dbus_connection_unregister_object(bus.get(), id);
      // Closing the connection gives up the watcher's bus name, so a later FakeWatcher on the same
      // bus can own it again.
      g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    }
    // The context is popped only after the inner scope has destroyed `bus`, so the connection is
    // finalized while its context is still thread-default.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Guards `ready_`, `loop_` and `registered_`, which are shared between the test thread and the
  // watcher thread.
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  GMainLoop* loop_ = nullptr;
  std::vector<std::string> registered_;
  std::thread thread_;
};

// Pixels are in RGBA order. The IconPixmap check at the end of the first test expects the same two
// pixels reordered to alpha first.
RgbaImage two_pixel_icon() {
  // Opaque red, then half-transparent blue.
  return RgbaImage{2, 1, {0xff, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0x80}};
}

class SniItemTest : public ::testing::Test {
 protected:
  // Each test gets its own bus daemon, so names and registrations never carry over between tests.
  // The item and the client are separate peers on that bus.
  void SetUp() override {
    auto started = testing::PrivateSessionBus::start();
    ASSERT_TRUE(started) << started.error();
    daemon_ = std::move(*started);
    item_bus_ = connect(daemon_->address());
    client_ = connect(daemon_->address());
    ASSERT_TRUE(item_bus_ && client_);
  }

  SniConfig config() {
    SniConfig config;
    config.id = "zarnu-tiv-main";
    config.title = "title";
    config.tooltip = "زارنو کسبوکار";
    config.icon = two_pixel_icon();
    // The empty entry is expected back as a separator, and the single underscore in "dis_play" as
    // a doubled one in the menu layout. Layout ids follow this order: 1 is "open" and 4 is "quit".
    config.menu = {{"open", "باز کردن"}, {"display", "dis_play"}, {"", ""}, {"quit", "خروج"}};
    // The handlers only record what reached them into fixture fields, which the tests then
    // compare.
    config.on_menu_item = [this](std::string_view id) { chosen_.emplace_back(id); };
    config.on_activate = [this] { ++activations_; };
    config.on_context_menu = [this](int x, int y) { context_menus_.emplace_back(x, y); };
    return config;
  }

  std::unique_ptr<testing::PrivateSessionBus> daemon_;
  GObjectPtr<GDBusConnection> item_bus_;
  GObjectPtr<GDBusConnection> client_;
  std::vector<std::string> chosen_;
  int activations_ = 0;
  std::vector<std::pair<int, int>> context_menus_;
};

TEST_F(SniItemTest, RegistersWithTheWatcherAndExportsItsProperties) {
  FakeWatcher watcher(daemon_->address());
  // Passing this check shows the watcher's name is owned before publish runs.
  ASSERT_TRUE(status_notifier_watcher_present(item_bus_.get()));
  auto item = SniItem::publish(item_bus_.get(), config());
  ASSERT_TRUE(item) << item.error();
  const std::string& name = (*item)->bus_name();

  // Read straight after publish, with no pumping, so registration must already be complete when
  // publish returns.
  auto registered = watcher.registered();
  ASSERT_EQ(registered.size(), 1u);
  // The text before the first space is the registered service, which has to be the item's own bus
  // name.
  EXPECT_EQ(registered[0].substr(0, registered[0].find(' ')), name);
  EXPECT_TRUE(name.starts_with("org.kde.StatusNotifierItem-"));

  auto id = property(client_.get(), name, kItemPath, kItemInterface, "Id");
  ASSERT_TRUE(id);
  EXPECT_STREQ(g_variant_get_string(id.get(), nullptr), "zarnu-tiv-main");
  auto menu = property(client_.get(), name, kItemPath, kItemInterface, "Menu");
  ASSERT_TRUE(menu);
  EXPECT_STREQ(g_variant_get_string(menu.get(), nullptr), kMenuPath);

  auto tooltip = property(client_.get(), name, kItemPath, kItemInterface, "ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* title = nullptr;
  // In the ToolTip struct, child 2 is the title, after the icon name and the pixmap array.
  g_variant_get_child(tooltip.get(), 2, "&s", &title);
  EXPECT_STREQ(title, "زارنو کسبوکار");

  // ARGB32 in network byte order: alpha first.
  auto pixmaps = property(client_.get(), name, kItemPath, kItemInterface, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
  GVariantPtr pixmap(g_variant_get_child_value(pixmaps.get(), 0));
  gint32 width = 0;
  gint32 height = 0;
  GVariant* data = nullptr;
  // "@ay" keeps the pixel bytes as a GVariant reference, which `bytes` then owns.
  g_variant_get(pixmap.get(), "(ii@ay)", &width, &height, &data);
  GVariantPtr bytes(data);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  gsize size = 0;
  auto* raw = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
  // Each RGBA pixel is rotated so that alpha comes first. Opaque red ff,00,00,ff becomes
  // ff,ff,00,00, and half-transparent blue 00,00,ff,80 becomes 80,00,00,ff.
  EXPECT_EQ(std::vector<std::uint8_t>(raw, raw + size),
            (std::vector<std::uint8_t>{0xff, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0xff}));
}

TEST_F(SniItemTest, ActivateAndContextMenuReachTheirHandlers) {
  FakeWatcher watcher(daemon_->address());
  auto item = SniItem::publish(item_bus_.get(), config());
  ASSERT_TRUE(item) << item.error();
  const std::string& name = (*item)->bus_name();

  // A non-null value means the method returned its empty reply rather than an error. The count
  // must then reach 2 after the two Activate calls.
  EXPECT_TRUE(call(client_.get(), name, kItemPath, kItemInterface, "Activate", g_variant_new("(ii)", 5, 6)).value);
  EXPECT_TRUE(call(client_.get(), name, kItemPath, kItemInterface, "Activate", g_variant_new("(ii)", 5, 6)).value);
  EXPECT_EQ(activations_, 2);
  EXPECT_TRUE(
      call(client_.get(), name, kItemPath, kItemInterface, "SecondaryActivate", g_variant_new("(ii)", 1, 1)).value);
  // SecondaryActivate is answered but touches neither the activation count nor the context-menu
  // list.
  EXPECT_EQ(activations_, 2);
  EXPECT_TRUE(context_menus_.empty());
  EXPECT_TRUE(call(client_.get(), name, kItemPath, kItemInterface, "ContextMenu", g_variant_new("(ii)", 7, 8)).value);
  // ContextMenu hands its coordinates through unchanged and does not count as an activation.
  EXPECT_EQ(context_menus_, (std::vector<std::pair<int, int>>{{7, 8}}));
  EXPECT_EQ(activations_, 2);
}

TEST_F(SniItemTest, MenuLayoutAndClicks) {
  FakeWatcher watcher(daemon_->address());
  auto item = SniItem::publish(item_bus_.get(), config());
  ASSERT_TRUE(item) << item.error();
  const std::string& name = (*item)->bus_name();

  // Asks for the whole tree from the root (parent 0, depth -1, no property filter). The reply is
  // the revision followed by the root as (id, properties, children).
  auto layout = call(client_.get(), name, kMenuPath, kMenuInterface, "GetLayout",
                     g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_TRUE(layout.value) << layout.error;
  GVariantPtr root(g_variant_get_child_value(layout.value.get(), 1));
  GVariantPtr children(g_variant_get_child_value(root.get(), 2));
  // Each child arrives boxed in a variant holding (id, properties, children), which is why the
  // loop unwraps it before reading the properties at index 1.
  ASSERT_EQ(g_variant_n_children(children.get()), 4u);
  std::vector<std::string> seen;
  for (gsize i = 0; i < 4; ++i) {
    GVariantPtr boxed(g_variant_get_child_value(children.get(), i));
    GVariantPtr child(g_variant_get_variant(boxed.get()));
    GVariantPtr props(g_variant_get_child_value(child.get(), 1));
    const gchar* text = nullptr;
    if (g_variant_lookup(props.get(), "label", "&s", &text)) {
      seen.emplace_back(text);
    } else if (g_variant_lookup(props.get(), "type", "&s", &text)) {
      seen.emplace_back(std::string("type=") + text);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"باز کردن", "dis__play", "type=separator", "خروج"}));

  auto click = [&](int id, const char* event) {
    return call(client_.get(), name, kMenuPath, kMenuInterface, "Event",
                g_variant_new("(isvu)", id, event, g_variant_new_string(""), 0u));
  };
  // Only id 4 ("quit") being clicked reaches on_menu_item. The hover, the separator at 3 and the
  // root at 0 are answered without choosing anything, and the unknown id 9 gets an error reply.
  EXPECT_TRUE(click(4, "clicked").value);
  EXPECT_TRUE(click(1, "hovered").value);
  EXPECT_TRUE(click(3, "clicked").value);  // the separator
  EXPECT_TRUE(click(0, "clicked").value);  // the root
  EXPECT_FALSE(click(9, "clicked").value);
  EXPECT_EQ(chosen_, (std::vector<std::string>{"quit"}));

  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  g_variant_builder_add(&events, "(isvu)", 2, "clicked", g_variant_new_string(""), 0u);
  g_variant_builder_add(&events, "(isvu)", 12, "clicked", g_variant_new_string(""), 0u);
  // EventGroup answers with the ids it could not handle. Here 12 is unknown and 2 maps to
  // "display", so one error comes back and "display" is appended to `chosen_`.
  auto group = call(client_.get(), name, kMenuPath, kMenuInterface, "EventGroup", g_variant_new("(a(isvu))", &events));
  ASSERT_TRUE(group.value) << group.error;
  GVariantPtr errors(g_variant_get_child_value(group.value.get(), 0));
  ASSERT_EQ(g_variant_n_children(errors.get()), 1u);
  EXPECT_EQ(chosen_, (std::vector<std::string>{"quit", "display"}));
}

TEST_F(SniItemTest, NewTooltipIsAnnouncedAndServed) {
  FakeWatcher watcher(daemon_->address());
  auto item = SniItem::publish(item_bus_.get(), config());
  ASSERT_TRUE(item) << item.error();
  const std::string& name = (*item)->bus_name();

  int announced = 0;
  // The signal is delivered on `client_`'s context, which is this thread's default one, so
  // pump_until below runs the counting callback.
  guint subscription = g_dbus_connection_signal_subscribe(
      client_.get(), name.c_str(), kItemInterface, "NewToolTip", kItemPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &announced, nullptr);
  // The match rule must reach the daemon before the signal is sent.
  call(client_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr);

  // set_tooltip both stores the new text and emits NewToolTip, which is checked by the signal
  // count and then by reading the property back.
  ASSERT_TRUE((*item)->set_tooltip("زارنو کسبوکار (3)"));
  EXPECT_TRUE(pump_until([&] { return announced == 1; }));
  auto tooltip = property(client_.get(), name, kItemPath, kItemInterface, "ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* title = nullptr;
  g_variant_get_child(tooltip.get(), 2, "&s", &title);
  EXPECT_STREQ(title, "زارنو کسبوکار (3)");
  // Unsubscribing before returning matters because the callback holds a pointer to the local
  // `announced`.
  g_dbus_connection_signal_unsubscribe(client_.get(), subscription);
}

TEST_F(SniItemTest, WithoutAWatcherPublishingFailsSoTheCallerFallsBack) {
  // No FakeWatcher is started, so the watcher name has no owner on this fresh bus.
  EXPECT_FALSE(status_notifier_watcher_present(item_bus_.get()));
  auto item = SniItem::publish(item_bus_.get(), config());
  EXPECT_FALSE(item);
}

TEST_F(SniItemTest, RegistersAgainWithARestartedWatcher) {
  std::unique_ptr<SniItem> item;
  {
    FakeWatcher first(daemon_->address());
    auto published = SniItem::publish(item_bus_.get(), config());
    ASSERT_TRUE(published) << published.error();
    // The item is moved out so it outlives `first`. When `first` is destroyed it closes its
    // connection and gives up the watcher name.
    item = std::move(*published);
  }
  FakeWatcher second(daemon_->address());
  // The registration must come from the item by itself once `second` owns the name. The item
  // reacts on the default context, which pump_until drives.
  EXPECT_TRUE(pump_until([&] { return second.registered().size() == 1; }));
}

}  // namespace
}  // namespace zarnu::gtk_tray
