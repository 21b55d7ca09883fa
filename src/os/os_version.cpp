/*
 * Parses a kernel release text into three numbers, and gives the version, the system and the
 * processor as texts.
 */
#include "os/os_version.hpp"

#include <charconv>

namespace zarnu::os {

std::optional<OsVersion> parse_kernel_release(std::string_view release) {
  std::uint64_t parts[3] = {0, 0, 0};
  const char* at = release.data();
  const char* end = release.data() + release.size();
  // Reads up to three dot-separated numbers. "6.1.0-18-amd64" stops at '-' giving 6.1.0, "5" gives
  // 5.0.0 and "6.x" gives 6.0.0. A text not starting with a digit, or whose first number overflows
  // 64 bits, gives none.
  for (int i = 0; i < 3; ++i) {
    auto [next, error] = std::from_chars(at, end, parts[i]);
    if (error != std::errc()) {
      if (i == 0) return std::nullopt;
      break;
    }
    at = next;
    if (at == end || *at != '.') break;
    ++at;
  }
  return OsVersion{parts[0], parts[1], parts[2]};
}

std::string os_version_text(const std::optional<OsVersion>& version) {
  if (!version) return "Unknown";
  return std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
         std::to_string(version->patch);
}

std::string_view os_name() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

std::string_view os_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

}  // namespace zarnu::os
