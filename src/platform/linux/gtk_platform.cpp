/*
 * Creates the GTK backend and runs its loop. create initialises GTK, makes a fresh bridge key and
 * wires the bridge to post jobs and run scripts through this platform, and the constructor
 * registers the local scheme on its own web context. run_event_loop queues the setup, turns
 * SIGTERM and SIGINT into exit(0), runs gtk_main and saves the window state afterwards. The window
 * callbacks pass hooks, placement and page resets to the bridge and the state keeper, and
 * window_gone removes a window from windows_.
 */
#include "platform/linux/gtk_platform.hpp"

#include <glib-unix.h>

#include "base/log.hpp"
#include "os/random.hpp"
#include "platform/linux/native_window.hpp"
#include "platform/linux/tray/tray_icons.hpp"
#include "platform/page_errors.hpp"

namespace zarnu::gtk {

namespace {

constexpr std::string_view kLogTarget = "zarnu_desktop::gtk";

// A fresh key per process from the system's random source, as hex text.
Result<std::string> random_key() {
  std::uint8_t bytes[32];
  if (auto filled = os::fill_random(bytes); !filled) return std::unexpected(filled.error());
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  // The 32 bytes become 64 hex digits, high nibble first: byte 0xA7 gives "a7".
  for (std::uint8_t byte : bytes) {
    key += digits[byte >> 4];
    key += digits[byte & 15];
  }
  return key;
}

// The WebKit script-message handler, as a function that posts one text and
// returns a Promise of the reply.
constexpr std::string_view kPostExpression =
    "(function () { var h = window.webkit && window.webkit.messageHandlers && "
    "window.webkit.messageHandlers.zarnu; return h && h.postMessage.bind(h); })()";

}  // namespace

Result<std::shared_ptr<GtkPlatform>> GtkPlatform::create(AssetSource assets) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  auto key = random_key();
  if (!key) return std::unexpected(key.error());
  // The constructor is private, so make_shared cannot reach it; the bridge host captures the raw
  // `self`, and the platform owns that bridge.
  std::shared_ptr<GtkPlatform> platform(new GtkPlatform(std::move(assets)));
  GtkPlatform* self = platform.get();
  platform->bridge_ = std::make_unique<bridge::PageBridge>(
      std::move(*key), std::string(kPostExpression),
      bridge::BridgeHost{[self](std::function<void()> job) { self->post_to_main(std::move(job)); },
                         [self](std::string_view label, const std::string& script) { self->run_script(label, script); }});
  return platform;
}

GtkPlatform::GtkPlatform(AssetSource assets)
    : assets_(std::move(assets)), web_context_(webkit_web_context_new()), trays_(std::make_unique<gtk_tray::TrayIcons>()) {
  // The handler receives the raw `this` with no destroy notify.
  webkit_web_context_register_uri_scheme(
      web_context_.get(), kLocalScheme,
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkPlatform*>(self)->serve_local(request); },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  // The local scheme is treated as a secure origin and may take part in CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalScheme);
}

GtkPlatform::~GtkPlatform() {
  // The windows go first, while the bridge and other members still exist, then the tray icons.
  windows_.clear();
  trays_.reset();
}

void GtkPlatform::enable_window_state(std::optional<std::filesystem::path> file) {
  window_state_ = std::make_unique<WindowStateKeeper>(std::move(file));
}

int GtkPlatform::run_event_loop(std::function<Status()> setup,
                                std::function<void(const std::string&)> on_setup_error) {
  // The setup runs as a queued job inside the loop; if it fails, its error goes to on_setup_error
  // and the loop keeps running.
  main_.post([this, setup = std::move(setup), on_setup_error = std::move(on_setup_error)] {
    if (auto done = setup(); !done) on_setup_error(done.error());
  });
  // A session that ends the process with SIGTERM or SIGINT ends the loop the
  // ordinary way, so the window states are still written.
  auto on_signal = [](gpointer self) -> gboolean {
    static_cast<GtkPlatform*>(self)->exit(0);
    // The handler stays installed, so a second signal posts one more exit.
    return G_SOURCE_CONTINUE;
  };
  guint term = g_unix_signal_add(SIGTERM, on_signal, this);
  guint interrupt = g_unix_signal_add(SIGINT, on_signal, this);
  main_.set_loop_running(true);
  // If an exit job already ran before the loop, gtk_main is skipped, because gtk_main_quit had no
  // loop to end then.
  if (!quit_requested_) gtk_main();
  g_source_remove(term);
  g_source_remove(interrupt);
  main_.set_loop_running(false);
  // The state is saved after every end of the loop, including one caused by a signal; a failed
  // save is only logged.
  if (window_state_) {
    if (auto saved = window_state_->save(); !saved)
      log_message(LogLevel::Warn, kLogTarget, "cannot save the window state: " + saved.error());
  }
  // This is 0 unless an exit job set it.
  return exit_code_;
}

void GtkPlatform::post_to_main(std::function<void()> job) { main_.post(std::move(job)); }

void GtkPlatform::exit(int code) {
  main_.post([this, code] {
    exit_code_ = code;
    quit_requested_ = true;
    // Outside the loop, only the request is marked, and run_event_loop acts on it.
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
    if (!window) return std::unexpected(no_window_text(label));
    return work(*window);
  });
}

bool GtkPlatform::window_event(NativeWindow& window, WindowEvent event) {
  // The hook and label are copied first, so the hook may change or destroy the window.
  WindowEventHook hook = window.hook();
  std::string label = window.label();
  // Clearing before and after the hook means only a mark set for this label during this
  // CloseRequested call counts.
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
  // A new document loses its listeners, and the replies held from the old page are released.
  bridge_->forget_listeners(window.label());
  window.release_unanswered();
}

void GtkPlatform::window_gone(NativeWindow& window) {
  std::string label = window.label();
  WindowEventHook hook = window.hook();
  bridge_->forget_listeners(label);
  auto it = windows_.find(label);
  // A label that is missing, or that now belongs to a different window, is left as it is.
  if (it == windows_.end() || it->second.get() != &window) return;
  // `owned` keeps the window alive until return, so the hook runs after the entry has left the
  // map.
  auto owned = std::move(it->second);
  windows_.erase(it);
  if (hook) hook(label, WindowEvent::Destroyed);
}

}  // namespace zarnu::gtk

namespace zarnu {

// Hands the GTK platform out as a DesktopBackend and passes on create's error text unchanged.
Result<std::shared_ptr<DesktopBackend>> create_desktop_backend(AssetSource assets) {
  auto platform = gtk::GtkPlatform::create(std::move(assets));
  if (!platform) return std::unexpected(platform.error());
  return std::shared_ptr<DesktopBackend>(std::move(*platform));
}

}  // namespace zarnu
