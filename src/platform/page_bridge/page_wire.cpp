/*
 * Builds the page script by joining three fixed pieces around the backend's post expression and
 * the JSON-quoted key. It also reads the messages that script sends, builds the reply envelopes it
 * parses, and builds the scripts that hand it events. The page sends an object with key, cmd, url
 * and either args or raw. parse_page_message accepts it only with the right key and string fields,
 * and reply_envelope's {"ok", "value"|"error"} shape is what send resolves or throws.
 * PageListeners records, per window label, the listener ids each event name has.
 */
#include "platform/page_bridge/page_wire.hpp"

#include <algorithm>

#include "base/json/read_text.hpp"

namespace zarnu::bridge {

namespace {

// Everything the page's own scripts could later replace is taken at injection
// time. The message object has no prototype, so a toJSON planted on
// Object.prototype cannot see the key.
constexpr std::string_view kScriptHead = R"JS((function () {
  "use strict";
  var post = )JS";

// When the post expression does not yield a function, the script returns before defining
// window.zarnu, so a page without a channel gets no API.
constexpr std::string_view kScriptMiddle = R"JS(;
  if (typeof post !== "function") return;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var freeze = Object.freeze;
  var define = Object.defineProperty;
  var create = Object.create;
  var here = window.location;
  var listeners = new Map();
  var nextId = 1;
  var key = )JS";

// Binary arguments travel as "raw", a plain array of byte numbers that parse_page_message turns
// back into bytes. listen registers its handler locally before asking the process and removes it
// if that is refused. Both window properties are non-writable and non-configurable, so later page
// scripts cannot replace them.
constexpr std::string_view kScriptTail = R"JS(;
  function send(command, args) {
    var message = create(null);
    message.key = key;
    message.cmd = String(command);
    message.url = here.href;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      var bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message.raw = Array.prototype.slice.call(bytes);
    } else {
      message.args = args === undefined ? {} : args;
    }
    var text;
    try {
      text = stringify(message);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(text).then(function (reply) {
      var answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }
  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("handler must be a function");
    var id = nextId++;
    var name = String(event);
    listeners.set(id, { event: name, handler: handler });
    return send("event:listen", { event: name, id: id }).then(function () {
      return function unlisten() {
        listeners.delete(id);
        return send("event:unlisten", { event: name, id: id });
      };
    }, function (error) {
      listeners.delete(id);
      throw error;
    });
  }
  function emit(event, payload) {
    return send("event:emit", { event: String(event), payload: payload === undefined ? null : payload });
  }
  function emitTo(target, event, payload) {
    return send("event:emit_to", {
      target: String(target), event: String(event), payload: payload === undefined ? null : payload
    });
  }
  define(window, "__ZARNU_EVENT__", {
    value: function (event, payload) {
      listeners.forEach(function (entry) {
        if (entry.event !== event) return;
        try {
          entry.handler({ event: event, payload: payload });
        } catch (error) {
          console.error(error);
        }
      });
    },
    writable: false, configurable: false, enumerable: false
  });
  define(window, "zarnu", {
    value: freeze({ invoke: send, listen: listen, emit: emit, emitTo: emitTo }),
    writable: false, configurable: false, enumerable: true
  });
})();
)JS";

// Compact output without ASCII escaping. Invalid UTF-8 is replaced instead of throwing, so
// embedding a key or payload always yields text.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Compares without an early exit, so the time taken says nothing about the key.
bool same_key(std::string_view given, std::string_view key) {
  // Only a length mismatch exits early; every byte of an equal-length key is examined.
  if (given.size() != key.size()) return false;
  // Each differing byte leaves bits set ('a' ^ 'b' is 0x03), so difference stays zero only when
  // all bytes match.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

}  // namespace

// The pieces join as `var post = <expression>; … var key = "<key>";`, with the key JSON-quoted so
// it cannot break out of the string.
std::string page_script(std::string_view key, std::string_view post_expression) {
  std::string script(kScriptHead);
  script += post_expression;
  script += kScriptMiddle;
  script += json_text(Json(std::string(key)));
  script += kScriptTail;
  return script;
}

// Checks run in order: readable envelope, object, key, cmd, url. Any failure yields nullopt, which
// the bridge drops without an answer.
std::optional<PageMessage> parse_page_message(std::string_view text, std::string_view key) {
  auto envelope = read_json_envelope(text);
  if (!envelope) return std::nullopt;
  Json& message = envelope->value;
  if (!message.is_object()) return std::nullopt;
  auto given = message.find("key");
  if (given == message.end() || !given->is_string() || !same_key(given->get_ref<const std::string&>(), key))
    return std::nullopt;
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) return std::nullopt;
  auto url = message.find("url");
  if (url == message.end() || !url->is_string()) return std::nullopt;
  // The body stays an empty object when the message carries neither raw nor args.
  PageMessage result{command->get<std::string>(), Json::object(), url->get<std::string>()};
  // Its body is not read at all; the caller is told why.
  if (envelope->too_deep) {
    result.too_deep = true;
    return result;
  }
  // raw wins when both fields are present. One element that is negative, fractional or above 255
  // (say 256) rejects the whole message.
  if (auto raw = message.find("raw"); raw != message.end()) {
    if (!raw->is_array()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(raw->size());
    for (const auto& byte : *raw) {
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    result.body = std::move(bytes);
  } else if (auto args = message.find("args"); args != message.end()) {
    result.body = std::move(*args);
  }
  return result;
}

namespace {
// "scheme://authority" of an absolute URL, as the web view writes it.
std::optional<std::string_view> origin_text(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  auto path = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, path);
}
}  // namespace

bool same_origin_text(std::string_view page_url, std::string_view view_url) {
  auto page = origin_text(page_url);
  auto view = origin_text(view_url);
  return page && view && *page == *view;
}

// reply.json is inserted as it stands and must already be JSON text; empty becomes null. {false,
// "\"x\""} gives {"ok":false,"error":"x"}.
std::string reply_envelope(const CommandReply& reply) {
  std::string text = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  text += reply.json.empty() ? std::string("null") : reply.json;
  text += '}';
  return text;
}

// The && guard makes the call do nothing in a document where the page script never defined the
// hook.
std::string event_delivery_script(std::string_view event, const Json& payload) {
  return "window.__ZARNU_EVENT__ && window.__ZARNU_EVENT__(" + json_text(Json(std::string(event))) + ", " +
         json_text(payload) + ");";
}

// The ids are a set, so registering the same id twice for one window and event keeps one entry.
void PageListeners::listen(std::string_view window, std::string_view event, std::uint64_t id) {
  auto& events = windows_[std::string(window)];
  events[std::string(event)].insert(id);
}

// Unknown windows, events or ids are ignored. An event left with no ids is erased, so listens and
// windows_listening stop reporting it.
void PageListeners::unlisten(std::string_view window, std::string_view event, std::uint64_t id) {
  auto events = windows_.find(window);
  if (events == windows_.end()) return;
  auto ids = events->second.find(event);
  if (ids == events->second.end()) return;
  ids->second.erase(id);
  if (ids->second.empty()) events->second.erase(ids);
}

// Drops every event and id of the window at once.
void PageListeners::clear(std::string_view window) {
  if (auto events = windows_.find(window); events != windows_.end()) windows_.erase(events);
}

bool PageListeners::listens(std::string_view window, std::string_view event) const {
  auto events = windows_.find(window);
  return events != windows_.end() && events->second.find(event) != events->second.end();
}

// Visits every window; std::map iteration yields the labels in sorted order.
std::vector<std::string> PageListeners::windows_listening(std::string_view event) const {
  std::vector<std::string> labels;
  for (const auto& [label, events] : windows_)
    if (events.find(event) != events.end()) labels.push_back(label);
  return labels;
}

// ASCII only: "a.b" fails on '.', and the empty name fails.
bool valid_event_name(std::string_view event) {
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

// The id must be a non-negative JSON integer; -1 or 1.5 gives "invalid listener id".
Result<ListenArgs> listen_args(const Json& args) {
  if (!args.is_object()) return std::unexpected(std::string("missing event arguments"));
  auto event = args.find("event");
  if (event == args.end() || !event->is_string() || !valid_event_name(event->get_ref<const std::string&>()))
    return std::unexpected(std::string("invalid event name"));
  auto id = args.find("id");
  if (id == args.end() || !id->is_number_unsigned()) return std::unexpected(std::string("invalid listener id"));
  return ListenArgs{event->get<std::string>(), id->get<std::uint64_t>()};
}

// The target is checked before the event, so a call with both wrong reports "invalid target". A
// missing payload stays a default Json.
Result<EmitArgs> emit_args(const Json& args, bool with_target) {
  if (!args.is_object()) return std::unexpected(std::string("missing event arguments"));
  EmitArgs result;
  if (with_target) {
    auto target = args.find("target");
    if (target == args.end() || !target->is_string()) return std::unexpected(std::string("invalid target"));
    result.target = target->get<std::string>();
  }
  auto event = args.find("event");
  if (event == args.end() || !event->is_string() || !valid_event_name(event->get_ref<const std::string&>()))
    return std::unexpected(std::string("invalid event name"));
  result.event = event->get<std::string>();
  if (auto payload = args.find("payload"); payload != args.end()) result.payload = *payload;
  return result;
}

}  // namespace zarnu::bridge
