#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarnu::os {

struct OsVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
};

// The running kernel's version, read anew on every call; none when it cannot
// be read.
std::optional<OsVersion> os_version();

// The leading "major.minor.patch" of a kernel release text such as
// "6.1.0-18-amd64"; a missing minor or patch counts as 0.
std::optional<OsVersion> parse_kernel_release(std::string_view release);

// "major.minor.patch", or "Unknown" for none.
std::string os_version_text(const std::optional<OsVersion>& version);

// The operating system and processor architecture this program was built for.
std::string_view os_name();
std::string_view os_arch();

}  // namespace zarnu::os
