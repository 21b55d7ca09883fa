#pragma once
// The start-hidden marker: written before the program restarts itself after an
// update that asked for it, so that the next start opens its window hidden.
// The set-up step looks for it and deletes it on every start.
#include <filesystem>
#include <optional>
#include <string_view>

#include "os/folders.hpp"

namespace zarnu::updates {

inline constexpr std::string_view kStartHiddenMarkerName = "start-hidden";

// The marker in the per-user data folder; none when that folder is unknown.
std::optional<std::filesystem::path> start_hidden_marker_path(const os::EnvLookup& env = os::process_env);

// Writes the one byte "1" to the marker, creating or truncating it. Without
// a path nothing is written; a failure is dropped, since the restart goes on
// without a hidden start.
void write_start_hidden_marker(const os::EnvLookup& env = os::process_env);

}  // namespace zarnu::updates
