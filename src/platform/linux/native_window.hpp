#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>

#include "platform/linux/glib_handles.hpp"
#include "platform/platform.hpp"

namespace zarnu::gtk {

class GtkPlatform;

// One top-level window with its web view. Lives on the main thread; the
// platform owns it and drops it when GTK destroys the window.
class NativeWindow {
 public:
  NativeWindow(GtkPlatform& platform, WebKitWebContext* context, const WindowParams& params,
               const std::string& bridge_script);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  WindowEventHook& hook() { return hook_; }
  bool maximized() const { return maximized_; }
  bool fullscreen() const { return fullscreen_; }
  bool minimized() const { return minimized_; }

  void load(const std::string& url);
  // The inner size and outer position in physical pixels.
  PhysicalSize inner_size() const;
  PhysicalPosition outer_position() const;
  int scale() const;

  // A message that is not from our page script gets no answer at all: its
  // reply is held, unanswered, until the document goes away. Letting go of
  // a reply would settle the page's promise.
  void hold_unanswered(WebKitScriptMessageReply* reply);
  void release_unanswered();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  GtkPlatform& platform_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_;
  WindowEventHook hook_;
  struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
  };
  std::deque<std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>> unanswered_;
  bool destroyed_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  bool minimized_ = false;
};

}  // namespace zarnu::gtk
