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

// The two halves of deliver_call, for a caller that carries the second to the
// main thread itself. The first drops a repeat, records and logs the call, and
// says whether the call is to be presented; the second brings "main" forward
// when asked and emits the event. Run off the main thread, each window step of
// the second half is a trip there of its own.
bool record_call(App& app, const std::string& number, std::string_view source);
void present_call(const AppHandle& app, CallerIdPayload payload, bool bring_to_front);

inline constexpr std::string_view kInvalidNumberText = "شماره درست نیست";

// Command callerid_test: delivers `number` as a call from "test", even when it
// was just delivered, without bringing the window forward.
Status callerid_test(const AppHandle& app, std::string_view number);

}  // namespace zarnu
