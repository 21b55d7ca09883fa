/*
 * Builds an App over the in-memory platform with a context from build_app_context({}), and turns a
 * command name and body into a CommandCall whose responder fulfils a promise. The caller and the
 * responder lambda share each Outcome, so the promise outlives whichever finishes first.
 * dispatch_and_wait ties the two together: it builds a call, hands it to dispatch_command and
 * blocks on the future for the reply.
 */
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/dispatch_command.hpp"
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

  // A second answer to the same call makes set_value throw std::future_error.
  struct Outcome {
    std::promise<CommandReply> promise;
    std::future<CommandReply> future = promise.get_future();
    // A zero-length wait, so checking never blocks.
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
  // The reply goes to an Outcome that only the responder holds, for calls whose answer the test
  // does not read.
  CommandCall call(std::string name, Json args = Json::object()) {
    return call(std::move(name), std::variant<Json, std::vector<std::uint8_t>>(std::move(args)),
                std::make_shared<Outcome>());
  }

  // Dispatches as the bridge does and waits, 20 s at most, for the answer,
  // from the call itself or from the task it started.
  CommandReply dispatch_and_wait(const std::string& name, Json args = Json::object()) {
    auto outcome = std::make_shared<Outcome>();
    // A false return means no handler took the name; the failure is recorded and a placeholder
    // reply returned so the test can go on.
    if (!dispatch_command(call(name, std::move(args), outcome))) {
      ADD_FAILURE() << name << " was not handled";
      return {false, "\"not handled\""};
    }
    if (outcome->future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << name << " never answered";
      return {false, "\"no answer\""};
    }
    return outcome->future.get();
  }
};

}  // namespace zarnu::testing
