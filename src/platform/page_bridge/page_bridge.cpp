/*
 * Checks and dispatches one page message at a time. parse_page_message validates the key and
 * shape, then the sending document must share the view's current origin, then the permission check
 * runs. Event operations are answered here against listeners_; every other command goes to the
 * command handler with a responder that carries the reply envelope back to the main thread. emit
 * sends one delivery script to each listening window.
 */
#include "platform/page_bridge/page_bridge.hpp"

#include "base/json/read_text.hpp"
#include "platform/page_errors.hpp"

namespace zarnu::bridge {

namespace {

// The text is encoded as a JSON string, so quotes and backslashes in it are escaped: `a"b` becomes
// `"a\"b"` inside the error envelope.
std::string error_envelope(const std::string& text) { return reply_envelope(CommandReply{false, Json(text).dump()}); }

// Built once and shared by every successful event operation, which has no value to return.
const std::string kNullEnvelope = reply_envelope(CommandReply{true, "null"});

// A call whose arguments are nested too deep to be read.
std::string too_deep_args_text(std::string_view command) {
  return "invalid args for command `" + std::string(command) + "`: " + json_too_deep_text();
}

}  // namespace

PageBridge::PageBridge(std::string key, std::string post_expression, BridgeHost host)
    : key_(std::move(key)), script_(bridge::page_script(key_, post_expression)), host_(std::move(host)) {}

// Key and origin failures return false before anything is answered. The permission check comes
// before the depth check, so a refused command gets the ACL text even when its arguments are too
// deep.
bool PageBridge::receive(std::string_view label, std::string_view text, std::string_view view_url, PageReply reply) {
  auto message = parse_page_message(text, key_);
  if (!message) return false;
  if (!same_origin_text(message->page_url, view_url)) return false;

  const std::string& command = message->command;
  // Fails closed: a bridge that was never given its permission table admits nothing.
  Status allowed = access_check_ ? access_check_(label, view_url, command) : std::unexpected(not_allowed_text(command));
  if (!allowed) {
    reply(error_envelope(allowed.error()));
    return true;
  }
  if (message->too_deep) {
    reply(error_envelope(too_deep_args_text(command)));
    return true;
  }
  // A byte body leaves args null, and event operations then see an empty object: listen_args finds
  // no "event" and answers "invalid event name".
  const Json* args = std::get_if<Json>(&message->body);
  static const Json no_args = Json::object();
  if (serve_event_operation(label, command, args ? *args : no_args, reply)) return true;

  // The app is held weakly; once it is gone, every non-event command is answered "not found".
  auto app = app_.lock();
  if (!command_handler_ || !app) {
    reply(error_envelope(not_found_text(command)));
    return true;
  }
  // The answer may come from another thread; the page is answered on this one.
  auto shared_reply = std::make_shared<PageReply>(std::move(reply));
  // The reply is moved into a shared_ptr so that both the posted job and the not-found path below
  // can reach it. The envelope is built on the answering thread; only the call runs on the main
  // thread.
  Responder responder([post = host_.post_to_main, shared_reply](CommandReply answer) {
    post([shared_reply, envelope = reply_envelope(answer)] { (*shared_reply)(envelope); });
  });
  CommandCall call{command, std::move(message->body), std::string(label), std::string(view_url), app,
                   std::move(responder)};
  // A handler that returns false serves nothing, and the reply is given at once because receive
  // runs on the main thread.
  if (!command_handler_(std::move(call))) (*shared_reply)(error_envelope(not_found_text(command)));
  return true;
}

bool PageBridge::serve_event_operation(std::string_view label, std::string_view command, const Json& args,
                                       const PageReply& reply) {
  if (command == kEventListen || command == kEventUnlisten) {
    auto parsed = listen_args(args);
    if (!parsed) {
      reply(error_envelope(parsed.error()));
    } else {
      if (command == kEventListen)
        listeners_.listen(label, parsed->event, parsed->id);
      else
        listeners_.unlisten(label, parsed->event, parsed->id);
      reply(kNullEnvelope);
    }
    return true;
  }
  if (command == kEventEmit || command == kEventEmitTo) {
    auto parsed = emit_args(args, command == kEventEmitTo);
    if (!parsed) {
      reply(error_envelope(parsed.error()));
    } else {
      std::optional<std::string_view> target;
      if (parsed->target) target = *parsed->target;
      emit(target, parsed->event, parsed->payload);
      reply(kNullEnvelope);
    }
    return true;
  }
  return false;
}

// The delivery script is built only when the first matching window is found, then reused for every
// other window.
void PageBridge::emit(std::optional<std::string_view> target, std::string_view event, const Json& payload) {
  std::string script;
  for (const auto& label : listeners_.windows_listening(event)) {
    // For emit_to, a target that does not listen gets nothing, and the caller is still answered
    // null.
    if (target && label != *target) continue;
    if (script.empty()) script = event_delivery_script(event, payload);
    host_.run_script(label, script);
  }
}

}  // namespace zarnu::bridge
