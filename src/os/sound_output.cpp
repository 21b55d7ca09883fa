/*
 * Resamples one-channel sound by linear interpolation and copies each result into every channel of
 * an interleaved output. An empty input, a zero rate or fewer than one channel gives an empty
 * result.
 */
#include "os/sound_output.hpp"

#include <cmath>

namespace zarnu::os {

std::vector<float> adapt_sound(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate,
                               int channels) {
  std::vector<float> out;
  if (samples.empty() || from_rate == 0 || to_rate == 0 || channels < 1) return out;
  // The frame count rounds up, so 3 samples going from 8000 to 16000 give (48000 + 7999) / 8000 =
  // 6 frames.
  const auto frames = static_cast<std::size_t>(
      (static_cast<std::uint64_t>(samples.size()) * to_rate + from_rate - 1) / from_rate);
  out.reserve(frames * static_cast<std::size_t>(channels));
  const double step = static_cast<double>(from_rate) / to_rate;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const double at = static_cast<double>(frame) * step;
    const auto before = static_cast<std::size_t>(at);
    const float fraction = static_cast<float>(at - static_cast<double>(before));
    const float first = samples[before];
    // Past the last sample the value holds steady: in that example frame 5 lands at 2.5 and stays
    // at sample 2.
    const float second = before + 1 < samples.size() ? samples[before + 1] : first;
    const float value = first + (second - first) * fraction;
    for (int c = 0; c < channels; ++c) out.push_back(value);
  }
  return out;
}

}  // namespace zarnu::os
