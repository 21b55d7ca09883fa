/*
 * Keeps each covered window's size, position and maximised flag between runs in one JSON file that
 * maps window labels to records. The constructor reads the file once into `saved_`; while the
 * program runs, `window_created`, `window_placed` and `window_maximized` update `current_` under
 * the mutex, and `save` writes both maps merged, with this run's records winning. On creation,
 * `plan_restore` decides whether the saved position can be used, by checking the window's corners
 * against the connected monitors. Bad or out-of-range records are dropped while parsing, so later
 * code only ever sees complete records.
 */
#include "platform/window_state/window_state.hpp"

#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "base/json/read_text.hpp"
#include "platform/window_labels.hpp"

namespace zarnu {

namespace {

// Takes only JSON integers that fit `T`: a width of -5 or of 10.5 gives nothing, and an x of
// 3000000000 (read as unsigned) is above the `int32_t` maximum and gives nothing as well.
template <class T>
std::optional<T> integer_field(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(value);
  }
  auto value = it->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(value);
}

// A record counts only with all five members present and of the right type; any one missing or out
// of range drops the whole record.
std::optional<SavedWindowState> state_from_json(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto width = integer_field<std::uint32_t>(record, "width");
  auto height = integer_field<std::uint32_t>(record, "height");
  auto x = integer_field<std::int32_t>(record, "x");
  auto y = integer_field<std::int32_t>(record, "y");
  auto maximized = record.find("maximized");
  if (!width || !height || !x || !y || maximized == record.end() || !maximized->is_boolean())
    return std::nullopt;
  return SavedWindowState{*width, *height, *x, *y, maximized->get<bool>()};
}

// A zero width or height would restore an invisible window, so such a record is treated as if
// nothing were saved.
bool usable(const SavedWindowState& state) { return state.width > 0 && state.height > 0; }

// Ranges are half-open, so a monitor at x 0 with width 1920 holds x 0 to 1919. The edges are
// widened to 64 bits before the size is added.
bool point_on_monitor(std::int64_t px, std::int64_t py, const Monitor& monitor) {
  std::int64_t left = monitor.position.x;
  std::int64_t top = monitor.position.y;
  return px >= left && py >= top && px < left + monitor.size.width && py < top + monitor.size.height;
}

}  // namespace

bool window_state_covers(std::string_view label) { return label != kDisplayWindowLabel; }

// Members under the display label are skipped even when the file has them, so they are neither
// restored nor written back.
SavedWindowStates parse_window_states(std::string_view text) {
  SavedWindowStates states;
  auto document = read_json_text(text);
  if (!document || !document->is_object()) return states;
  for (const auto& [label, record] : document->items()) {
    if (!window_state_covers(label)) continue;
    if (auto state = state_from_json(record)) states.insert_or_assign(label, *state);
  }
  return states;
}

std::string window_states_to_text(const SavedWindowStates& states) {
  Json document = Json::object();
  for (const auto& [label, state] : states) {
    document[label] = Json{{"width", state.width},
                           {"height", state.height},
                           {"x", state.x},
                           {"y", state.y},
                           {"maximized", state.maximized}};
  }
  // Indented by two spaces; invalid UTF-8 in a label is replaced rather than making `dump` throw.
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

RestorePlan plan_restore(const SavedWindowState& saved, const std::vector<Monitor>& monitors) {
  RestorePlan plan;
  plan.size = PhysicalSize{saved.width, saved.height};
  plan.maximize = saved.maximized;
  const std::int64_t left = saved.x;
  const std::int64_t top = saved.y;
  // Right and bottom are the last pixels inside the window. For example, 800 x 600 at (-1000, 100)
  // gives right -201, which misses a 1920 x 1080 monitor at (0, 0), so no position is planned; at
  // (-500, 100) the top-right corner (299, 100) lies on it, and the saved position is kept.
  const std::int64_t right = left + static_cast<std::int64_t>(saved.width) - 1;
  const std::int64_t bottom = top + static_cast<std::int64_t>(saved.height) - 1;
  const std::int64_t corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  // One corner on any monitor is enough; size and maximise are applied even when no corner is
  // found.
  for (const auto& monitor : monitors) {
    for (const auto& corner : corners) {
      if (point_on_monitor(corner[0], corner[1], monitor)) {
        plan.position = PhysicalPosition{saved.x, saved.y};
        return plan;
      }
    }
  }
  return plan;
}

// No lock is taken here, since no other thread can reach the object before it is built. A path
// that cannot be opened leaves `saved_` empty, the same as a missing file.
WindowStateKeeper::WindowStateKeeper(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
  if (!file_) return;
  std::ifstream in(*file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  saved_ = parse_window_states(text.str());
}

std::optional<RestorePlan> WindowStateKeeper::window_created(std::string_view label,
                                                             const SavedWindowState& current,
                                                             const std::vector<Monitor>& monitors) {
  if (!window_state_covers(label)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto saved = saved_.find(label);
  if (saved == saved_.end() || !usable(saved->second)) {
    current_.insert_or_assign(std::string(label), current);
    return std::nullopt;
  }
  auto plan = plan_restore(saved->second, monitors);
  SavedWindowState applied = saved->second;
  // When the saved position is dropped, the window's own current position is recorded instead, so
  // a later save does not write the off-screen spot back.
  if (!plan.position) {
    applied.x = current.x;
    applied.y = current.y;
  }
  current_.insert_or_assign(std::string(label), applied);
  return plan;
}

void WindowStateKeeper::window_placed(std::string_view label, PhysicalPosition position, PhysicalSize size) {
  if (!window_state_covers(label)) return;
  std::lock_guard lock(mutex_);
  auto it = current_.find(label);
  // Only windows first reported through `window_created` are tracked, so reports for other labels
  // are ignored.
  if (it == current_.end()) return;
  it->second.x = position.x;
  it->second.y = position.y;
  it->second.width = size.width;
  it->second.height = size.height;
}

void WindowStateKeeper::window_maximized(std::string_view label, bool maximized) {
  if (!window_state_covers(label)) return;
  std::lock_guard lock(mutex_);
  auto it = current_.find(label);
  if (it != current_.end()) it->second.maximized = maximized;
}

std::optional<SavedWindowState> WindowStateKeeper::state_of(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = current_.find(label);
  // Reports only this run's record; a saved state of a window not created this run is not
  // returned.
  if (it == current_.end()) return std::nullopt;
  return it->second;
}

Status WindowStateKeeper::save() const {
  if (!file_) return std::unexpected(std::string("no data folder for the window state"));
  // Starts from the states read at start, so windows not opened this run keep their old records,
  // then overlays this run's ones. The maps are copied under the lock, and the file is written
  // after it is released.
  SavedWindowStates all;
  {
    std::lock_guard lock(mutex_);
    all = saved_;
    for (const auto& [label, state] : current_) all.insert_or_assign(label, state);
  }
  std::error_code error;
  std::filesystem::create_directories(file_->parent_path(), error);
  if (error) return std::unexpected(error.message());
  // Writes to a sibling `.tmp` file and renames it over the target, so the target is replaced only
  // after the whole text was written without a stream error.
  auto temporary = *file_;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << window_states_to_text(all);
    out.flush();
    if (!out) return std::unexpected("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, *file_, error);
  if (error) return std::unexpected(error.message());
  return {};
}

}  // namespace zarnu
