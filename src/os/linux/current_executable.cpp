/*
 * Reads the /proc/self/exe link for the running program's path and turns a failure into the error
 * code's text.
 */
#include "os/current_executable.hpp"

#include <system_error>

#include "os/os_error.hpp"

namespace zarnu::os {

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(os_error_text(error.value()));
  return path;
}

}  // namespace zarnu::os
