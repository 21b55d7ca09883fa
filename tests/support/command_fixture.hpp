#pragma once
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manifest/app_context.hpp"
#include "platform/app.hpp"
#include "platform/command_call.hpp"
#include "platform/fake/fake_platform.hpp"

namespace zarnu::testing {

// An application over the in-memory platform, and calls whose answers are kept.
struct CommandFixture {
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  AppHandle app = std::make_shared<App>(platform, std::make_shared<const AppContext>(build_app_context({})),
                                        std::vector<std::string>{});

  struct Outcome {
    std::promise<CommandReply> promise;
    std::future<CommandReply> future = promise.get_future();
    bool ready() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  };

  CommandCall call(std::string name, std::variant<Json, std::vector<std::uint8_t>> body,
                   const std::shared_ptr<Outcome>& outcome) {
    CommandCall c;
    c.name = std::move(name);
    c.body = std::move(body);
    c.window_label = "main";
    c.app = app;
    c.responder = Responder([outcome](CommandReply reply) { outcome->promise.set_value(std::move(reply)); });
    return c;
  }
  CommandCall call(std::string name, Json args = Json::object()) {
    return call(std::move(name), std::variant<Json, std::vector<std::uint8_t>>(std::move(args)),
                std::make_shared<Outcome>());
  }
};

}  // namespace zarnu::testing
