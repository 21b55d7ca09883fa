#pragma once
#include <expected>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "base/json/json.hpp"
#include "platform/app.hpp"
#include "settings/settings.hpp"

namespace zarnu {

// Restarts caller ID with a changed section; called on the thread of
// set_settings after the settings lock is released.
using CallerIdStarter = std::function<void(const AppHandle& app, CallerIdSettings section)>;

// Command get_settings: the current record, every field in declared order.
Json get_settings(const AppHandle& app);

// Command set_settings: logs "settings changed: {}" with the patch's top-level
// keys, applies the patch (apply_settings_patch) and, when the caller-ID
// section changed, hands the new section to `start_caller_id`. Replies with
// the new record, or fails with the patch's or the write's error text.
Result<Json> set_settings(const AppHandle& app, Json patch,
                                              const CallerIdStarter& start_caller_id);

}  // namespace zarnu
