/*
 * Builds one top-level GTK window holding a WebKit view and turns its GTK and WebKit signals into
 * calls on the owning GtkPlatform. The constructor sets up a user content manager with the bridge
 * and init scripts plus the "zarnu" reply handler, then connects every signal with `this` as user
 * data. The fullscreen, minimized and maximized flags are cached from window-state events and read
 * through the accessors. Teardown has two entry points, the destructor and the GTK destroy signal.
 * destroyed_ lets only the first of them disconnect handlers, and the signal path passes the
 * object to window_gone.
 */
#include "platform/linux/native_window.hpp"

#include <cmath>

#include "platform/linux/gtk_platform.hpp"

namespace zarnu::gtk {

namespace {

// Recovers the NativeWindow from the user data every handler was connected with.
NativeWindow& self_of(gpointer data) { return *static_cast<NativeWindow*>(data); }

GObjectPtr<WebKitUserContentManager> content_manager(const WindowParams& params, const std::string& bridge_script) {
  // Both scripts run in the top frame only, at document start, before any page script runs.
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bridge comes first so the window's own script can already use it.
  for (const std::string* source : {&bridge_script, &params.init_script}) {
    // An empty script, bridge or init, is skipped rather than added.
    if (source->empty()) continue;
    WebKitUserScript* script =
        webkit_user_script_new(source->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    // Drops the local reference once the script has been added to the manager.
    webkit_user_script_unref(script);
  }
  // The name "zarnu" pairs with the "::zarnu" detail of the signal the constructor connects, so
  // only messages sent to that handler reach on_message.
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "zarnu", nullptr);
  return content;
}

}  // namespace

NativeWindow::NativeWindow(GtkPlatform& platform, WebKitWebContext* context, const WindowParams& params,
                           const std::string& bridge_script)
    : platform_(platform), label_(params.label), content_(content_manager(params, bridge_script)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), params.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), params.decorations);

  // The view shares the given web context and uses this window's content manager, so the injected
  // scripts apply to it.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  if (!params.user_agent.empty()) webkit_settings_set_user_agent(settings, params.user_agent.c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // A logical inner size wins over a physical one. Each becomes the default size only, which
  // restore_window_state may still change.
  if (params.logical_inner_size)
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<gint>(std::lround(params.logical_inner_size->width)),
                                static_cast<gint>(std::lround(params.logical_inner_size->height)));
  else if (params.inner_size)
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<gint>(params.inner_size->width),
                                static_cast<gint>(params.inner_size->height));
  if (!params.focused) {
    // Not only on the first map: window managers hand the focus to a window
    // that goes full screen, so the window refuses the focus for good.
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
  }
  // Only a minimum is hinted; the window has no maximum size.
  if (params.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<gint>(params.min_inner_size->width);
    hints.min_height = static_cast<gint>(params.min_inner_size->height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  // Every handler gets `this` as user data, and both teardown paths disconnect them by that same
  // pointer.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(content_.get(), "script-message-with-reply-received::zarnu", G_CALLBACK(on_message), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // Only the view is shown here; the top-level stays hidden until the platform shows it.
  gtk_widget_show(GTK_WIDGET(view_));
}

NativeWindow::~NativeWindow() {
  // Releasing held replies first lets go of every reply a page is still waiting on.
  unanswered_.clear();
  // Content manager handlers are disconnected on both paths, because on_destroy leaves them
  // connected.
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  // When GTK has not destroyed the window yet, handlers are cut before gtk_widget_destroy, so the
  // destroy signal no longer reaches on_destroy and window_gone is not called for an object
  // already being deleted.
  if (!destroyed_) {
    destroyed_ = true;
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void NativeWindow::hold_unanswered(WebKitScriptMessageReply* reply) {
  // Bounded, so a page cannot grow the process without end.
  constexpr std::size_t kMostHeld = 64;
  // When the deque is full, the oldest reply is dropped to make room; the 65th held reply evicts
  // the first.
  if (unanswered_.size() == kMostHeld) unanswered_.pop_front();
  unanswered_.emplace_back(webkit_script_message_reply_ref(reply));
}

void NativeWindow::release_unanswered() { unanswered_.clear(); }

void NativeWindow::load(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

int NativeWindow::scale() const { return gtk_widget_get_scale_factor(window_); }

PhysicalSize NativeWindow::inner_size() const {
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  // Logical size times scale: 800x600 at scale 2 gives 1600x1200.
  return PhysicalSize{static_cast<std::uint32_t>(width * scale()), static_cast<std::uint32_t>(height * scale())};
}

PhysicalPosition NativeWindow::outer_position() const {
  gint x = 0;
  gint y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return PhysicalPosition{x * scale(), y * scale()};
}

gboolean NativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto& window = self_of(self);
  // TRUE keeps the window: the hook asked for it.
  return window.platform_.window_event(window, WindowEvent::CloseRequested) ? TRUE : FALSE;
}

gboolean NativeWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  self_of(self).platform_.window_event(self_of(self), WindowEvent::Focused);
  return FALSE;
}

gboolean NativeWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  self_of(self).platform_.window_event(self_of(self), WindowEvent::Unfocused);
  return FALSE;
}

gboolean NativeWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  auto& window = self_of(self);
  // Placement is reported only in the normal state, so maximized or full-screen geometry never
  // reaches window_placed.
  if (!window.maximized_ && !window.fullscreen_) window.platform_.window_placed(window);
  return FALSE;
}

gboolean NativeWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto& window = self_of(self);
  // The fullscreen and minimized flags are refreshed on every state event, while the maximized
  // flag is reported to the platform only when it changes.
  window.fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  window.minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized != window.maximized_) {
    window.maximized_ = maximized;
    window.platform_.window_maximized(window, maximized);
  }
  return FALSE;
}

void NativeWindow::on_destroy(GtkWidget*, gpointer self) {
  auto& window = self_of(self);
  // Runs at most once, and not at all after the destructor has already torn the window down.
  if (window.destroyed_) return;
  window.destroyed_ = true;
  g_signal_handlers_disconnect_by_data(window.view_, self);
  g_signal_handlers_disconnect_by_data(window.window_, self);
  // Nothing may touch `window` after this call.
  window.platform_.window_gone(window);  // deletes this window
}

gboolean NativeWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  self_of(self).platform_.page_message(self_of(self), value, reply);
  // TRUE tells WebKit that the reply is taken care of, either answered by page_message or held
  // through hold_unanswered.
  return TRUE;
}

void NativeWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Only the commit of a new document is reported; the other load stages are ignored.
  if (event == WEBKIT_LOAD_COMMITTED) self_of(self).platform_.document_committed(self_of(self));
}

}  // namespace zarnu::gtk
