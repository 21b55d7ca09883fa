/*
 * Tests the page bridge's wire layer. parse_page_message turns a page's JSON text into a call only
 * when the text carries the exact key, a string command and a string URL, and the body is either
 * JSON "args" or a "raw" byte array. same_origin_text decides whether the sender's URL shares the
 * view's origin. page_script, reply_envelope and event_delivery_script build the JavaScript and
 * replies sent back to the page. PageListeners tracks listener ids per window and event, and
 * listen_args and emit_args validate event arguments before use.
 */
#include "platform/page_bridge/page_wire.hpp"

#include <gtest/gtest.h>

namespace zarnu::bridge {
namespace {

// A 32-character key that every accepted message below repeats exactly, so a change in the case or
// length of one character is enough to drop a message.
constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

TEST(PageMessage, OnlyMessagesWithTheKeyAreCalls) {
  // The body is taken from "args" as a JSON value, and the URL is passed through as the page wrote
  // it.
  auto call = parse_page_message(R"({"key":"0123456789abcdef0123456789abcdef","cmd":"app_info","url":"http://p/","args":{"a":1}})", kKey);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "app_info");
  EXPECT_EQ(call->page_url, "http://p/");
  EXPECT_EQ(std::get<Json>(call->body), Json::parse(R"({"a":1})"));

  // Each text must be dropped: a missing, null, one-letter-different, shorter or longer key; a
  // missing or non-string cmd; a missing or non-string url; raw bytes outside 0 to 255 or not an
  // array; a top-level array; non-JSON; and empty text.
  const char* dropped[] = {
      R"({"cmd":"app_info","args":{}})",
      R"({"key":"0123456789abcdef0123456789abcdeF","cmd":"app_info"})",
      R"({"key":"0123456789abcdef0123456789abcde","cmd":"app_info"})",
      R"({"key":"0123456789abcdef0123456789abcdef0","cmd":"app_info"})",
      R"({"key":null,"cmd":"app_info"})",
      R"({"key":"0123456789abcdef0123456789abcdef"})",
      R"({"key":"0123456789abcdef0123456789abcdef","cmd":5,"url":"http://p/"})",
      R"({"key":"0123456789abcdef0123456789abcdef","cmd":"app_info"})",
      R"({"key":"0123456789abcdef0123456789abcdef","cmd":"app_info","url":7})",
      R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","url":"http://p/","raw":[1,256]})",
      R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","url":"http://p/","raw":[-1]})",
      R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","url":"http://p/","raw":"abc"})",
      R"(["0123456789abcdef0123456789abcdef","app_info"])",
      "not json",
      "",
  };
  // An empty result means dropped, and the text is streamed out so a failure names its case.
  for (const char* text : dropped) EXPECT_FALSE(parse_page_message(text, kKey)) << text;
}

TEST(PageMessage, BodyForms) {
  // With neither args nor raw, the body defaults to an empty object, while an explicit null in
  // args stays null, so the two cases can be told apart.
  auto no_args = parse_page_message(R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","url":"http://p/"})", kKey);
  ASSERT_TRUE(no_args);
  EXPECT_EQ(std::get<Json>(no_args->body), Json::object());

  auto null_args = parse_page_message(R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","url":"http://p/","args":null})", kKey);
  ASSERT_TRUE(null_args);
  EXPECT_TRUE(std::get<Json>(null_args->body).is_null());

  // raw becomes a byte vector, and 0 and 255 are the ends of the accepted range.
  auto raw = parse_page_message(R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","url":"http://p/","raw":[0,255,7]})", kKey);
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(raw->body), (std::vector<std::uint8_t>{0, 255, 7}));
}

// Origins compare by scheme, host and port: path, query and fragment are ignored, a different port
// or a host that merely begins with the same name fails, and a missing path equals "/".
TEST(PageMessage, TheSenderMustBeTheViewsCurrentOrigin) {
  EXPECT_TRUE(same_origin_text("http://127.0.0.1:8080/a?b#c", "http://127.0.0.1:8080/other"));
  EXPECT_TRUE(same_origin_text("zarnu-app://localhost/index.html", "zarnu-app://localhost/index.html"));
  EXPECT_TRUE(same_origin_text("https://panel.example", "https://panel.example/"));
  EXPECT_FALSE(same_origin_text("http://127.0.0.1:8080/", "http://127.0.0.1:8081/"));
  EXPECT_FALSE(same_origin_text("https://evil.example/", "https://panel.example/"));
  EXPECT_FALSE(same_origin_text("https://panel.example.evil/", "https://panel.example/"));
  // about:blank and empty text have no host, so they never match, not even themselves.
  EXPECT_FALSE(same_origin_text("about:blank", "about:blank"));
  EXPECT_FALSE(same_origin_text("", ""));
}

TEST(PageScript, CarriesTheKeyAndSettlesFromTheEnvelope) {
  auto script = page_script(kKey, "channel()");
  EXPECT_NE(script.find("var key = \"0123456789abcdef0123456789abcdef\";"), std::string::npos);
  EXPECT_NE(script.find("var post = channel();"), std::string::npos);
  // The second member is already JSON text and is spliced in unparsed, so an error must be passed
  // as a quoted JSON string to come out as one.
  EXPECT_EQ(reply_envelope({true, R"({"a":1})"}), R"({"ok":true,"value":{"a":1}})");
  // An empty success text becomes null, so the envelope stays valid JSON.
  EXPECT_EQ(reply_envelope({true, ""}), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope({false, R"("Command x not found")"}), R"({"ok":false,"error":"Command x not found"})");
  // The && guard means the call runs only if the page has defined the handler, and the payload is
  // dumped in compact form.
  EXPECT_EQ(event_delivery_script("caller-id", Json{{"number", "09121234567"}}),
            R"(window.__ZARNU_EVENT__ && window.__ZARNU_EVENT__("caller-id", {"number":"09121234567"});)");
}

// A window and event pair stays listened to while any id remains under it, and ids under different
// windows are kept apart.
TEST(PageListeners, ByWindowAndEvent) {
  PageListeners listeners;
  listeners.listen("main", "caller-id", 1);
  listeners.listen("main", "caller-id", 2);
  listeners.listen("display", "deep-link", 1);
  EXPECT_TRUE(listeners.listens("main", "caller-id"));
  EXPECT_FALSE(listeners.listens("main", "deep-link"));
  // Removing id 1 leaves id 2, so the pair is still listened to; only after the last id goes does
  // listens turn false.
  listeners.unlisten("main", "caller-id", 1);
  EXPECT_TRUE(listeners.listens("main", "caller-id"));
  listeners.unlisten("main", "caller-id", 2);
  EXPECT_FALSE(listeners.listens("main", "caller-id"));
  // Unlistening a window, event or id that was never registered is harmless.
  listeners.unlisten("nowhere", "x", 9);
  // clear drops every event of one window at once.
  listeners.clear("display");
  EXPECT_FALSE(listeners.listens("display", "deep-link"));
}

TEST(EventArguments, AreCheckedBeforeUse) {
  auto listen = listen_args(Json::parse(R"({"event":"caller-id","id":3})"));
  ASSERT_TRUE(listen);
  EXPECT_EQ(listen->event, "caller-id");
  EXPECT_EQ(listen->id, 3u);
  // A space or an empty name makes the event name invalid; names in this test show that '/', ':',
  // '_' and '-' are accepted.
  EXPECT_EQ(listen_args(Json::parse(R"({"event":"a b","id":3})")).error(), "invalid event name");
  EXPECT_EQ(listen_args(Json::parse(R"({"event":"","id":3})")).error(), "invalid event name");
  // The id is unsigned, so a negative value is refused.
  EXPECT_EQ(listen_args(Json::parse(R"({"event":"x","id":-3})")).error(), "invalid listener id");
  // A null argument value is refused too.
  EXPECT_FALSE(listen_args(Json(nullptr)));

  // With false as the second argument no target is read, and target stays empty.
  auto emit = emit_args(Json::parse(R"({"event":"app/ping","payload":[1]})"), false);
  ASSERT_TRUE(emit);
  EXPECT_FALSE(emit->target);
  EXPECT_EQ(emit->payload, Json::parse("[1]"));
  // With true the target is required, so its absence gives "invalid target"; a missing payload
  // comes out as null.
  auto emit_to = emit_args(Json::parse(R"({"target":"display","event":"a:b_c-d"})"), true);
  ASSERT_TRUE(emit_to);
  EXPECT_EQ(*emit_to->target, "display");
  EXPECT_TRUE(emit_to->payload.is_null());
  EXPECT_EQ(emit_args(Json::parse(R"({"event":"x"})"), true).error(), "invalid target");
}

}  // namespace
}  // namespace zarnu::bridge
