// The Windows build has no audio output yet. Its one user, the chime, is
// silent about failures, so a notification's chime plays nothing there.
#include "os/sound_output.hpp"

namespace zarnu::os {

Status play_sound(std::span<const float>, std::uint32_t) {
  return std::unexpected(std::string("the Windows build has no audio output"));
}

}  // namespace zarnu::os
