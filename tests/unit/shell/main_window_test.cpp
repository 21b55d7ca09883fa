/*
 * Tests how the main window is described and how it reacts to window events, using a fake platform
 * that keeps windows and calls in memory. main_window_spec takes a target URL, a user agent and a
 * start-hidden flag. The spec it returns carries a script that sets a page global to that URL,
 * written as a JSON string literal. The event test routes the main window's hook to
 * on_main_window_event and checks that a close request only hides the window.
 */
#include "lib/setup/main_window.hpp"

#include <gtest/gtest.h>

#include "notify/main_window_events.hpp"
#include "platform/fake/fake_platform.hpp"

namespace zarnu {
namespace {

TEST(MainWindow, SpecOnTheStartPageWithThePageGlobal) {
  auto spec = main_window_spec("https://panel.example", "agent/1", false);
  EXPECT_EQ(spec.label, "main");
  EXPECT_EQ(spec.url, "index.html");
  EXPECT_EQ(spec.title, "\u0632\u0627\u0631\u0646\u0648 \u06a9\u0633\u0628\u200c\u0648\u06a9\u0627\u0631");
  EXPECT_EQ(spec.user_agent, "agent/1");
  EXPECT_EQ(spec.init_script, R"(window.__ZARNU_TARGET__ = "https://panel.example";)");
  ASSERT_TRUE(spec.inner_size && spec.min_inner_size);
  EXPECT_EQ(spec.inner_size->width, 1280u);
  EXPECT_EQ(spec.inner_size->height, 820u);
  EXPECT_EQ(spec.min_inner_size->width, 960u);
  EXPECT_EQ(spec.min_inner_size->height, 620u);
  EXPECT_TRUE(spec.visible);
  EXPECT_TRUE(spec.centered);
  EXPECT_FALSE(spec.position);
  // The third argument turns visibility off; an empty user agent still yields a spec.
  EXPECT_FALSE(main_window_spec("https://panel.example", "", true).visible);
}

TEST(MainWindow, PageGlobalIsAJsonString) {
  // Quotes and backslashes are escaped, while the closing script tag is kept as written.
  EXPECT_EQ(page_global_script("https://a\"b\\c</script>"),
            R"(window.__ZARNU_TARGET__ = "https://a\"b\\c</script>";)");
}

TEST(MainWindowEvents, CloseHidesTheWindowAndKeepsIt) {
  auto platform = std::make_shared<testing::FakePlatform>();
  auto app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
  ASSERT_TRUE(platform->create_window(main_window_spec("https://panel.example", "", false)));
  platform->set_window_event_hook("main", [app](std::string_view, WindowEvent event) { on_main_window_event(app, event); });

  // The event call reports true because the handler prevented the close, so the window stays
  // registered but hidden.
  EXPECT_TRUE(platform->send_window_event("main", WindowEvent::CloseRequested)) << "the close is prevented";
  ASSERT_TRUE(platform->has_window("main"));
  EXPECT_FALSE(platform->windows.at("main").visible);

  // Clearing the call log first means any call recorded afterwards could only come from the focus
  // events.
  platform->calls.clear();
  platform->send_window_event("main", WindowEvent::Focused);
  platform->send_window_event("main", WindowEvent::Unfocused);
  EXPECT_TRUE(platform->calls.empty()) << "focus changes do nothing here";
  // Removing the hook drops the lambda and the copy of app it captured.
  platform->set_window_event_hook("main", {});
}

}  // namespace
}  // namespace zarnu
