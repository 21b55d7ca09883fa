/*
 * Tests the notify command and what follows it: showing a platform notification, keeping the click
 * URL in the PendingClick slot when the main window is not in front, and replaying it as one
 * "notification-click" event on the next focus of the main window. The fixture builds an App on a
 * fake platform whose clock reads the atomic `now`, so a test sets the time with at() before it
 * notifies or focuses. open_main installs a hook that captures whichever app is current at that
 * moment, so it must run after fresh_app. Tests call notify() directly, or go through
 * dispatch_command to check argument decoding and replies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/commands/dispatch_command.hpp"
#include "notify/main_window_events.hpp"
#include "notify/notify.hpp"
#include "notify/pending_click.hpp"
#include "settings/settings_store.hpp"
#include "support/command_fixture.hpp"
#include "support/log_capture.hpp"

namespace zarnu {
namespace {

using namespace std::chrono_literals;
using Body = std::variant<Json, std::vector<std::uint8_t>>;

// Used as the click URL in several tests; it is only compared, never fetched.
constexpr std::string_view kUrl = "https://panel.example/orders/7";

// The app on the fake platform with a clock the test moves, an empty
// PendingClick, the set-up step's hook on a main window, and a chime that
// only counts.
class Notify : public ::testing::Test {
 protected:
  Notify() { fresh_app(); }

  // A new application on the same platform, with nothing pending and no settings.
  void fresh_app() {
    // The clock lambda reads `now` on every call, so at() changes the time that later notify and
    // focus calls see.
    fixture.app = std::make_shared<App>(fixture.platform, nullptr, std::vector<std::string>{},
                                        [this] { return Instant(now.load()); });
    // Gives pending_click_state(*fixture.app) a slot for this app; each fresh_app starts with an
    // empty one.
    register_pending_click(*fixture.app);
  }

  // Notify reads this window's visibility and focus to decide whether to keep the URL, and the
  // hook below is the path by which a focus replays it.
  void open_main(bool visible, bool focused) {
    WindowParams params;
    params.label = "main";
    params.visible = visible;
    params.focused = focused;
    ASSERT_TRUE(platform().create_window(params));
    // Weakly, as the set-up step does: the platform belongs to the application.
    platform().set_window_event_hook("main", [weak = std::weak_ptr<App>(fixture.app)](std::string_view,
                                                                                      WindowEvent event) {
      // Once the app it was made for is gone, the event is dropped instead of reaching a dead app.
      if (auto app = weak.lock()) on_main_window_event(app, event);
    });
  }
  void use_settings(bool sound) {
    Settings settings;
    settings.sound = sound;
    // Settings live on the app's state, so fresh_app drops them;
    // TheChimeNeedsBothTheInputAndTheSoundSetting calls this again after each fresh_app.
    fixture.app->state().manage(std::make_shared<SettingsStore>(std::nullopt, settings));
  }

  // The fourth NotifyInput field asks for the chime; the callback stands in for playing it, so
  // `chimes` counts how often notify chose to play.
  Status notify_with(std::optional<std::string> url, bool chime = false) {
    return notify(fixture.app, NotifyInput{"Title", "Body", std::move(url), chime}, [this] { ++chimes; });
  }
  // The fixture starts at 1h; tests that check stored_at set the time explicitly first.
  void at(std::chrono::nanoseconds t) { now = Instant::duration(t); }
  // The "notification-click" events so far, as their URLs.
  std::vector<std::string> clicks() {
    std::vector<std::string> urls;
    for (const auto& event : platform().events) {
      // Any other event, or extra payload keys, fails the test, so no test can emit something
      // unexpected without noticing.
      EXPECT_EQ(event.name, "notification-click");
      EXPECT_EQ(event.payload.size(), 1u);
      urls.push_back(event.payload.at("url").get<std::string>());
    }
    return urls;
  }
  // Focused is the event whose hook replays a pending URL.
  void focus() { platform().send_window_event("main", WindowEvent::Focused); }

  // Expects the command to be handled and answered before dispatch_command returns, so
  // future.get() does not block.
  CommandReply dispatch(const std::string& name, Body body) {
    auto outcome = std::make_shared<testing::CommandFixture::Outcome>();
    EXPECT_TRUE(dispatch_command(fixture.call(name, std::move(body), outcome))) << name;
    EXPECT_TRUE(outcome->ready()) << name << " answered inside the call";
    return outcome->future.get();
  }

  testing::FakePlatform& platform() { return *fixture.platform; }

  testing::CommandFixture fixture;
  std::atomic<Instant::duration> now{Instant::duration(1h)};
  int chimes = 0;
};

// Each unreadable body must fail with the fixed prefix plus the decoder's own text, log nothing
// and show no notification.
TEST_F(Notify, ArgumentsThatCannotBeReadAreAnsweredWithTheDecoderText) {
  const std::string prefix = "invalid args `input` for command `notify`: ";
  const struct {
    Body body;
    std::string cause;
  } cases[] = {
      {Json::object(), "command notify missing required key input"},
      {std::vector<std::uint8_t>{'{', '}'},
       "command notify expected a value for key input but the IPC call used a bytes payload"},
      {Json{{"input", Json{{"body", "b"}}}}, "missing field `title`"},
      {Json{{"input", Json{{"title", "t"}}}}, "missing field `body`"},
      {Json{{"input", Json::array({"t", "b"})}}, "invalid length 2, expected struct NotifyInput with 4 elements"},
      {Json{{"input", Json::array({"t", "b", nullptr, false, 1})}}, "invalid length 5, expected fewer elements in array"},
      {Json{{"input", Json{{"title", "t"}, {"body", "b"}, {"chime", nullptr}}}},
       "invalid type: null, expected a boolean"},
      {Json{{"input", Json::array({"t", "b", nullptr, nullptr})}}, "invalid type: null, expected a boolean"},
      {Json{{"input", Json{{"title", 5}, {"body", "b"}}}}, "invalid type: integer `5`, expected a string"},
      {Json{{"input", "t"}}, "invalid type: string \"t\", expected struct NotifyInput"},
      {Json{{"input", nullptr}}, "invalid type: null, expected struct NotifyInput"},
  };
  for (const auto& c : cases) {
    // A capture per case, so a log line from one case cannot hide in the next.
    testing::LogCapture log;
    CommandReply reply = dispatch("notify", c.body);
    EXPECT_FALSE(reply.ok);
    // The reply body is the error as a JSON string, hence the quotes added by dump().
    EXPECT_EQ(reply.json, Json(prefix + c.cause).dump());
    EXPECT_EQ(log.lines().size(), 0u) << "nothing happens after a failed read";
  }
  EXPECT_TRUE(platform().notifications.empty());
}

// Unknown keys, including a differently cased "Title", are ignored; null url and false chime are
// accepted; arrays of three or four elements are read by position as title, body, url, chime.
TEST_F(Notify, ObjectsWithExtraKeysAndShortArraysAreAccepted) {
  const Json inputs[] = {
      Json{{"title", "T1"}, {"body", "B1"}, {"extra", Json::array({1})}, {"Title", 5}},
      Json{{"title", "T2"}, {"body", "B2"}, {"url", nullptr}, {"chime", false}},
      Json::array({"T3", "B3", nullptr}),
      Json::array({"T4", "B4", "", false}),
  };
  testing::LogCapture log;
  for (const auto& input : inputs) {
    CommandReply reply = dispatch("notify", Json{{"input", input}});
    EXPECT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "null");
  }
  ASSERT_EQ(platform().notifications.size(), 4u);
  EXPECT_EQ(platform().notifications[0].title, "T1");
  EXPECT_EQ(platform().notifications[3].body, "B4");
  EXPECT_EQ(log.count("zarnu_desktop_lib", "INFO", "notification (chime: false)"), 4u);
  // No main window exists here, yet the slot stays empty: the only URLs given are null or "".
  EXPECT_FALSE(pending_click_state(*fixture.app)->entry) << "no URL to remember";
}

// A window already in front needs no replay, so nothing is stored and a later focus emits nothing.
TEST_F(Notify, AFocusedVisibleMainWindowDropsTheUrl) {
  open_main(true, true);
  ASSERT_TRUE(notify_with(std::string(kUrl)));
  EXPECT_FALSE(pending_click_state(*fixture.app)->entry);
  focus();
  EXPECT_TRUE(clicks().empty());
}

// Hidden, behind another window or absent: in each case the URL is stored with the time of the
// notify call, replayed once on the next focus, then cleared.
TEST_F(Notify, AWindowNotInFrontKeepsTheUrlForItsNextFocus) {
  struct Case {
    const char* what;
    bool exists, visible, focused;
  };
  for (const Case c : {Case{"hidden", true, false, false}, Case{"behind another window", true, true, false},
                       Case{"no main window", false, false, false}}) {
    SCOPED_TRACE(c.what);
    fresh_app();
    // fresh_app keeps the same platform, so the previous case's windows and events are cleared by
    // hand.
    platform().windows.clear();
    platform().events.clear();
    if (c.exists) open_main(c.visible, c.focused);
    at(1h);
    ASSERT_TRUE(notify_with(std::string(kUrl)));
    const auto& entry = pending_click_state(*fixture.app)->entry;
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->url, kUrl);
    EXPECT_EQ(entry->stored_at, Instant(1h));
    // Without a window at notify time, one is created afterwards so the focus has a hook to run
    // through.
    if (!c.exists) open_main(false, false);
    at(1h + 3s);
    focus();
    // The second focus finds the slot empty, so clicks() still holds a single URL.
    focus();
    EXPECT_EQ(clicks(), std::vector<std::string>{std::string(kUrl)}) << "once, on the first focus";
    EXPECT_FALSE(pending_click_state(*fixture.app)->entry);
  }
}

// The entry is replayed when the focus comes at most 120 s after it was stored: 1h to 1h+120s is
// exactly the limit and passes, while 2h to 2h+120s+1ns is one nanosecond over and is discarded
// without an event.
TEST_F(Notify, AFocusCountsUpToOneHundredTwentySecondsToTheNanosecond) {
  open_main(false, false);
  at(1h);
  ASSERT_TRUE(notify_with("first"));
  at(1h + 120s);
  focus();
  EXPECT_EQ(clicks(), std::vector<std::string>{"first"});

  at(2h);
  ASSERT_TRUE(notify_with("late"));
  at(2h + 120s + 1ns);
  focus();
  EXPECT_EQ(clicks(), std::vector<std::string>{"first"}) << "an older entry is dropped";
  EXPECT_FALSE(pending_click_state(*fixture.app)->entry) << "and the slot is empty";
  focus();
  EXPECT_EQ(clicks().size(), 1u);
}

// A later non-empty URL replaces the stored one; null and "" leave "two" in place.
TEST_F(Notify, OnlyTheLastNonEmptyUrlIsKept) {
  open_main(false, false);
  ASSERT_TRUE(notify_with("one"));
  ASSERT_TRUE(notify_with("two"));
  ASSERT_TRUE(notify_with(std::nullopt));
  ASSERT_TRUE(notify_with(""));
  focus();
  EXPECT_EQ(clicks(), std::vector<std::string>{"two"});
}

// The focus on an empty slot emits nothing, and Unfocused leaves a stored entry alone.
TEST_F(Notify, AFocusWithoutAnEntryEmitsNothingAndLosingTheFocusKeepsTheEntry) {
  open_main(false, false);
  focus();
  EXPECT_TRUE(clicks().empty());
  ASSERT_TRUE(notify_with("kept"));
  platform().send_window_event("main", WindowEvent::Unfocused);
  EXPECT_TRUE(pending_click_state(*fixture.app)->entry) << "losing the focus changes nothing";
}

// A refusing notification service makes its message the error of notify; the URL is not stored and
// the requested chime is not played.
TEST_F(Notify, AServiceThatRefusesIsTheReplyAndNothingElseHappens) {
  open_main(false, false);
  platform().fail_notification = "The name org.freedesktop.Notifications was not provided by any .service files";
  auto shown = notify_with(std::string(kUrl), true);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), *platform().fail_notification);
  EXPECT_FALSE(pending_click_state(*fixture.app)->entry);
  EXPECT_EQ(chimes, 0);

  // Through dispatch the same refusal becomes a reply with ok false and the message as a JSON
  // string.
  CommandReply reply = dispatch("notify", Json{{"input", Json{{"title", "t"}, {"body", "b"}, {"url", "u"}}}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, Json(*platform().fail_notification).dump());
  EXPECT_FALSE(pending_click_state(*fixture.app)->entry);
}

// Only sound on together with chime requested plays; the log line reports the requested chime
// whatever the setting.
TEST_F(Notify, TheChimeNeedsBothTheInputAndTheSoundSetting) {
  const struct {
    bool sound, chime;
    int played;
  } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}, {false, false, 0}};
  for (const auto& c : cases) {
    fresh_app();
    use_settings(c.sound);
    chimes = 0;
    testing::LogCapture log;
    ASSERT_TRUE(notify_with(std::nullopt, c.chime));
    EXPECT_EQ(chimes, c.played) << "sound " << c.sound << ", chime " << c.chime;
    EXPECT_EQ(log.count("zarnu_desktop_lib", "INFO", c.chime ? "notification (chime: true)" : "notification (chime: false)"),
              1u);
  }
}

// CloseRequested on the main window hides it: the window still exists but is no longer visible.
TEST_F(Notify, ClosingTheMainWindowHidesIt) {
  open_main(true, true);
  EXPECT_TRUE(platform().send_window_event("main", WindowEvent::CloseRequested));
  ASSERT_TRUE(platform().has_window("main"));
  EXPECT_FALSE(*platform().window_is_visible("main"));
}

}  // namespace
}  // namespace zarnu
