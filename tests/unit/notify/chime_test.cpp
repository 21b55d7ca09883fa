#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "notify/chime.hpp"

namespace zarnu {
namespace {

// sin(2π n f / 48,000) in double precision, as the tone should sound.
double ideal(double frequency, std::size_t n) { return std::sin(2.0 * std::numbers::pi * frequency * n / 48000.0); }

TEST(Chime, TwoTonesBackToBackAtFixedLengths) {
  EXPECT_EQ(tone_samples(kChimeTones[0]).size(), 6720u);
  EXPECT_EQ(tone_samples(kChimeTones[1]).size(), 12480u);
  // A duration that is a whole number of periods still leaves its last period out.
  EXPECT_EQ(tone_samples({1000.0f, kChimeSamplePeriod * 3}).size(), 2u);
  EXPECT_EQ(tone_samples({1000.0f, kChimeSamplePeriod * 3 + std::chrono::nanoseconds(1)}).size(), 3u);
  EXPECT_EQ(chime_samples().size(), 19200u) << "400 ms at 48,000 samples a second";
}

TEST(Chime, SamplesAreTheScaledSinesEachFromPhaseZero) {
  const std::vector<float> sound = chime_samples();
  ASSERT_EQ(sound.size(), 19200u);
  float peak = 0.0f;
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const bool first = i < 6720;
    const double expected = 0.18 * ideal(first ? 880.0 : 1318.5, first ? i : i - 6720);
    ASSERT_NEAR(sound[i], expected, 2e-4) << "sample " << i;
    peak = std::max(peak, std::abs(sound[i]));
  }
  EXPECT_EQ(sound[0], 0.0f);
  EXPECT_EQ(sound[6720], 0.0f) << "the second tone starts at phase 0, right after the first";
  EXPECT_NEAR(peak, 0.18f, 1e-4);
  EXPECT_LE(peak, 0.18f);
}

}  // namespace
}  // namespace zarnu
