#include "platform/linux/gtk_platform.hpp"

#include <glib-unix.h>
#include <libnotify/notify.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "lib/acl/acl.hpp"
#include "lib/app_identity.hpp"
#include "lib/log.hpp"
#include "platform/linux/native_window.hpp"
#include "platform/linux/tray/tray_icons.hpp"

namespace zarnu::gtk {

namespace {

constexpr std::string_view kLogTarget = "zarnu_desktop::gtk";

std::string no_window(std::string_view label) { return "window not found: " + std::string(label); }

// A fresh key per process from the system's random source.
std::expected<std::string, std::string> random_key() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("getrandom: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : bytes) {
    key += digits[byte >> 4];
    key += digits[byte & 15];
  }
  return key;
}

Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor result;
  if (const char* model = gdk_monitor_get_model(monitor)) result.name = model;
  result.position = PhysicalPosition{area.x * scale, area.y * scale};
  result.size = PhysicalSize{static_cast<std::uint32_t>(area.width * scale),
                             static_cast<std::uint32_t>(area.height * scale)};
  result.scale_factor = scale;
  return result;
}

std::string page_url_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? std::string(uri) : std::string();
}

std::string local_page_url(const std::string& url) {
  // "index.html" and other relative names are pages of the embedded assets.
  if (url.find("://") != std::string::npos) return url;
  return std::string(kLocalOrigin) + "/" + url;
}

}  // namespace

std::expected<std::shared_ptr<GtkPlatform>, std::string> GtkPlatform::create(AssetSource assets) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  auto key = random_key();
  if (!key) return std::unexpected(key.error());
  std::shared_ptr<GtkPlatform> platform(new GtkPlatform(std::move(assets)));
  platform->bridge_key_ = std::move(*key);
  return platform;
}

GtkPlatform::GtkPlatform(AssetSource assets)
    : assets_(std::move(assets)), web_context_(webkit_web_context_new()), trays_(std::make_unique<gtk_tray::TrayIcons>()) {
  webkit_web_context_register_uri_scheme(
      web_context_.get(), kLocalScheme,
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkPlatform*>(self)->serve_local(request); },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalScheme);
}

GtkPlatform::~GtkPlatform() {
  windows_.clear();
  trays_.reset();
}

void GtkPlatform::enable_window_state(std::optional<std::filesystem::path> file) {
  window_state_ = std::make_unique<WindowStateKeeper>(std::move(file));
}

int GtkPlatform::run_event_loop(std::function<Status()> setup,
                                std::function<void(const std::string&)> on_setup_error) {
  main_.post([this, setup = std::move(setup), on_setup_error = std::move(on_setup_error)] {
    if (auto done = setup(); !done) on_setup_error(done.error());
  });
  // A session that ends the process with SIGTERM or SIGINT ends the loop the
  // ordinary way, so the window states are still written.
  auto on_signal = [](gpointer self) -> gboolean {
    static_cast<GtkPlatform*>(self)->exit(0);
    return G_SOURCE_CONTINUE;
  };
  guint term = g_unix_signal_add(SIGTERM, on_signal, this);
  guint interrupt = g_unix_signal_add(SIGINT, on_signal, this);
  main_.set_loop_running(true);
  if (!quit_requested_) gtk_main();
  g_source_remove(term);
  g_source_remove(interrupt);
  main_.set_loop_running(false);
  if (window_state_) {
    if (auto saved = window_state_->save(); !saved)
      log_message(LogLevel::Warn, kLogTarget, "cannot save the window state: " + saved.error());
  }
  return exit_code_;
}

void GtkPlatform::post_to_main(std::function<void()> job) { main_.post(std::move(job)); }

void GtkPlatform::exit(int code) {
  main_.post([this, code] {
    exit_code_ = code;
    quit_requested_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

NativeWindow* GtkPlatform::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Status GtkPlatform::on_window(std::string_view label, std::function<Status(NativeWindow&)> work) {
  return main_.call([this, label = std::string(label), work = std::move(work)]() -> Status {
    auto* window = find(label);
    if (!window) return std::unexpected(no_window(label));
    return work(*window);
  });
}

Status GtkPlatform::create_window(const WindowParams& params) {
  return main_.call([this, params]() -> Status {
    if (find(params.label)) return std::unexpected("a window with the label `" + params.label + "` already exists");
    auto owned = std::make_unique<NativeWindow>(*this, web_context_.get(), params, bridge::page_script(bridge_key_));
    auto& window = *owned;
    windows_.emplace(params.label, std::move(owned));
    GtkWindow* gtk_window = window.window();
    int scale = window.scale();
    if (params.position) {
      gtk_window_move(gtk_window, params.position->x / scale, params.position->y / scale);
    } else if (params.centered) {
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
      if (monitor) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        gint width = 0;
        gint height = 0;
        gtk_window_get_default_size(gtk_window, &width, &height);
        gtk_window_move(gtk_window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
      }
    }
    if (params.fullscreen) gtk_window_fullscreen(gtk_window);
    restore_window_state(window);
    window.load(local_page_url(params.url));
    if (params.visible) {
      gtk_widget_show(GTK_WIDGET(gtk_window));
      if (params.focused) gtk_window_present(gtk_window);
    }
    return {};
  });
}

void GtkPlatform::restore_window_state(NativeWindow& window) {
  if (!window_state_) return;
  SavedWindowState current;
  gint width = 0;
  gint height = 0;
  gtk_window_get_default_size(window.window(), &width, &height);
  int scale = window.scale();
  current.width = static_cast<std::uint32_t>(width * scale);
  current.height = static_cast<std::uint32_t>(height * scale);
  auto position = window.outer_position();
  current.x = position.x;
  current.y = position.y;
  auto monitors = available_monitors();
  auto plan = window_state_->window_created(window.label(), current, monitors ? *monitors : std::vector<Monitor>{});
  if (!plan) return;
  gtk_window_resize(window.window(), static_cast<gint>(plan->size.width) / scale,
                    static_cast<gint>(plan->size.height) / scale);
  if (plan->position) gtk_window_move(window.window(), plan->position->x / scale, plan->position->y / scale);
  if (plan->maximize) gtk_window_maximize(window.window());
}

bool GtkPlatform::has_window(std::string_view label) {
  auto found = main_.call([this, label = std::string(label)]() -> std::expected<bool, std::string> {
    return find(label) != nullptr;
  });
  return found && *found;
}

Status GtkPlatform::show_window(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    gtk_widget_show(GTK_WIDGET(window.window()));
    return {};
  });
}

Status GtkPlatform::hide_window(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    gtk_widget_hide(GTK_WIDGET(window.window()));
    return {};
  });
}

Status GtkPlatform::unminimize_window(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    gtk_window_deiconify(window.window());
    return {};
  });
}

Status GtkPlatform::focus_window(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    gtk_window_present(window.window());
    return {};
  });
}

Status GtkPlatform::destroy_window(std::string_view label) {
  return main_.call([this, label = std::string(label)]() -> Status {
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(no_window(label));
    auto owned = std::move(it->second);
    windows_.erase(it);
    listeners_.clear(label);
    return {};
  });
}

std::expected<bool, std::string> GtkPlatform::window_is_visible(std::string_view label) {
  return main_.call([this, label = std::string(label)]() -> std::expected<bool, std::string> {
    auto* window = find(label);
    if (!window) return std::unexpected(no_window(label));
    return gtk_widget_get_visible(GTK_WIDGET(window->window())) && !window->minimized();
  });
}

std::expected<bool, std::string> GtkPlatform::window_is_focused(std::string_view label) {
  return main_.call([this, label = std::string(label)]() -> std::expected<bool, std::string> {
    auto* window = find(label);
    if (!window) return std::unexpected(no_window(label));
    return gtk_window_is_active(window->window()) != FALSE;
  });
}

Status GtkPlatform::set_window_fullscreen(std::string_view label, bool fullscreen) {
  return on_window(label, [fullscreen](NativeWindow& window) -> Status {
    if (fullscreen)
      gtk_window_fullscreen(window.window());
    else
      gtk_window_unfullscreen(window.window());
    return {};
  });
}

Status GtkPlatform::set_window_position(std::string_view label, PhysicalPosition position) {
  return on_window(label, [position](NativeWindow& window) -> Status {
    gtk_window_move(window.window(), position.x / window.scale(), position.y / window.scale());
    return {};
  });
}

Status GtkPlatform::set_window_size(std::string_view label, PhysicalSize size) {
  return on_window(label, [size](NativeWindow& window) -> Status {
    int scale = window.scale();
    gtk_window_resize(window.window(), static_cast<gint>(size.width) / scale, static_cast<gint>(size.height) / scale);
    return {};
  });
}

Status GtkPlatform::set_overlay_icon(std::string_view label, const std::optional<RgbaImage>&) {
  return on_window(label, [](NativeWindow&) -> Status {
    return std::unexpected(std::string("the overlay icon is not available on this desktop yet"));
  });
}

void GtkPlatform::set_window_event_hook(std::string_view label, WindowEventHook hook) {
  (void)on_window(label, [hook = std::move(hook)](NativeWindow& window) mutable -> Status {
    window.hook() = std::move(hook);
    return {};
  });
}

void GtkPlatform::prevent_close(std::string_view label) {
  // Only meaningful inside the hook, which runs on the main thread.
  if (main_.is_current()) close_prevented_for_ = std::string(label);
}

std::expected<WindowFacts, std::string> GtkPlatform::window_facts(std::string_view label) {
  return main_.call([this, label = std::string(label)]() -> std::expected<WindowFacts, std::string> {
    auto* window = find(label);
    if (!window) return std::unexpected(no_window(label));
    GtkWindow* gtk_window = window->window();
    int scale = window->scale();
    WindowFacts facts;
    if (const char* title = gtk_window_get_title(gtk_window)) facts.title = title;
    facts.outer_position = window->outer_position();
    facts.inner_size = window->inner_size();
    facts.outer_size = facts.inner_size;
    facts.inner_position = facts.outer_position;
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window))) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk_window, &frame);
      gint x = 0;
      gint y = 0;
      gdk_window_get_origin(gdk_window, &x, &y);
      facts.outer_position = PhysicalPosition{frame.x * scale, frame.y * scale};
      facts.outer_size = PhysicalSize{static_cast<std::uint32_t>(frame.width * scale),
                                      static_cast<std::uint32_t>(frame.height * scale)};
      facts.inner_position = PhysicalPosition{x * scale, y * scale};
    }
    facts.scale_factor = scale;
    facts.maximized = window->maximized();
    facts.minimized = window->minimized();
    facts.fullscreen = window->fullscreen();
    facts.decorated = gtk_window_get_decorated(gtk_window) != FALSE;
    facts.resizable = gtk_window_get_resizable(gtk_window) != FALSE;
    return facts;
  });
}

Status GtkPlatform::toggle_window_maximized(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    if (window.maximized())
      gtk_window_unmaximize(window.window());
    else
      gtk_window_maximize(window.window());
    return {};
  });
}

std::expected<std::vector<Monitor>, std::string> GtkPlatform::available_monitors() {
  return main_.call([]() -> std::expected<std::vector<Monitor>, std::string> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    std::vector<Monitor> monitors;
    for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i)
      monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    return monitors;
  });
}

std::expected<std::optional<Monitor>, std::string> GtkPlatform::primary_monitor() {
  return main_.call([]() -> std::expected<std::optional<Monitor>, std::string> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return std::optional<Monitor>{};
    return std::optional<Monitor>{monitor_of(monitor)};
  });
}

bool GtkPlatform::window_event(NativeWindow& window, WindowEvent event) {
  WindowEventHook hook = window.hook();
  std::string label = window.label();
  close_prevented_for_.reset();
  if (hook) hook(label, event);
  bool prevented = event == WindowEvent::CloseRequested && close_prevented_for_ == label;
  close_prevented_for_.reset();
  return prevented;
}

void GtkPlatform::window_placed(NativeWindow& window) {
  if (window_state_) window_state_->window_placed(window.label(), window.outer_position(), window.inner_size());
}

void GtkPlatform::window_maximized(NativeWindow& window, bool maximized) {
  if (window_state_) window_state_->window_maximized(window.label(), maximized);
}

void GtkPlatform::document_committed(NativeWindow& window) {
  listeners_.clear(window.label());
  window.release_unanswered();
}

void GtkPlatform::window_gone(NativeWindow& window) {
  std::string label = window.label();
  WindowEventHook hook = window.hook();
  listeners_.clear(label);
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second.get() != &window) return;
  auto owned = std::move(it->second);
  windows_.erase(it);
  if (hook) hook(label, WindowEvent::Destroyed);
}

Status GtkPlatform::emit_event(std::string_view event, const Json& payload) {
  return main_.call([this, event = std::string(event), payload]() -> Status {
    return emit_on_main(std::nullopt, event, payload);
  });
}

Status GtkPlatform::emit_on_main(std::optional<std::string_view> target, std::string_view event,
                                 const Json& payload) {
  std::string script;
  for (auto& [label, window] : windows_) {
    if (target && label != *target) continue;
    if (!listeners_.listens(label, event)) continue;
    if (script.empty()) script = bridge::event_delivery_script(event, payload);
    webkit_web_view_evaluate_javascript(window->view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
  return {};
}

PendingReply::PendingReply(const MainThread& main, WebKitScriptMessageReply* reply, JSCContext* context)
    : main_(main), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
  // WebKit objects are released on the thread that owns them.
  auto release = [reply = reply_, context = context_] {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  if (main_.is_current())
    release();
  else
    main_.post(release);
}

void PendingReply::answer(const CommandReply& answer) {
  if (answered_) return;
  answered_ = true;
  std::string text = bridge::reply_envelope(answer);
  GObjectPtr<JSCValue> value(jsc_value_new_string(context_, text.c_str()));
  webkit_script_message_reply_return_value(reply_, value.get());
}

void GtkPlatform::answer_page(const std::shared_ptr<PendingReply>& reply, const CommandReply& answer) {
  reply->answer(answer);
}

void GtkPlatform::page_message(NativeWindow& window, JSCValue* value, WebKitScriptMessageReply* raw_reply) {
  std::optional<bridge::PageMessage> message;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    message = bridge::parse_page_message(text.get(), bridge_key_);
  }
  if (!message) {  // not from our page script
    window.hold_unanswered(raw_reply);
    return;
  }

  std::string label = window.label();
  std::string page_url = page_url_of(window.view());
  if (!bridge::same_origin_text(message->page_url, page_url)) {
    window.hold_unanswered(raw_reply);
    return;
  }
  auto reply = std::make_shared<PendingReply>(main_, raw_reply, jsc_value_get_context(value));
  const std::string& command = message->command;

  if (access_check_) {
    if (auto allowed = access_check_(label, page_url, command); !allowed) {
      answer_page(reply, CommandReply{false, Json(allowed.error()).dump()});
      return;
    }
  }
  const Json* args = std::get_if<Json>(&message->body);
  static const Json no_args = Json::object();
  if (handle_event_operation(window, command, args ? *args : no_args, reply)) return;

  auto app = app_.lock();
  if (!command_handler_ || !app) {
    answer_page(reply, CommandReply{false, Json(acl::not_found_text(command)).dump()});
    return;
  }
  // The answer may come from another thread; the reply is used on this one.
  Responder responder([this, reply](CommandReply answer) {
    main_.post([this, reply, answer = std::move(answer)] { answer_page(reply, answer); });
  });
  CommandCall call{command, std::move(message->body), label, page_url, app, std::move(responder)};
  if (!command_handler_(std::move(call))) answer_page(reply, CommandReply{false, Json(acl::not_found_text(command)).dump()});
}

bool GtkPlatform::handle_event_operation(NativeWindow& window, std::string_view command, const Json& args,
                                         const std::shared_ptr<PendingReply>& reply) {
  auto fail = [&](const std::string& text) { answer_page(reply, CommandReply{false, Json(text).dump()}); };
  auto done = [&] { answer_page(reply, CommandReply{true, "null"}); };
  if (command == acl::kEventListen || command == acl::kEventUnlisten) {
    auto parsed = bridge::listen_args(args);
    if (!parsed) {
      fail(parsed.error());
    } else {
      if (command == acl::kEventListen)
        listeners_.listen(window.label(), parsed->event, parsed->id);
      else
        listeners_.unlisten(window.label(), parsed->event, parsed->id);
      done();
    }
    return true;
  }
  if (command == acl::kEventEmit || command == acl::kEventEmitTo) {
    auto parsed = bridge::emit_args(args, command == acl::kEventEmitTo);
    if (!parsed) {
      fail(parsed.error());
    } else {
      std::optional<std::string_view> target;
      if (parsed->target) target = *parsed->target;
      (void)emit_on_main(target, parsed->event, parsed->payload);
      done();
    }
    return true;
  }
  return false;
}

void GtkPlatform::serve_local(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> content;
  if (assets_ && path) content = assets_(path);
  if (!content) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded asset at %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(content->data(), content->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  std::string_view name(path);
  const char* type = name.ends_with(".html") ? "text/html" : "application/octet-stream";
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(content->size()), type);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

Status GtkPlatform::create_tray_icon(TrayParams params) {
  return main_.call([this, params = std::move(params)]() mutable -> Status { return trays_->create(std::move(params)); });
}

bool GtkPlatform::has_tray_icon(std::string_view id) {
  auto found = main_.call([this, id = std::string(id)]() -> std::expected<bool, std::string> { return trays_->has(id); });
  return found && *found;
}

Status GtkPlatform::set_tray_tooltip(std::string_view id, std::string_view tooltip) {
  return main_.call([this, id = std::string(id), tooltip = std::string(tooltip)]() -> Status {
    return trays_->set_tooltip(id, tooltip);
  });
}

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

namespace zarnu {

std::expected<std::shared_ptr<DesktopBackend>, std::string> create_desktop_backend(AssetSource assets) {
  auto platform = gtk::GtkPlatform::create(std::move(assets));
  if (!platform) return std::unexpected(platform.error());
  return std::shared_ptr<DesktopBackend>(std::move(*platform));
}

}  // namespace zarnu
