#include "platform/page_bridge/page_bridge.hpp"

#include <gtest/gtest.h>

#include "base/json/read_text.hpp"
#include "support/command_fixture.hpp"

namespace zarnu::bridge {
namespace {

using testing::kFakeBridgeKey;

constexpr std::string_view kPage = "https://panel.test/home";

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A message as the page script sends it; `args` is JSON text.
std::string message(std::string_view command, std::string_view args, std::string_view key = kFakeBridgeKey) {
  return R"({"key":")" + std::string(key) + R"(","cmd":")" + std::string(command) + R"(","url":")" +
         std::string(kPage) + R"(","args":)" + std::string(args) + "}";
}

// The fake platform's real bridge, admitting every command but "secret" and
// serving "echo" by answering its arguments.
class BridgeOverFake : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& bridge = fixture.platform->bridge;
    bridge.set_app(fixture.app);
    bridge.set_access_check([](std::string_view, std::string_view, std::string_view command) -> Status {
      if (command == "secret") return std::unexpected("Command secret not allowed by ACL");
      return {};
    });
    bridge.set_command_handler([this](CommandCall call) {
      if (call.name != "echo") return false;
      ++handled;
      call.responder.reply(CommandReply{true, std::get<Json>(call.body).dump()});
      return true;
    });
  }
  std::optional<std::string> send(const std::string& text) {
    return fixture.platform->page_message("main", text, kPage);
  }

  testing::CommandFixture fixture;
  int handled = 0;
};

TEST_F(BridgeOverFake, ArgumentsNestedTooDeepAreAnsweredWithAnErrorAndGoNoFurther) {
  const std::string too_deep = "{\"a\":" + nested(200'000) + ",\"b\":1}";
  EXPECT_EQ(send(message("echo", too_deep)),
            R"({"ok":false,"error":"invalid args for command `echo`: JSON nested deeper than 256 levels"})");
  EXPECT_EQ(handled, 0);

  // The page's own listener would receive the payload; it is never copied or written out.
  ASSERT_EQ(send(message("event:listen", R"({"event":"ping","id":1})")), R"({"ok":true,"value":null})");
  EXPECT_EQ(send(message("event:emit", "{\"event\":\"ping\",\"payload\":" + nested(200'000) + "}")),
            R"({"ok":false,"error":"invalid args for command `event:emit`: JSON nested deeper than 256 levels"})");
  EXPECT_TRUE(fixture.platform->scripts.empty());

  // The key and the permission check still come first.
  EXPECT_EQ(send(message("echo", too_deep, "not-the-key-0123456789abcdef0123")), std::nullopt);
  EXPECT_EQ(send(message("secret", too_deep)), R"({"ok":false,"error":"Command secret not allowed by ACL"})");
}

TEST_F(BridgeOverFake, ArgumentsUpToTheLimitArrive) {
  // The message object itself is the first level.
  const std::string deepest = nested(kJsonDepthLimit - 1);
  EXPECT_EQ(send(message("echo", deepest)), R"({"ok":true,"value":)" + deepest + "}");
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(send(message("event:listen", R"({"event":"ping","id":1})")), R"({"ok":true,"value":null})");
  const std::string payload = nested(kJsonDepthLimit - 2);
  EXPECT_EQ(send(message("event:emit", "{\"event\":\"ping\",\"payload\":" + payload + "}")),
            R"({"ok":true,"value":null})");
  ASSERT_EQ(fixture.platform->scripts.size(), 1u);
  EXPECT_NE(fixture.platform->scripts[0].second.find(payload), std::string::npos);
}

}  // namespace
}  // namespace zarnu::bridge
