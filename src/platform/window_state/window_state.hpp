#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace zarnu {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// What is kept of one window between runs: its normal (not maximised) outer
// position and inner size in physical pixels, and whether it was maximised.
struct SavedWindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool maximized = false;
  friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;
};

using SavedWindowStates = std::map<std::string, SavedWindowState, std::less<>>;

// The second display is placed by its own rules, never from a saved state.
bool window_state_covers(std::string_view label);

// Unreadable or foreign content reads as no saved state at all; a bad record
// is skipped on its own.
SavedWindowStates parse_window_states(std::string_view text);
std::string window_states_to_text(const SavedWindowStates& states);

// What to apply to a window that was just created.
struct RestorePlan {
  PhysicalSize size;
  std::optional<PhysicalPosition> position;  // only when a corner is on a connected monitor
  bool maximize = false;
};
RestorePlan plan_restore(const SavedWindowState& saved, const std::vector<Monitor>& monitors);

// Keeps the states of the covered windows while the process runs and writes
// them when asked (the backend does so when the event loop ends). It never
// shows, hides or focuses a window; it only tells the backend what to apply.
class WindowStateKeeper {
 public:
  // Reads the file now; a missing file means nothing is saved yet.
  explicit WindowStateKeeper(std::optional<std::filesystem::path> file);

  // For a covered window with a usable saved state, the plan to apply; else
  // the window's current state is recorded and nothing is to be applied.
  std::optional<RestorePlan> window_created(std::string_view label, const SavedWindowState& current,
                                            const std::vector<Monitor>& monitors);
  // The normal position and size, reported while the window is not maximised.
  void window_placed(std::string_view label, PhysicalPosition position, PhysicalSize size);
  void window_maximized(std::string_view label, bool maximized);

  std::optional<SavedWindowState> state_of(std::string_view label) const;
  Status save() const;

 private:
  std::optional<std::filesystem::path> file_;
  mutable std::mutex mutex_;
  SavedWindowStates saved_;    // as read at start
  SavedWindowStates current_;  // windows of this run
};

}  // namespace zarnu
