#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app.hpp"

namespace zarnu {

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

}  // namespace zarnu
