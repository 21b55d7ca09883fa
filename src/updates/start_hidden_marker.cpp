#include "updates/start_hidden_marker.hpp"

#include <system_error>

#include "os/whole_file.hpp"

namespace zarnu::updates {

std::optional<std::filesystem::path> start_hidden_marker_path(const os::EnvLookup& env) {
  auto folder = app_data_folder(env);
  if (!folder) return std::nullopt;
  return *folder / kStartHiddenMarkerName;
}

void write_start_hidden_marker(const os::EnvLookup& env) {
  auto path = start_hidden_marker_path(env);
  if (!path) return;
  // A first start may not have made the data folder yet.
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  [[maybe_unused]] auto written = os::write_whole_file(*path, "1");
}

}  // namespace zarnu::updates
