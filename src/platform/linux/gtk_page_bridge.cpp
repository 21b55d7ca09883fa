/*
 * Connects the page bridge to the WebKit views. Outgoing events go through the bridge, and its
 * scripts are run in a window's web view. Incoming script messages go to the bridge with a shared
 * PendingReply that carries the answer back to the page. Calls from other threads reach the bridge
 * through main_.call, and PendingReply releases its WebKit references on the main thread.
 */
#include "platform/linux/gtk_platform.hpp"

#include "platform/linux/native_window.hpp"

namespace zarnu::gtk {

namespace {

std::string page_url_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? std::string(uri) : std::string();
}

}  // namespace

Status GtkPlatform::emit_event(std::string_view event, const Json& payload) {
  return main_.call([this, event = std::string(event), payload]() -> Status {
    bridge_->emit(std::nullopt, event, payload);
    return {};
  });
}

bool GtkPlatform::window_listens(std::string_view label, std::string_view event) {
  auto listening = main_.call([this, label = std::string(label), event = std::string(event)]() -> Result<bool> {
    return bridge_->listens(label, event);
  });
  // A main-thread call that fails counts as the window not listening.
  return listening.value_or(false);
}

void GtkPlatform::run_script(std::string_view label, const std::string& script) {
  auto* window = find(label);
  // A script for a window that is already gone is dropped without an error.
  if (!window) return;
  webkit_web_view_evaluate_javascript(window->view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

PendingReply::PendingReply(const MainThread& main, WebKitScriptMessageReply* reply, JSCContext* context)
    : main_(main), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
  // WebKit objects are released on the thread that owns them.
  auto release = [reply = reply_, context = context_] {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  // The last shared reference may be dropped on any thread, so the release runs at once only on
  // the main thread and is posted otherwise.
  if (main_.is_current())
    release();
  else
    main_.post(release);
}

void PendingReply::answer(const std::string& envelope) {
  // Only the first answer reaches the page; any later one is ignored.
  if (answered_) return;
  answered_ = true;
  GObjectPtr<JSCValue> value(jsc_value_new_string(context_, envelope.c_str()));
  webkit_script_message_reply_return_value(reply_, value.get());
}

void GtkPlatform::page_message(NativeWindow& window, JSCValue* value, WebKitScriptMessageReply* raw_reply) {
  bool taken = false;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    auto reply = std::make_shared<PendingReply>(main_, raw_reply, jsc_value_get_context(value));
    taken = bridge_->receive(window.label(), text.get(), page_url_of(window.view()),
                             [reply](const std::string& envelope) { reply->answer(envelope); });
  }
  // A message that is not a string, or that the bridge did not take, is left with the window,
  // which holds the reply unanswered.
  if (!taken) window.hold_unanswered(raw_reply);
}

}  // namespace zarnu::gtk
