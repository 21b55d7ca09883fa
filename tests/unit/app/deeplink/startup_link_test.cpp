/*
 * Tests delivery of a link given at start-up. deliver_startup_link waits in steps until a page of
 * the main window listens for the event the link needs, then hands the link on; start_deep_links
 * ties this to a worker owned by the App and to URL-scheme registration. The fixture builds the
 * App on a fake clock read from now_ms. Its StartupLinkTiming wait records each requested
 * duration, moves the clock by it and runs at_each_wait, so a test can change things between steps
 * without real sleeping. XdgHomes adds a temporary XDG tree so the registration files can be read
 * back.
 */
#include "app/deeplink/startup_link.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "os/url_scheme.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "unit/app/deeplink/deep_link_fixture.hpp"

namespace zarnu {
namespace {

using namespace std::chrono_literals;
using testing::DeepLinkFixture;

// Sent by page_listens both as the message's url field and as the origin argument.
constexpr std::string_view kView = "https://panel.test/";

// The start-up link's timing run on a clock of its own: each wait moves the
// clock on at once, and `at_each_wait` lets the world change meanwhile.
class StartupLinkTimingTest : public DeepLinkFixture {
 protected:
  // Rebuilds the App with only the program path and a clock of Instant{} plus now_ms milliseconds,
  // and makes every bridge access check pass so listen messages are accepted.
  StartupLinkTimingTest() {
    auto context = std::make_shared<AppContext>();
    context->config = app_config();
    app = std::make_shared<App>(platform, context, std::vector<std::string>{"/opt/zarnu/zarnu-tiv"},
                                [this] { return Instant{} + std::chrono::milliseconds(now_ms.load()); });
    register_last_call(*app);
    platform->bridge.set_access_check([](std::string_view, std::string_view, std::string_view) { return Status{}; });
  }

  StartupLinkTiming timing() {
    StartupLinkTiming t;
    // A stop requested before the wait returns false, with nothing recorded or advanced. Otherwise
    // the duration is recorded, now_ms moves by it and at_each_wait runs; a stop raised inside
    // that hook makes this wait return false.
    t.wait = [this](const std::stop_token& stop, std::chrono::milliseconds duration) {
      if (stop.stop_requested()) return false;
      waits.push_back(duration);
      now_ms += duration.count();
      if (at_each_wait) at_each_wait();
      return !stop.stop_requested();
    };
    return t;
  }

  // A page of the main window starts listening for `event`.
  void page_listens(std::string_view event) {
    // Static, so ids keep rising across every test in the process; the first listen sends id 1.
    static int id = 0;
    auto reply = platform->page_message(
        "main",
        Json{{"key", testing::kFakeBridgeKey}, {"cmd", "event:listen"}, {"url", kView},
             {"args", {{"event", event}, {"id", ++id}}}}
            .dump(),
        kView);
    // The fake bridge answers an accepted listen with exactly this JSON; any other reply fails the
    // test.
    ASSERT_EQ(reply, R"({"ok":true,"value":null})");
  }

  // Sums every recorded wait, which is how far the fake clock has moved since waits was last
  // cleared.
  std::chrono::milliseconds waited() const {
    std::chrono::milliseconds total{0};
    for (auto w : waits) total += w;
    return total;
  }

  // Atomic because the App's clock reads it through load(), while each wait moves it, possibly on
  // the worker thread of start_deep_links.
  std::atomic<std::int64_t> now_ms{0};
  std::vector<std::chrono::milliseconds> waits;
  std::function<void()> at_each_wait;
};

TEST_F(StartupLinkTimingTest, AListeningPageGetsTheLinkAfterTheFourSeconds) {
  page_listens("deep-link");
  // Checks that nothing is delivered while the 4000 ms wait is running.
  at_each_wait = [&] { EXPECT_TRUE(events().empty()); };
  deliver_startup_link(app, "zarnu-tiv://open/x", {}, timing());
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{4000ms});
  EXPECT_EQ(events(), std::vector<std::string>{deep_link("zarnu-tiv://open/x")});
}

TEST_F(StartupLinkTimingTest, ASlowPanelGetsTheLinkOnceItsPageListensForThatEvent) {
  struct Case {
    std::string link;
    std::string event;
    std::string delivered;
  };
  const Case cases[] = {
      {"zarnu-tiv://open/x", "deep-link", deep_link("zarnu-tiv://open/x")},
      {"zarnu-tiv://call?phone=09121234567", "caller-id", caller_id(kN)},
  };
  // The cases share one fixture, so events, listeners, waits and clock are reset each time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    platform->events.clear();
    platform->bridge.forget_listeners("main");
    waits.clear();
    now_ms = 0;
    // The other event's listener does not count; this one's comes at 9 s.
    page_listens(c.event == "deep-link" ? "caller-id" : "deep-link");
    at_each_wait = [&] {
      EXPECT_TRUE(events().empty());
      // The right listener appears when the clock reads 9000 ms, before the next check.
      if (now_ms == 9000) page_listens(c.event);
    };
    deliver_startup_link(app, c.link, {}, timing());
    // The total stops at exactly 9000 ms, so once the listener appears no further wait is taken
    // before delivery.
    EXPECT_EQ(waited(), 9000ms);
    EXPECT_EQ(waits.front(), 4000ms);
    EXPECT_EQ(events(), std::vector<std::string>{c.delivered});
  }
}

TEST_F(StartupLinkTimingTest, ALinkNoPageListensForIsDroppedAtTheLimitAndLogged) {
  testing::LogCapture log;
  // With no listener the waits add up to the 120000 ms limit; nothing is handed on, nothing is
  // focused, and one warning names the event and the limit.
  deliver_startup_link(app, "zarnu-tiv://open/x", {}, timing());
  EXPECT_EQ(waited(), 120000ms);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(focus_count(), 0);
  EXPECT_EQ(log.count(kLogLib, "WARN",
                      "start-up link dropped: no page of the main window listened for deep-link within 120 s"),
            1u);
}

TEST_F(StartupLinkTimingTest, AStopEndsTheWaitWithoutHandingOnOrLogging) {
  testing::LogCapture log;
  std::stop_source stop;
  at_each_wait = [&] {
    // The stop raised at 6000 ms makes that wait return false, which ends the loop with no event
    // and no log line.
    if (now_ms == 6000) stop.request_stop();
  };
  deliver_startup_link(app, "zarnu-tiv://open/x", stop.get_token(), timing());
  EXPECT_EQ(waited(), 6000ms);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(log.lines().empty());
}

// Points the XDG homes at a temporary tree for the life of the object.
class XdgHomes {
 public:
  // Saves each variable's earlier value, or its absence, before pointing both at subfolders of
  // root, so the destructor can restore the exact earlier state.
  explicit XdgHomes(const std::filesystem::path& root) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  ~XdgHomes() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        // A variable that was unset before is removed again instead of being left set.
        unsetenv(name);
      }
    }
  }

 private:
  // The names point to string literals, so the stored pointers stay valid for the object's life.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// root is declared before homes, so the folder exists when homes points the variables at it, and
// homes restores them before the folder goes.
class StartDeepLinks : public StartupLinkTimingTest {
 protected:
  // Replaces the App from the base constructor with one started on these arguments, keeping the
  // same fake clock.
  void start_with(std::vector<std::string> args) {
    auto context = std::make_shared<AppContext>();
    context->config = app_config();
    app = std::make_shared<App>(platform, context, std::move(args),
                                [this] { return Instant{} + std::chrono::milliseconds(now_ms.load()); });
    register_last_call(*app);
  }
  // True only while the App holds a StartupLinkWorker whose thread still runs; a null owner means
  // none was started.
  bool worker_running() {
    auto owner = app->state().try_get<StartupLinkWorker>();
    return owner && owner->worker.running();
  }
  testing::TempFolder root;
  XdgHomes homes{root.path()};
};

TEST_F(StartDeepLinks, ListensRegistersAndHandsTheFirstLinkToAWorkerOfTheApp) {
  start_with({"/opt/zarnu/zarnu-tiv", "--hidden", "zarnu-tiv://open/first", "zarnu-tiv://open/second"});
  page_listens("deep-link");
  std::promise<std::chrono::milliseconds> first_wait;
  auto t = timing();
  // Wraps the clocked wait so the worker thread reports its first duration through a promise,
  // which lets the test thread block on it.
  t.wait = [&, clocked = t.wait](const std::stop_token& stop, std::chrono::milliseconds duration) {
    if (waits.empty()) first_wait.set_value(duration);
    return clocked(stop, duration);
  };
  ASSERT_TRUE(start_deep_links(app, std::move(t)));
  auto wait = first_wait.get_future();
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(wait.get(), 4000ms);
  // The worker ends on its own after handing on the first link; the second link argument is not
  // delivered.
  ASSERT_TRUE(testing::eventually([&] { return !worker_running(); }));
  EXPECT_EQ(events(), std::vector<std::string>{deep_link("zarnu-tiv://open/first")});

  // Subscribed: the pass-through of a second start reaches handle_deep_link.
  raise_new_link(*app, {"zarnu-tiv://open/raised"});
  EXPECT_EQ(events().back(), deep_link("zarnu-tiv://open/raised"));

  // Registration wrote the handler's desktop entry and the mimeapps.list default under the
  // temporary XDG homes.
  auto entry = testing::read_file(root.path() / "data/applications/app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop");
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/zarnu-tiv;\n"), std::string::npos);
  EXPECT_NE(testing::read_file(root.path() / "config/mimeapps.list")
                .find("x-scheme-handler/zarnu-tiv=app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop\n"),
            std::string::npos);
}

TEST_F(StartDeepLinks, TheAppStopsAWaitingWorkerWhenItGoes) {
  start_with({"/opt/zarnu/zarnu-tiv", "zarnu-tiv://open/first"});
  // A wait that would outlast the test, ended only by the stop.
  std::promise<void> waiting;
  StartupLinkTiming endless;
  endless.wait = [&](const std::stop_token& stop, std::chrono::milliseconds) {
    waiting.set_value();
    // Blocks for up to an hour but returns as soon as a stop is requested on the token.
    return wait_unless_stopped(stop, std::chrono::hours(1));
  };
  ASSERT_TRUE(start_deep_links(app, std::move(endless)));
  ASSERT_EQ(waiting.get_future().wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(worker_running());
  auto owner = app->state().try_get<StartupLinkWorker>();
  std::weak_ptr<StartupLinkWorker> watched = owner;
  // Dropping the test's own reference leaves the App as sole owner, so the weak_ptr expires only
  // if destroying the App releases the worker.
  owner.reset();
  app.reset();
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(events().empty());
}

TEST_F(StartDeepLinks, NoLinkArgumentStartsNoWorker) {
  // The only link argument has an upper-case scheme, which start-up delivery does not take, so no
  // worker is stored and no wait is asked for.
  start_with({"/opt/zarnu/zarnu-tiv", "ZARNU-TIV://call?phone=09121234567"});
  ASSERT_TRUE(start_deep_links(app, timing()));
  EXPECT_EQ(app->state().try_get<StartupLinkWorker>(), nullptr);
  EXPECT_TRUE(waits.empty());
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace zarnu
