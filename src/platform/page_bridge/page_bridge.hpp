#pragma once
// The rules of the page bridge, kept once for every backend: the key check,
// the same-origin check, the permission check, the event operations, the
// "not found" answer and the marshalling of replies. A backend hands the
// bridge one message at a time and does only what needs the toolkit: running
// a script in a window and carrying work to the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "platform/command_call.hpp"
#include "platform/page_bridge/page_wire.hpp"

namespace zarnu::bridge {

// Says nothing for an admitted page call, else the refusal text.
using AccessCheck =
    std::function<Status(std::string_view window_label, std::string_view page_url, std::string_view command)>;

// Settles the calling page's promise with the reply envelope. Called at most
// once, on the main thread.
using PageReply = std::function<void(const std::string& envelope)>;

// What the bridge needs of its backend.
struct BridgeHost {
  // Carries a job to the main thread (replies of commands that finish elsewhere).
  std::function<void(std::function<void()>)> post_to_main;
  // Runs a script in the main frame of a window's current document; a label
  // that names no window is ignored.
  std::function<void(std::string_view label, const std::string& script)> run_script;
};

// Lives on the main thread and is called only there.
class PageBridge {
 public:
  // `key` is the process's fresh random key; `post_expression` the backend's
  // channel for the page script (see page_script).
  PageBridge(std::string key, std::string post_expression, BridgeHost host);

  // Wiring done once by `run` before the loop starts. Until a permission
  // check is installed every call is refused.
  void set_app(const AppHandle& app) { app_ = app; }
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
  void set_access_check(AccessCheck check) { access_check_ = std::move(check); }

  // The script that every web view of the app injects.
  const std::string& page_script() const { return script_; }

  // One message from a page of window `label`, whose web view now shows
  // `view_url`. Returns false when the message is not a call of our page
  // script (no key, wrong key, malformed) or comes from a document that is no
  // longer the view's current one: then nothing is answered, and the backend
  // keeps the page's promise pending. Otherwise the call is answered through
  // `reply`, now or later.
  bool receive(std::string_view label, std::string_view text, std::string_view view_url, PageReply reply);

  // Delivers an event to every page of `target` (every window when none)
  // that listens for it.
  void emit(std::optional<std::string_view> target, std::string_view event, const Json& payload);

  // A window's document was replaced or the window went away: its pages'
  // listeners are gone.
  void forget_listeners(std::string_view label) { listeners_.clear(label); }

  // Whether a page of window `label` listens for `event`.
  bool listens(std::string_view label, std::string_view event) const { return listeners_.listens(label, event); }

 private:
  bool serve_event_operation(std::string_view label, std::string_view command, const Json& args,
                             const PageReply& reply);

  std::string key_;
  std::string script_;
  BridgeHost host_;
  PageListeners listeners_;
  std::weak_ptr<App> app_;
  CommandHandler command_handler_;
  AccessCheck access_check_;
};

}  // namespace zarnu::bridge
