/*
 * Tests the second-screen display window: its page URL, the permission for that page to call the
 * display commands, the rule that picks a monitor, and the conversion of a monitor's physical area
 * to logical units. It also tests open_display_window and the open_display and close_display
 * commands against the fake platform. The fake records each platform call by name in calls and can
 * fail chosen calls, so the tests check both the window's parameters and the exact order of steps.
 */
#include "display/display_window.hpp"

#include <gtest/gtest.h>

#include "acl/acl.hpp"
#include "build_config.hpp"
#include "display/monitor_key.hpp"
#include "display_fixture.hpp"

namespace zarnu::display {
namespace {

using testing::DisplayFixture;
using testing::monitor;
using testing::reply_value;

// Every trailing slash is stripped before /display is added; an empty base gives a bare path.
TEST(DisplayPage, EveryTrailingSlashGoesBeforeDisplay) {
  EXPECT_EQ(display_page_url("https://panel.example"), "https://panel.example/display");
  EXPECT_EQ(display_page_url("https://panel.example/"), "https://panel.example/display");
  EXPECT_EQ(display_page_url("https://panel.example///"), "https://panel.example/display");
  EXPECT_EQ(display_page_url(""), "/display");
}

TEST(DisplayPage, ThePanelsDisplayPageMayCallTheDisplayCommands) {
  const PermissionTable table = build_permission_table("https://panel.example", "https://dev.panel.example");
  for (const char* command : {"open_display", "close_display", "list_monitors"}) {
    acl::CallingPage page{false, display_page_url("https://panel.example/")};
    EXPECT_TRUE(acl::check_command(table, "display", page, command)) << command;
  }
}

// A matching preferred key wins even when it is the primary. Otherwise the first monitor whose key
// differs from the primary's is chosen. Otherwise, including when there is no primary key, the
// first monitor is chosen. With no monitors the result is nullptr.
TEST(ChooseMonitor, RulesInOrder) {
  const std::vector<Monitor> three = {monitor("P", 0, 0), monitor("A", 1920, 0), monitor("B", 3840, 0)};
  const std::vector<Monitor> one = {monitor("P", 0, 0)};
  // Same name and position, different size: both give the key P@0,0, so no monitor differs from
  // the primary.
  const std::vector<Monitor> twins = {monitor("P", 0, 0), monitor("P", 0, 0, 800, 600)};
  struct Case {
    const char* what;
    const std::vector<Monitor>* monitors;
    std::optional<std::string> primary;
    std::optional<std::string> preferred;
    std::optional<std::size_t> chosen;
  };
  const Case cases[] = {
      {"preferred match", &three, "P@0,0", "B@3840,0", 2},
      {"preferred is the primary", &three, "P@0,0", "P@0,0", 0},
      {"preferred matches nothing: first non-primary", &three, "P@0,0", "Z@1,1", 1},
      {"no preference: first non-primary", &three, "P@0,0", std::nullopt, 1},
      {"primary not first", &three, "A@1920,0", std::nullopt, 0},
      {"no primary: the first", &three, std::nullopt, "Z@1,1", 0},
      {"a single monitor", &one, "P@0,0", "Z@1,1", 0},
      {"all share the primary key: the first", &twins, "P@0,0", std::nullopt, 0},
      {"no monitors", nullptr, std::nullopt, "P@0,0", std::nullopt},
  };
  const std::vector<Monitor> none;
  for (const Case& c : cases) {
    const auto& monitors = c.monitors ? *c.monitors : none;
    // Compared by address: the result points into the given vector.
    const Monitor* chosen = choose_monitor(monitors, c.primary, c.preferred);
    if (!c.chosen) {
      EXPECT_EQ(chosen, nullptr) << c.what;
    } else {
      EXPECT_EQ(chosen, &monitors[*c.chosen]) << c.what;
    }
  }
}

// Each value is divided by the scale, unrounded: 1920/1.5 = 1280, -540/1.5 = -360, 1366/1.25 =
// 1092.8, 768/1.25 = 614.4.
TEST(LogicalArea, PhysicalValuesOverTheScaleUnrounded) {
  LogicalArea area = logical_area(monitor("A", 1920, -540, 1366, 768, 1.5));
  EXPECT_DOUBLE_EQ(area.position.x, 1280.0);
  EXPECT_DOUBLE_EQ(area.position.y, -360.0);
  area = logical_area(monitor("A", 0, 0, 1366, 768, 1.25));
  EXPECT_DOUBLE_EQ(area.size.width, 1092.8);
  EXPECT_DOUBLE_EQ(area.size.height, 614.4);
}

TEST(OpenDisplayWindow, CreatesItFullScreenOnTheChosenMonitorWithoutFocus) {
  DisplayFixture f;
  f.set_monitors({monitor("P", 0, 0), monitor("S", 1920, 0, 1366, 768, 1.25)}, 0);
  ASSERT_TRUE(open_display_window(*f.platform, "https://panel.example//", "agent/1", std::nullopt));
  // A new window takes exactly two calls: creation, then full screen.
  EXPECT_EQ(f.platform->calls, (std::vector<std::string>{"create display", "fullscreen display"}));
  const auto* window = f.display_window();
  ASSERT_TRUE(window);
  const WindowParams& params = window->params;
  EXPECT_EQ(params.label, "display");
  EXPECT_EQ(params.url, "https://panel.example/display");
  EXPECT_EQ(params.title, "زارنو · صفحهٔ دوم");
  EXPECT_EQ(params.user_agent, "agent/1");
  EXPECT_EQ(params.init_script, "") << "the main window's page global is not set here";
  ASSERT_TRUE(params.logical_position && params.logical_inner_size);
  EXPECT_DOUBLE_EQ(params.logical_position->x, 1536.0);
  EXPECT_DOUBLE_EQ(params.logical_inner_size->width, 1092.8);
  EXPECT_DOUBLE_EQ(params.logical_inner_size->height, 614.4);
  EXPECT_FALSE(params.decorations);
  EXPECT_FALSE(params.focused);
  EXPECT_TRUE(params.visible);
  EXPECT_TRUE(window->fullscreen);
  EXPECT_FALSE(window->focused);
  EXPECT_TRUE(f.platform->windows.at("main").focused) << "the main window keeps the focus";
}

TEST(OpenDisplayWindow, OnTheBuiltInPanelAddress) {
  DisplayFixture f;
  f.set_monitors({monitor("P", 0, 0)}, 0);
  // This overload uses the build's panel address and the app's platform.
  ASSERT_TRUE(open_display_window(f.app, "agent/1", std::nullopt));
  EXPECT_EQ(f.display_window()->params.url, display_page_url(build::panel_url));
}

// Each failure returns the listed text and leaves no display window; an empty panel address does
// not parse as a URL.
TEST(OpenDisplayWindow, FailureTexts) {
  struct Case {
    const char* what;
    std::function<void(DisplayFixture&)> arrange;
    const char* panel_url;
    const char* text;
  };
  const Case cases[] = {
      {"no main window", [](DisplayFixture& f) { ASSERT_TRUE(f.platform->destroy_window("main")); },
       "https://panel.example", "no main window"},
      {"no monitors", [](DisplayFixture& f) { f.set_monitors({}, std::nullopt); }, "https://panel.example",
       "هیچ صفحهای پیدا نشد"},
      {"monitor query failed", [](DisplayFixture& f) { f.platform->fail_monitors = "no display"; },
       "https://panel.example", "no display"},
      {"address does not parse", [](DisplayFixture&) {}, "", "bad url"},
      {"window build failed", [](DisplayFixture& f) { f.platform->fail_create_window = "cannot build"; },
       "https://panel.example", "cannot build"},
  };
  for (const Case& c : cases) {
    DisplayFixture f;
    f.set_monitors({monitor("P", 0, 0), monitor("S", 1920, 0)}, 0);
    c.arrange(f);
    auto opened = open_display_window(*f.platform, c.panel_url, "agent", std::nullopt);
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error(), c.text) << c.what;
    EXPECT_FALSE(f.display_window()) << c.what;
  }
}

// A failed primary query counts as no primary key, so the first monitor at 0,0 is chosen; a failed
// full-screen call is not reported.
TEST(OpenDisplayWindow, IgnoresAFailedPrimaryQueryAndAFailedFullScreen) {
  DisplayFixture f;
  f.set_monitors({monitor("P", 0, 0), monitor("S", 1920, 0)}, 0);
  f.platform->fail_primary = "primary query failed";
  f.platform->failing_calls = {"fullscreen display"};
  ASSERT_TRUE(open_display_window(*f.platform, "https://panel.example", "agent", std::nullopt));
  ASSERT_TRUE(f.display_window());
  EXPECT_DOUBLE_EQ(f.display_window()->params.logical_position->x, 0.0) << "no primary key: the first monitor";
}

// The fullscreen call runs twice, around the position and size calls, and the window ends full
// screen.
TEST(OpenDisplayWindow, MovesAnOpenWindowInFiveStepsWithoutRebuildingIt) {
  DisplayFixture f;
  f.set_monitors({monitor("P", 0, 0), monitor("S", 1920, 0), monitor("T", -1280, 0, 1280, 1024, 2.0)}, 0);
  ASSERT_TRUE(open_display_window(*f.platform, "https://panel.example", "agent", std::nullopt));
  for (const char* key : {"T@-1280,0", "T@-1280,0"}) {  // even where it already is
    f.platform->calls.clear();
    ASSERT_TRUE(open_display_window(*f.platform, "https://panel.example", "agent", key));
    EXPECT_EQ(f.platform->calls, (std::vector<std::string>{"fullscreen display", "position display", "size display",
                                                           "fullscreen display", "show display"}));
    const auto* window = f.display_window();
    ASSERT_TRUE(window && window->logical_position && window->logical_size);
    // Monitor T at -1280 with scale 2 gives x = -1280/2 = -640 and a size of 1280/2 by 1024/2 =
    // 640 by 512.
    EXPECT_DOUBLE_EQ(window->logical_position->x, -640.0);
    EXPECT_DOUBLE_EQ(window->logical_size->width, 640.0);
    EXPECT_DOUBLE_EQ(window->logical_size->height, 512.0);
    EXPECT_TRUE(window->fullscreen);
    EXPECT_EQ(window->params.url, "https://panel.example/display");
  }

  // A failing step stops none of the others, and the call still succeeds.
  f.platform->calls.clear();
  f.platform->failing_calls = {"fullscreen display", "position display", "size display", "show display"};
  ASSERT_TRUE(open_display_window(*f.platform, "https://panel.example", "agent", std::nullopt));
  // Five calls show that each step still ran, fullscreen twice.
  EXPECT_EQ(f.platform->calls.size(), 5u);
}

// Absent args, null args and a null monitor all mean no preference, so S at 1920 is chosen and the
// stored T@3840,0 setting is not read.
TEST(DisplayCommands, OpenDisplayTakesTheKeyAsItCameAndIgnoresTheSetting) {
  DisplayFixture f;
  f.set_monitors({monitor("P", 0, 0), monitor("S", 1920, 0), monitor("T", 3840, 0)}, 0);
  f.set_monitor_setting("T@3840,0");
  for (Json args : {Json::object(), Json(nullptr), Json{{"monitor", nullptr}}}) {
    auto reply = f.dispatch("open_display", args);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "null");
    EXPECT_DOUBLE_EQ(f.display_window()->params.logical_position->x, 1920.0) << args.dump();
    // The params reflect creation only, so the window is removed each round and the next dispatch
    // builds it again.
    ASSERT_TRUE(f.platform->destroy_window("display"));
  }
  auto reply = f.dispatch("open_display", Json{{"monitor", "P@0,0"}});
  ASSERT_TRUE(reply.ok);
  EXPECT_DOUBLE_EQ(f.display_window()->params.logical_position->x, 0.0);
  // The command supplies its own user agent instead of one from the caller.
  EXPECT_NE(f.display_window()->params.user_agent.find(" ZarnuDesktop/"), std::string::npos);

  // A wrong type gives an argument error naming the argument, the command, the received value and
  // the expected type.
  reply = f.dispatch("open_display", Json{{"monitor", 5}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply_value(reply),
            "invalid args `monitor` for command `open_display`: invalid type: integer `5`, expected a string");

  f.platform->monitors.clear();
  reply = f.dispatch("open_display");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply_value(reply), "هیچ صفحهای پیدا نشد");
}

// close_display answers null whether nothing is open, extra arguments come or the removal fails.
TEST(DisplayCommands, CloseDisplayAlwaysAnswersNull) {
  DisplayFixture f;
  f.set_monitors({monitor("P", 0, 0)}, 0);
  auto reply = f.dispatch("close_display");
  EXPECT_TRUE(reply.ok && reply.json == "null") << "nothing open";
  EXPECT_TRUE(f.platform->has_window("main"));

  ASSERT_TRUE(open_display_window(f.app, "agent", std::nullopt));
  f.platform->calls.clear();
  reply = f.dispatch("close_display", Json::array({1}));
  EXPECT_TRUE(reply.ok && reply.json == "null");
  EXPECT_FALSE(f.display_window());
  EXPECT_EQ(f.platform->calls, std::vector<std::string>{"destroy display"}) << "removed without a close request";

  ASSERT_TRUE(open_display_window(f.app, "agent", std::nullopt));
  f.platform->failing_calls = {"destroy display"};
  reply = f.dispatch("close_display");
  EXPECT_TRUE(reply.ok && reply.json == "null") << "a failed removal is dropped";
}

}  // namespace
}  // namespace zarnu::display
