#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app.hpp"

namespace zarnu {

// How long after a notification a focus of the main window still counts as
// its click, the last nanosecond included.
inline constexpr std::chrono::seconds kClickThroughWindow{120};

// The click-through of the last notification that asked for one: its URL and
// when it was stored. One slot; a newer entry replaces an older one.
struct PendingClick {
  struct Entry {
    std::string url;
    Instant stored_at;
  };
  std::mutex mutex;
  std::optional<Entry> entry;
};

// Registered empty by `run`, before any window exists.
inline void register_pending_click(App& app) { app.state().manage(std::make_shared<PendingClick>()); }

inline std::shared_ptr<PendingClick> pending_click_state(App& app) { return app.state().try_get<PendingClick>(); }

// Replaces the entry with `url`, stored at `now`.
void remember_click(PendingClick& pending, std::string url, Instant now);

// Empties the slot. The URL when there was an entry stored no longer than
// kClickThroughWindow before `now`; an older entry is dropped.
std::optional<std::string> take_click(PendingClick& pending, Instant now);

}  // namespace zarnu
