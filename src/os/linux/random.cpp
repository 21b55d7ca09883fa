/*
 * Fills the buffer from the kernel's random source through getrandom, looping over short returns
 * and retrying calls cut off by a signal.
 */
#include "os/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "os/os_error.hpp"

namespace zarnu::os {

Status fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace zarnu::os
