#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "os/os_error.hpp"

namespace zarnu::os {

// The whole content of a file as bytes; the error is os_error_text's.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces the whole content of a file, creating it when missing. The bytes go
// to a new file in the same folder, reach the disk, and only then take the old
// file's name, so a crash or a full disk never leaves the file cut short. A file
// whose permission bits allow no one to write counts as read-only and is kept,
// whoever the process runs as. The error is os_error_text's.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// The same, keeping the failed call's code beside its text.
std::expected<void, OsError> write_whole_file_with_code(const std::filesystem::path& path,
                                                        std::string_view bytes);

}  // namespace zarnu::os
