/*
 * Delivers caller-ID calls once each, dropping quick repeats. All sources share a LastCall record,
 * found or created in the app state and guarded by its mutex. record_call checks and updates that
 * record and logs each accepted call. present_call then focuses the main window if asked and emits
 * the event. deliver_call runs both in order; callerid_test clears the record first, so a test
 * call always gets through.
 */
#include "callerid/call_delivery.hpp"

#include <chrono>
#include <memory>

#include "callerid/phone_number.hpp"
#include "platform/focus_main.hpp"
#include "base/log.hpp"

namespace zarnu {
namespace {

// duration_cast truncates, so a repeat 19.9 seconds later counts as 19 and is dropped, while one
// at 20.0 seconds is delivered.
constexpr std::chrono::seconds kRepeatWindow{20};

// Normally registered by `run`; made here on first use so that a call that
// comes earlier is neither lost nor delivered twice.
std::shared_ptr<LastCall> last_call_of(App& app) {
  if (auto record = app.state().try_get<LastCall>()) return record;
  register_last_call(app);
  return app.state().try_get<LastCall>();
}

}  // namespace

void register_last_call(App& app) { app.state().manage(std::make_shared<LastCall>()); }

Json caller_id_payload_to_json(const CallerIdPayload& payload) {
  return Json{{"number", payload.number}, {"source", payload.source}};
}

bool record_call(App& app, const std::string& number, std::string_view source) {
  auto last = last_call_of(app);
  {
    std::lock_guard lock(last->mutex);
    const Instant now = app.monotonic_now();
    // Only the single last delivered call is compared, so a different number in between makes the
    // first one deliverable again.
    if (last->call && last->call->number == number) {
      auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(now - last->call->delivered_at);
      if (whole_seconds < kRepeatWindow) return false;
    }
    // A dropped repeat returns early and does not refresh the time: calls at 0s, 15s and 25s
    // deliver the first and the last, since the window is measured from 0s.
    last->call = LastCall::Delivered{number, now};
  }
  log_message(LogLevel::Info, kLogCallerId, "call delivered from " + std::string(source));
  return true;
}

void present_call(const AppHandle& app, CallerIdPayload payload, bool bring_to_front) {
  Platform& platform = app->platform();
  // Without a "main" window nothing is focused or emitted; the emit result is discarded.
  if (!platform.has_window("main")) return;
  if (bring_to_front) focus_main_window(app);
  (void)platform.emit_event(kCallerIdEvent, caller_id_payload_to_json(payload));
}

void deliver_call(const AppHandle& app, std::string number, std::string_view source, bool bring_to_front) {
  if (!record_call(*app, number, source)) return;
  present_call(app, CallerIdPayload{std::move(number), std::string(source)}, bring_to_front);
}

Status callerid_test(const AppHandle& app, std::string_view number) {
  auto canonical = normalize_phone(number);
  if (!canonical) return std::unexpected(std::string(kInvalidNumberText));
  {
    auto last = last_call_of(*app);
    std::lock_guard lock(last->mutex);
    // The lock is released before deliver_call, because record_call locks the same non-recursive
    // mutex.
    last->call.reset();
  }
  deliver_call(app, std::move(*canonical), "test", false);
  return {};
}

}  // namespace zarnu
