#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "base/result.hpp"
#include "os/os_error.hpp"

namespace zarnu::os {

// Gives the file at `path` new content without a moment in which it is cut
// short: `fill` writes the content into a new file in the same folder and
// returns 0 or an errno value; that file reaches the disk, gets `mode` (none:
// what a new file gets under the umask) and only then takes the name, and the
// folder is synced after the rename. On failure the old file is as it was and
// the new one is gone. The error keeps the errno value beside its text.
std::expected<void, OsError> replace_file_atomically(const std::filesystem::path& path, std::optional<mode_t> mode,
                               const std::function<int(int fd)>& fill);

// Writes all of `bytes` to `fd`; 0 or an errno value.
int write_all_bytes(int fd, const void* bytes, std::size_t size);

}  // namespace zarnu::os
