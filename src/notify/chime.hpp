#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

namespace zarnu {

inline constexpr std::uint32_t kChimeSampleRate = 48000;
inline constexpr float kChimeAmplitude = 0.18f;
// One sample period, 1/48,000 s, as a tone counts its remaining time.
inline constexpr std::chrono::nanoseconds kChimeSamplePeriod{20833};

struct ChimeTone {
  float frequency;
  std::chrono::nanoseconds duration;
};

// Played back to back: no fade and no pause between them.
inline constexpr ChimeTone kChimeTones[] = {
    {880.0f, std::chrono::milliseconds(140)},
    {1318.5f, std::chrono::milliseconds(260)},
};

// One tone at full scale, starting at phase 0: sin(2π n / P) with
// P = 48,000 / frequency, one sample while more than one sample period of
// its duration remains.
std::vector<float> tone_samples(const ChimeTone& tone);

// Both tones one after the other, each scaled by kChimeAmplitude; 48,000
// samples a second, one channel.
std::vector<float> chime_samples();

// Plays the chime on the default audio output (or the first other output that
// opens) and returns when it has been heard. Every failure is silent.
void play_chime();

// Runs play_chime on a thread of its own that nobody waits for.
void start_chime();

}  // namespace zarnu
