#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace zarnu::os {

// The full path of the running program.
Result<std::filesystem::path> current_executable();

}  // namespace zarnu::os
