/*
 * Asks uname for the running kernel's release string and parses it, giving no version when uname
 * fails.
 */
#include <sys/utsname.h>

#include "os/os_version.hpp"

namespace zarnu::os {

std::optional<OsVersion> os_version() {
  utsname names{};
  if (::uname(&names) != 0) return std::nullopt;
  return parse_kernel_release(names.release);
}

}  // namespace zarnu::os
