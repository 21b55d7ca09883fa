// The page bridge as every backend runs it, driven through the fake platform
// with the real permission table: what a page gets for each kind of call.
#include "app/bridge_wiring.hpp"

#include <gtest/gtest.h>

#include "build_config.hpp"
#include "support/command_fixture.hpp"

namespace zarnu {
namespace {

using testing::CommandFixture;
using testing::kFakeBridgeKey;

std::string message(std::string_view command, std::string_view url, Json args = Json::object(),
                    std::string_view key = kFakeBridgeKey) {
  Json m = Json::object();
  m["key"] = std::string(key);
  m["cmd"] = std::string(command);
  m["url"] = std::string(url);
  m["args"] = std::move(args);
  return m.dump();
}

std::string refused(std::string_view command) {
  return R"({"ok":false,"error":"Command )" + std::string(command) + R"( not allowed by ACL"})";
}

struct BridgeFixture : CommandFixture {
  std::string panel = std::string(build::panel_url) + "/orders";
  std::string start_page = "zarnu-app://localhost/index.html";
  BridgeFixture() { (void)platform->create_window(window("main")); }
  static WindowParams window(std::string label) {
    WindowParams params;
    params.label = std::move(label);
    return params;
  }
  std::optional<std::string> send(std::string_view command, std::string_view view_url, Json args = Json::object()) {
    return platform->page_message("main", message(command, view_url, std::move(args)), view_url);
  }
};

TEST(PageBridge, RefusesEveryCallUntilItHasAPermissionTable) {
  BridgeFixture f;
  EXPECT_EQ(f.send("app_info", f.panel), refused("app_info"));
  EXPECT_EQ(f.send("event:listen", f.panel, {{"event", "caller-id"}, {"id", 1}}), refused("event:listen"));
}

TEST(PageBridge, PermissionOutcomesByPageAndName) {
  BridgeFixture f;
  wire_page_bridge(f.platform->bridge, f.app);

  auto info = f.send("app_info", f.panel);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->starts_with(R"({"ok":true,"value":{"versionName":)")) << *info;

  // A misspelt name and a framework query from the panel are refused alike.
  EXPECT_EQ(f.send("appinfo", f.panel), refused("appinfo"));
  EXPECT_EQ(f.send("window:is_visible", f.panel), refused("window:is_visible"));
  // The start page may ask the window about itself.
  EXPECT_EQ(f.send("window:is_visible", f.start_page, {{"label", "main"}}), R"({"ok":true,"value":true})");
  // Another origin gets nothing.
  EXPECT_EQ(f.send("app_info", "https://evil.example/"), refused("app_info"));
  // Admitted by the table but served by nobody.
  EXPECT_EQ(f.send("webview:toggle_devtools", f.start_page),
            R"({"ok":false,"error":"webview:toggle_devtools is not supported on this platform"})");
}

TEST(PageBridge, DropsWhatIsNotACallOfItsOwnPageScript) {
  BridgeFixture f;
  wire_page_bridge(f.platform->bridge, f.app);
  for (const std::string& text :
       {message("app_info", f.panel, Json::object(), "another-key"), std::string("{\"cmd\":\"app_info\"}"),
        std::string("not json"), message("app_info", "https://evil.example/")}) {
    EXPECT_FALSE(f.platform->page_message("main", text, f.panel)) << text;
  }
}

TEST(PageBridge, EventsReachOnlyTheWindowsThatListen) {
  BridgeFixture f;
  wire_page_bridge(f.platform->bridge, f.app);
  (void)f.platform->create_window(BridgeFixture::window("display"));
  ASSERT_EQ(f.send("event:listen", f.panel, {{"event", "caller-id"}, {"id", 7}}), R"({"ok":true,"value":null})");

  ASSERT_TRUE(f.platform->emit_event("caller-id", {{"number", "09121234567"}}));
  ASSERT_EQ(f.platform->scripts.size(), 1u);
  EXPECT_EQ(f.platform->scripts[0].first, "main");
  EXPECT_NE(f.platform->scripts[0].second.find(R"("caller-id", {"number":"09121234567"})"), std::string::npos);

  // A new document starts without listeners.
  f.platform->bridge.forget_listeners("main");
  ASSERT_TRUE(f.platform->emit_event("caller-id", {{"number", "09121234567"}}));
  EXPECT_EQ(f.platform->scripts.size(), 1u);
}

}  // namespace
}  // namespace zarnu
