/*
 * Test base for deep-link handling: builds an App on a FakePlatform, registers LastCall and
 * creates a hidden main window. It then clears the call log, so tests see only their own calls.
 * events() and focus_count() read the fake platform's records under its mutex, and deep_link and
 * caller_id format the event lines tests expect.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "callerid/call_delivery.hpp"
#include "manifest/app_context.hpp"
#include "app/deeplink/new_link.hpp"
#include "platform/fake/fake_platform.hpp"

namespace zarnu::testing {

// An application on the fake platform with the real manifest, an empty
// LastCall and, unless a test removes it, a hidden main window.
class DeepLinkFixture : public ::testing::Test {
 protected:
  static constexpr const char* kN = "09121234567";

  DeepLinkFixture() {
    auto context = std::make_shared<AppContext>();
    context->config = app_config();
    app = std::make_shared<App>(platform, context, std::vector<std::string>{"/opt/zarnu/zarnu-tiv"});
    register_last_call(*app);
    WindowParams main;
    main.label = "main";
    main.visible = false;
    EXPECT_TRUE(platform->create_window(main));
    platform->calls.clear();
  }

  // What the set-up step subscribes.
  void listen() {
    // The constructor does not subscribe; a test that needs open-url events routed must call this
    // itself.
    listen_for_new_links(*app, [this](std::string_view payload) { handle_open_url_event(app, payload); });
  }

  std::vector<std::string> events() {
    std::lock_guard lock(platform->mutex);
    std::vector<std::string> out;
    for (const auto& event : platform->events) out.push_back(event.name + " " + event.payload.dump());
    return out;
  }
  int focus_count() {
    std::lock_guard lock(platform->mutex);
    return static_cast<int>(std::count(platform->calls.begin(), platform->calls.end(), "focus main"));
  }

  static std::string deep_link(const std::string& url) { return "deep-link " + Json{{"url", url}}.dump(); }
  static std::string caller_id(const std::string& number) {
    return "caller-id " + Json{{"number", number}, {"source", "link"}}.dump();
  }

  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  AppHandle app;
};

}  // namespace zarnu::testing
