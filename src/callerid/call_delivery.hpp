#pragma once
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/json/json.hpp"
#include "platform/app.hpp"

namespace zarnu {

inline constexpr std::string_view kCallerIdEvent = "caller-id";

// The last delivered call, shared by every source of calls; found by type in
// the application's state registry.
struct LastCall {
  struct Delivered {
    std::string number;
    Instant delivered_at;
  };
  std::mutex mutex;
  std::optional<Delivered> call;
};

// Registers an empty LastCall with the application (a second call keeps the first).
void register_last_call(App& app);

// The "caller-id" event's payload: {"number": ..., "source": ...}.
struct CallerIdPayload {
  std::string number;
  std::string source;
};
Json caller_id_payload_to_json(const CallerIdPayload& payload);

// Hands one incoming call to the panel: drops a repeat of the number within
// 20 whole seconds of the last delivered call, records it, logs "call delivered
// from {source}", brings "main" forward when asked, and emits "caller-id" while
// "main" exists. Never fails; window and emit errors are ignored.
void deliver_call(const AppHandle& app, std::string number, std::string_view source, bool bring_to_front);

inline constexpr std::string_view kInvalidNumberText = "شماره درست نیست";

// Command callerid_test: delivers `number` as a call from "test", even when it
// was just delivered, without bringing the window forward.
Status callerid_test(const AppHandle& app, std::string_view number);

}  // namespace zarnu
