/*
 * Synthesises the notification chime as two sine tones and plays it on a detached thread, so the
 * caller never waits on audio and a failed thread or output is ignored.
 */
#include "notify/chime.hpp"

#include <cmath>
#include <numbers>
#include <system_error>
#include <thread>

#include "os/sound_output.hpp"

namespace zarnu {

std::vector<float> tone_samples(const ChimeTone& tone) {
  const float period = static_cast<float>(kChimeSampleRate) / tone.frequency;
  std::vector<float> samples;
  std::uint32_t n = 0;
  // Counting the duration down in whole sample periods gives about duration x 48,000 samples; e.g.
  // 140 ms gives 6,720.
  for (auto remaining = tone.duration; remaining > kChimeSamplePeriod; remaining -= kChimeSamplePeriod) {
    samples.push_back(std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(n) / period));
    ++n;
  }
  return samples;
}

std::vector<float> chime_samples() {
  std::vector<float> sound;
  for (const auto& tone : kChimeTones) {
    for (float sample : tone_samples(tone)) sound.push_back(kChimeAmplitude * sample);
  }
  return sound;
}

void play_chime() {
  const auto sound = chime_samples();
  (void)os::play_sound(sound, kChimeSampleRate);
}

void start_chime() {
  try {
    std::thread(play_chime).detach();
  } catch (const std::system_error&) {
    // No thread, no chime: the notification has been shown already.
  }
}

}  // namespace zarnu
