#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace zarnu::os {

// Plays `samples` (one channel, full scale 1.0, `sample_rate` samples a
// second) on the default audio output device, or, when that cannot be opened,
// on the first other output device that opens. Returns once everything has
// been played. Each call plays on a stream of its own, so calls from several
// threads overlap.
Status play_sound(std::span<const float> samples, std::uint32_t sample_rate);

// The sound for an output that takes neither its rate nor one channel: the
// samples at `to_rate` (linear interpolation), each repeated on `channels`
// interleaved channels.
std::vector<float> adapt_sound(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate,
                               int channels);

}  // namespace zarnu::os
