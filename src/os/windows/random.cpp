/*
 * Fills the buffer from the system's preferred random generator, in pieces of at most ULONG_MAX
 * bytes.
 */
#include "os/random.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <winternl.h>

#include <climits>

#include "os/os_error.hpp"

namespace zarnu::os {

Status fill_random(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const ULONG chunk = out.size() > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(out.size());
    const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // A negative NTSTATUS is a failure, and it is converted to a Win32 code to get the message.
    if (status < 0) return std::unexpected(os_error_text(static_cast<int>(::RtlNtStatusToDosError(status))));
    out = out.subspan(chunk);
  }
  return {};
}

}  // namespace zarnu::os
