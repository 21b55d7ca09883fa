#include "os/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace zarnu::os {

std::string os_error_text(int error_code) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* message = strerror_r(error_code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_code) + ")";
}

std::string access_denied_text() { return os_error_text(EACCES); }

}  // namespace zarnu::os
