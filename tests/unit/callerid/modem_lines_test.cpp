#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callerid/modem_lines.hpp"

namespace zarnu {
namespace {

std::vector<std::string> lines_of(const std::string& bytes) {
  ModemLineCutter cutter;
  std::vector<std::string> lines;
  for (char c : bytes) cutter.feed(static_cast<std::uint8_t>(c), [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

TEST(ModemLineCutter, EndsLinesAtCarriageReturnOrLineFeed) {
  EXPECT_EQ(lines_of("RING\r\nNMBR=1\nx\r"), (std::vector<std::string>{"RING", "", "NMBR=1", "x"}));
  EXPECT_EQ(lines_of("no end yet"), std::vector<std::string>{});
  // Bytes from 0x80 are the characters of the same code point.
  EXPECT_EQ(lines_of("\xE9\xFF\r"), std::vector<std::string>{"\u00E9\u00FF"});
}

TEST(ModemLineCutter, DropsALineLongerThanTheLimitWhole) {
  const std::string full(ModemLineCutter::kLineLimit, 'x');
  EXPECT_EQ(lines_of(full + "\r"), std::vector<std::string>{full});
  EXPECT_EQ(lines_of(full + "y\rNMBR=1\r"), std::vector<std::string>{"NMBR=1"});
  // Noise in front of a number: the number is not read out of a cut line.
  EXPECT_EQ(lines_of(std::string(505, '~') + "09120000007\r\n"), std::vector<std::string>{""});
  // Two text bytes per byte from 0x80: 256 of them fill the line exactly.
  EXPECT_EQ(lines_of(std::string(256, '\xE9') + "\r").size(), 1u);
  EXPECT_EQ(lines_of(std::string(257, '\xE9') + "\r").size(), 0u);
}

}  // namespace
}  // namespace zarnu
