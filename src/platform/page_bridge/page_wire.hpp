#pragma once
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/json/json.hpp"
#include "platform/command_call.hpp"

namespace zarnu::bridge {

// The page's half of the bridge, injected at document start into the main
// frame of every page of a window. It defines `window.zarnu` and keeps `key`
// in a closure, so only this script can produce messages the process accepts.
// `post_expression` is the backend's channel: a JavaScript expression,
// evaluated once, whose value is a function that sends one message text and
// returns a Promise of the reply text (or is falsy where there is no channel).
std::string page_script(std::string_view key, std::string_view post_expression);

// One call as the page script sends it.
struct PageMessage {
  std::string command;
  std::variant<Json, std::vector<std::uint8_t>> body;
  std::string page_url;  // the sending document's location
  // Something in the message was nested deeper than any JSON text the
  // program reads; the body is then left empty and the call is refused.
  bool too_deep = false;
};

// The bridge takes a call only while the sending document and the web view's
// current page share scheme, host and port: a document that is being
// navigated away from cannot call with the rights of the page that replaces it.
bool same_origin_text(std::string_view page_url, std::string_view view_url);

// Malformed messages and messages without the right key are nothing: the
// bridge drops them without an answer. A message of the right key that is
// nested too deep is still a message (see PageMessage::too_deep).
std::optional<PageMessage> parse_page_message(std::string_view text, std::string_view key);

// What the page script's promise settles with.
std::string reply_envelope(const CommandReply& reply);

// Delivers one event to the listeners of a page.
std::string event_delivery_script(std::string_view event, const Json& payload);

// The listeners that the pages of each window registered, by event name.
// A new document in a window starts with none.
class PageListeners {
 public:
  void listen(std::string_view window, std::string_view event, std::uint64_t id);
  void unlisten(std::string_view window, std::string_view event, std::uint64_t id);
  void clear(std::string_view window);
  bool listens(std::string_view window, std::string_view event) const;
  // The windows whose pages listen for `event`, in label order.
  std::vector<std::string> windows_listening(std::string_view event) const;

 private:
  std::map<std::string, std::map<std::string, std::set<std::uint64_t>, std::less<>>, std::less<>> windows_;
};

// The arguments of the event operations as pages send them.
struct ListenArgs {
  std::string event;
  std::uint64_t id = 0;
};
struct EmitArgs {
  std::optional<std::string> target;  // a window label for emit_to
  std::string event;
  Json payload;
};
Result<ListenArgs> listen_args(const Json& args);
Result<EmitArgs> emit_args(const Json& args, bool with_target);

// Event names are short words: letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view event);

}  // namespace zarnu::bridge
