#pragma once
// How a new version of the program takes the place of the running one.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zarnu::os {

// Puts the file `package` in place of the program at `executable`: its bytes
// go to a new file in the same folder, which reaches the disk and gets the
// old program's mode before it takes the name. When that folder cannot be
// written the error is os_error_text's and the old program is untouched.
Status replace_executable(const std::filesystem::path& executable, const std::filesystem::path& package);

// Runs `executable` with `args` (the first one the program name it is given)
// in place of this process. Every descriptor but standard input, output and
// error is closed on the way, so the new program starts with none of ours (the
// single-instance lock and socket included). Returns only when that failed,
// with os_error_text's text.
Status restart_process(const std::filesystem::path& executable, const std::vector<std::string>& args);

}  // namespace zarnu::os
