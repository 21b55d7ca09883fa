#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "os/folders.hpp"

namespace zarnu::os {

// The process's temporary folder: $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path temp_folder(const EnvLookup& env = process_env);

// A folder of this user's own below a shared one: created with mode 0700 when
// missing, and accepted only when it is a real folder (not a link) that belongs
// to the user; its mode is then narrowed to 0700. The error is os_error_text's.
Result<std::filesystem::path> private_folder_in(const std::filesystem::path& parent,
                                                                   std::string_view name);

// A new folder of a unique name, starting with `prefix`, in the temporary
// folder, created with mode 0700. The error is os_error_text's.
Result<std::filesystem::path> new_private_temp_folder(std::string_view prefix, const EnvLookup& env = process_env);

}  // namespace zarnu::os
