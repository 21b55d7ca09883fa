/*
 * Checks the main window's build parameters and its event hook. main_window_params fixes the
 * label, page, title, sizes and centring from a target URL, a user agent and a hidden flag.
 * page_global_script embeds the target as a JSON string, and on_main_window_event turns a close
 * into a hide.
 */
#include "app/setup/main_window.hpp"

#include <gtest/gtest.h>

#include "notify/main_window_events.hpp"
#include "platform/fake/fake_platform.hpp"

namespace zarnu {
namespace {

TEST(MainWindow, SpecOnTheStartPageWithThePageGlobal) {
  // The third argument is the hidden flag: false gives a visible window, and the last check shows
  // true giving a hidden one.
  auto params = main_window_params("https://panel.example", "agent/1", false);
  EXPECT_EQ(params.label, "main");
  EXPECT_EQ(params.url, "index.html");
  EXPECT_EQ(params.title, "\u0632\u0627\u0631\u0646\u0648 \u06a9\u0633\u0628\u200c\u0648\u06a9\u0627\u0631");
  EXPECT_EQ(params.user_agent, "agent/1");
  EXPECT_EQ(params.init_script, R"(window.__ZARNU_TARGET__ = "https://panel.example";)");
  ASSERT_TRUE(params.inner_size && params.min_inner_size);
  EXPECT_EQ(params.inner_size->width, 1280u);
  EXPECT_EQ(params.inner_size->height, 820u);
  EXPECT_EQ(params.min_inner_size->width, 960u);
  EXPECT_EQ(params.min_inner_size->height, 620u);
  EXPECT_TRUE(params.visible);
  EXPECT_TRUE(params.centered);
  // No explicit position is set; the window is centred instead.
  EXPECT_FALSE(params.position);
  EXPECT_FALSE(main_window_params("https://panel.example", "", true).visible);
}

TEST(MainWindow, PageGlobalIsAJsonString) {
  // The quote and backslash are escaped as in JSON, while </script> passes through unchanged.
  EXPECT_EQ(page_global_script("https://a\"b\\c</script>"),
            R"(window.__ZARNU_TARGET__ = "https://a\"b\\c</script>";)");
}

TEST(MainWindowEvents, CloseHidesTheWindowAndKeepsIt) {
  auto platform = std::make_shared<testing::FakePlatform>();
  auto app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
  ASSERT_TRUE(platform->create_window(main_window_params("https://panel.example", "", false)));
  // The hook captures the app by value; clearing it at the end releases that reference.
  platform->set_window_event_hook("main", [app](std::string_view, WindowEvent event) { on_main_window_event(app, event); });

  // A true result, with the window still present and hidden, shows that the close was stopped and
  // turned into a hide.
  EXPECT_TRUE(platform->send_window_event("main", WindowEvent::CloseRequested)) << "the close is prevented";
  ASSERT_TRUE(platform->has_window("main"));
  EXPECT_FALSE(platform->windows.at("main").visible);

  // Recorded calls are cleared so that only the effects of focus events are counted.
  platform->calls.clear();
  platform->send_window_event("main", WindowEvent::Focused);
  platform->send_window_event("main", WindowEvent::Unfocused);
  EXPECT_TRUE(platform->calls.empty()) << "focus changes do nothing here";
  platform->set_window_event_hook("main", {});
}

}  // namespace
}  // namespace zarnu
