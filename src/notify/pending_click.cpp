/*
 * Fills and empties the single click-through slot under its mutex, so each stored entry is handed
 * out at most once, whatever its age.
 */
#include "notify/pending_click.hpp"

namespace zarnu {

void remember_click(PendingClick& pending, std::string url, Instant now) {
  std::lock_guard lock(pending.mutex);
  pending.entry = PendingClick::Entry{std::move(url), now};
}

std::optional<std::string> take_click(PendingClick& pending, Instant now) {
  std::optional<PendingClick::Entry> entry;
  {
    std::lock_guard lock(pending.mutex);
    entry.swap(pending.entry);
  }
  // The slot is already empty here, so a stale entry is dropped for good; a gap exactly equal to
  // kClickThroughWindow still passes.
  if (!entry || now - entry->stored_at > kClickThroughWindow) return std::nullopt;
  return std::move(entry->url);
}

}  // namespace zarnu
