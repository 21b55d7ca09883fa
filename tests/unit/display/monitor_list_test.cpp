/*
 * Tests how connected monitors become keyed list entries. monitor_key joins an optional name and a
 * signed position into an id. list_monitors turns the fixture's monitor set into entries with a
 * size and a primary flag, and the list_monitors command serialises them as a compact JSON array.
 * Each test builds a DisplayFixture and sets its monitors and primary index. It then either calls
 * list_monitors on the fixture's app or dispatches the command and checks the reply. Failures come
 * from fields set on the fake platform or from destroying the main window.
 */
#include "display/monitor_list.hpp"

#include <gtest/gtest.h>

#include "display/monitor_key.hpp"
#include "display_fixture.hpp"

namespace zarnu::display {
namespace {

using testing::DisplayFixture;
using testing::monitor;
using testing::reply_value;

// A missing name and an empty name give the same key. The last case shows the name is copied as it
// stands, at signs and commas included.
TEST(MonitorKey, NameAtSignAndSignedPosition) {
  struct Case {
    Monitor monitor;
    const char* key;
  };
  const Case cases[] = {
      {monitor(std::nullopt, 0, 0), "@0,0"},
      {monitor("DP-1", -1920, 0), "DP-1@-1920,0"},
      {monitor("HDMI-2", 2560, -1080), "HDMI-2@2560,-1080"},
      {monitor("", 7, 9), "@7,9"},
      {monitor("a@b,c", 1, 2), "a@b,c@1,2"},  // nothing escaped
  };
  for (const Case& c : cases) EXPECT_EQ(monitor_key(c.monitor), c.key);
}

// An unnamed monitor gets a label numbered by its one-based place among all monitors, named ones
// included, so the second and third entries become 2 and 3 although only two are unnamed. Given
// only a position, the monitor helper yields a 1920 by 1080 size, as the first entry shows.
TEST(ListMonitors, UnnamedMonitorsAreNumberedByTheirPlaceAmongAll) {
  DisplayFixture f;
  f.set_monitors({monitor("DP-1", 0, 0), monitor(std::nullopt, 1920, 0, 1280, 1024),
                  monitor(std::nullopt, -800, 0, 800, 600)},
                 0);
  auto entries = list_monitors(f.app);
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(*entries, (std::vector<MonitorEntry>{{"DP-1@0,0", "DP-1", 1920, 1080, true},
                                                 {"@1920,0", "صفحه 2", 1280, 1024, false},
                                                 {"@-800,0", "صفحه 3", 800, 600, false}}));
}

// Primary is decided by key, not by index. The first and third monitors share the key X@0,0, so
// both are marked even though primary index 0 names only the first.
TEST(ListMonitors, EveryMonitorWithThePrimarysKeyIsPrimary) {
  DisplayFixture f;
  f.set_monitors({monitor("X", 0, 0), monitor("Y", 1920, 0), monitor("X", 0, 0, 800, 600)}, 0);
  auto entries = list_monitors(f.app);
  ASSERT_TRUE(entries);
  std::vector<bool> primary;
  for (const auto& entry : *entries) primary.push_back(entry.primary);
  EXPECT_EQ(primary, (std::vector<bool>{true, false, true}));
}

// Runs twice: once with no primary index, and once with index 0 but a failing primary query.
// Either way the list still succeeds and no entry is marked.
TEST(ListMonitors, NoPrimaryOrAFailedPrimaryQueryMarksNone) {
  for (bool query_fails : {false, true}) {
    DisplayFixture f;
    f.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0)}, query_fails ? std::optional<std::size_t>(0) : std::nullopt);
    if (query_fails) f.platform->fail_primary = "primary query failed";
    auto entries = list_monitors(f.app);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_FALSE((*entries)[0].primary || (*entries)[1].primary) << query_fails;
  }
}

// Arguments are ignored and the reply JSON carries no spaces. Fields come in the order id, name,
// width, height, primary, and an empty monitor set replies with an empty array.
TEST(ListMonitors, CommandRepliesCompactEntriesInKeyOrder) {
  DisplayFixture f;
  f.set_monitors({monitor("DP-1", 0, 0)}, 0);
  auto reply = f.dispatch("list_monitors", Json{{"ignored", 1}});
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, R"([{"id":"DP-1@0,0","name":"DP-1","width":1920,"height":1080,"primary":true}])");

  f.set_monitors({}, std::nullopt);
  reply = f.dispatch("list_monitors");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "[]");
}

// A failing monitor query passes its message through as the error value. Once that is cleared,
// removing the main window gives the no main window error, so the command needs that window.
TEST(ListMonitors, Failures) {
  DisplayFixture f;
  f.set_monitors({monitor("DP-1", 0, 0)}, 0);
  f.platform->fail_monitors = "the monitors went away";
  auto reply = f.dispatch("list_monitors");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply_value(reply), "the monitors went away");

  f.platform->fail_monitors.reset();
  ASSERT_TRUE(f.platform->destroy_window("main"));
  reply = f.dispatch("list_monitors");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply_value(reply), "no main window");
}

}  // namespace
}  // namespace zarnu::display
