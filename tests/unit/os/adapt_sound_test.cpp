#include <gtest/gtest.h>

#include "os/sound_output.hpp"

namespace zarnu {
namespace {

TEST(AdaptSound, RepeatsEachSampleOnEveryChannel) {
  const std::vector<float> mono = {0.0f, 0.5f, -0.25f};
  EXPECT_EQ(os::adapt_sound(mono, 48000, 48000, 2), (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f, -0.25f, -0.25f}));
  EXPECT_EQ(os::adapt_sound(mono, 48000, 48000, 1), mono);
}

TEST(AdaptSound, ResamplesByLinearInterpolation) {
  const std::vector<float> mono = {0.0f, 1.0f, 0.0f, -1.0f};
  // Twice the rate: a point between each pair, the last sample held.
  EXPECT_EQ(os::adapt_sound(mono, 24000, 48000, 1),
            (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -1.0f}));
  // 48 kHz to 44.1 kHz keeps the duration: 19,200 samples become 17,640.
  EXPECT_EQ(os::adapt_sound(std::vector<float>(19200, 0.1f), 48000, 44100, 2).size(), 2u * 17640u);
  EXPECT_TRUE(os::adapt_sound({}, 48000, 44100, 2).empty());
  EXPECT_TRUE(os::adapt_sound(mono, 48000, 0, 2).empty());
}

}  // namespace
}  // namespace zarnu
