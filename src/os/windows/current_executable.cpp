/*
 * Finds the running program's path, growing the buffer until the system's answer fits.
 */
#include <windows.h>

#include "os/os_error.hpp"
#include "os/url_scheme.hpp"

namespace zarnu::os {

Result<std::filesystem::path> current_executable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::unexpected(os_error_text(static_cast<int>(::GetLastError())));
    // A cut path fills the buffer to the last unit.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    // Sizes double as 260, 520 and so on up to 33280; a path still cut off at 33280 units ends
    // with an error.
    if (path.size() >= 32768) return std::unexpected(os_error_text(ERROR_INSUFFICIENT_BUFFER));
    path.resize(path.size() * 2);
  }
}

}  // namespace zarnu::os
