/*
 * Tests the badge. badge_dot_image draws a 16 by 16 dot, persian_digits and badge_tooltip build
 * the tray text, and the set_badge command applies both. The SetBadge fixture creates a main
 * window and a tray icon on the fake platform and dispatches set_badge through a CommandFixture.
 * It then reads the window's overlay and the tray tooltip back to see what the command changed.
 */
#include <gtest/gtest.h>

#include "app/commands/dispatch_command.hpp"
#include "notify/badge.hpp"
#include "support/command_fixture.hpp"
#include "support/log_capture.hpp"

namespace zarnu {
namespace {

// The upper half of the dot's alpha; the lower half mirrors it.
constexpr std::uint8_t kUpperAlpha[8][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 29, 136, 211, 250, 250, 211, 136, 29, 0, 0, 0, 0},
    {0, 0, 0, 100, 250, 255, 255, 255, 255, 255, 255, 250, 100, 0, 0, 0},
    {0, 0, 100, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 100, 0, 0},
    {0, 29, 250, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 250, 29, 0},
    {0, 136, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 136, 0},
    {0, 211, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 211, 0},
    {0, 250, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 250, 0},
};

// Every pixel has the same colour bytes and only alpha varies. Rows 8 to 15 mirror rows 7 to 0, so
// y 12 reads table row 3.
TEST(BadgeDot, IsTheOrangeDiscOfTheAlphaTable) {
  const RgbaImage dot = badge_dot_image();
  ASSERT_EQ(dot.width, 16u);
  ASSERT_EQ(dot.height, 16u);
  ASSERT_EQ(dot.pixels.size(), 1024u);
  for (std::size_t y = 0; y < 16; ++y) {
    const std::size_t table_row = y < 8 ? y : 15 - y;
    for (std::size_t x = 0; x < 16; ++x) {
      const std::uint8_t* pixel = &dot.pixels[(y * 16 + x) * 4];
      EXPECT_EQ(pixel[0], 0xF2);
      EXPECT_EQ(pixel[1], 0x6B);
      EXPECT_EQ(pixel[2], 0x1D);
      EXPECT_EQ(pixel[3], kUpperAlpha[table_row][x]) << "row " << y << ", column " << x;
    }
  }
}

// Only ASCII digits are mapped, one to one; letters, signs and already converted digits pass
// through, and empty input stays empty.
TEST(BadgeText, PersianDigitsReplaceOnlyAsciiDigits) {
  EXPECT_EQ(persian_digits("0"), "۰");
  EXPECT_EQ(persian_digits("5"), "۵");
  EXPECT_EQ(persian_digits("12"), "۱۲");
  EXPECT_EQ(persian_digits("4294967295"), "۴۲۹۴۹۶۷۲۹۵");
  EXPECT_EQ(persian_digits("a1-۳ 9"), "a۱-۳ ۹");
  EXPECT_EQ(persian_digits(""), "");
}

TEST(BadgeText, TooltipsByteForByte) {
  // "زارنو کسب‌وکار" with U+200C inside the second word, then " · ", the count and " مورد در انتظار".
  const std::string title =
      "\xd8\xb2\xd8\xa7\xd8\xb1\xd9\x86\xd9\x88 \xda\xa9\xd8\xb3\xd8\xa8\xe2\x80\x8c\xd9\x88\xda\xa9\xd8\xa7\xd8\xb1";
  const std::string waiting = " \xd9\x85\xd9\x88\xd8\xb1\xd8\xaf \xd8\xaf\xd8\xb1 \xd8\xa7\xd9\x86\xd8\xaa\xd8\xb8\xd8\xa7\xd8\xb1";
  // A zero count gives the title alone. Any other count appends the separator, the count in
  // converted digits and the waiting text, checked up to the largest u32.
  EXPECT_EQ(badge_tooltip(0), title);
  EXPECT_EQ(badge_tooltip(5), title + " \xc2\xb7 \xdb\xb5" + waiting);
  EXPECT_EQ(badge_tooltip(4294967295u),
            title + " \xc2\xb7 \xdb\xb4\xdb\xb2\xdb\xb9\xdb\xb4\xdb\xb9\xdb\xb6\xdb\xb7\xdb\xb2\xdb\xb9\xdb\xb5" + waiting);
}

class SetBadge : public ::testing::Test {
 protected:
  SetBadge() {
    WindowParams main;
    main.label = "main";
    EXPECT_TRUE(platform().create_window(main));
    TrayParams tray;
    tray.id = "main";
    // The tray starts with the zero-count tooltip.
    tray.tooltip = badge_tooltip(0);
    EXPECT_TRUE(platform().create_tray_icon(tray));
  }

  // Expects the command to be taken and its outcome ready when dispatch returns, so set_badge
  // answers before returning, and get does not block.
  CommandReply dispatch(Json args) {
    auto outcome = std::make_shared<testing::CommandFixture::Outcome>();
    EXPECT_TRUE(dispatch_command(fixture.call("set_badge", std::move(args), outcome)));
    EXPECT_TRUE(outcome->ready());
    return outcome->future.get();
  }
  // at throws when the entry is missing, so these accessors suit only tests where the main window
  // and tray still exist.
  const std::optional<RgbaImage>& overlay() { return platform().windows.at("main").overlay; }
  const std::string& tooltip() { return platform().tray_tooltips.at("main"); }
  testing::FakePlatform& platform() { return *fixture.platform; }

  testing::CommandFixture fixture;
};

// A non-zero count sets the dot as the window overlay and the count tooltip. Zero removes the
// overlay and restores the title tooltip. Each call logs one info line with the raw count.
TEST_F(SetBadge, ShowsTheDotAndTheCountThenTakesThemAway) {
  testing::LogCapture log;
  EXPECT_EQ(dispatch(Json{{"count", 5}}).json, "null");
  ASSERT_TRUE(overlay());
  EXPECT_EQ(overlay()->pixels, badge_dot_image().pixels);
  EXPECT_EQ(tooltip(), badge_tooltip(5));

  EXPECT_EQ(dispatch(Json{{"count", 4294967295u}}).json, "null");
  EXPECT_EQ(overlay()->pixels, badge_dot_image().pixels) << "the dot does not change with the count";
  EXPECT_EQ(tooltip(), badge_tooltip(4294967295u));

  EXPECT_EQ(dispatch(Json{{"count", 0}}).json, "null");
  EXPECT_FALSE(overlay());
  EXPECT_EQ(tooltip(), badge_tooltip(0));
  EXPECT_EQ(log.count("zarnu_desktop_lib", "INFO", "badge 5"), 1u);
  EXPECT_EQ(log.count("zarnu_desktop_lib", "INFO", "badge 4294967295"), 1u);
  EXPECT_EQ(log.count("zarnu_desktop_lib", "INFO", "badge 0"), 1u);
}

// Count 3 is set first so each failure can be seen to leave overlay and tooltip as they were. An
// invalid argument replies with a JSON string of the argument prefix and a cause: missing key,
// value outside 0 to 4294967295, fraction, string or null.
TEST_F(SetBadge, ACountThatIsNoU32ChangesNothing) {
  ASSERT_EQ(dispatch(Json{{"count", 3}}).json, "null");
  const std::string prefix = "invalid args `count` for command `set_badge`: ";
  const struct {
    Json args;
    std::string cause;
  } cases[] = {
      {Json::object(), "command set_badge missing required key count"},
      {Json{{"count", -1}}, "invalid value: integer `-1`, expected u32"},
      {Json{{"count", 4294967296}}, "invalid value: integer `4294967296`, expected u32"},
      {Json{{"count", 2.5}}, "invalid type: floating point `2.5`, expected u32"},
      {Json{{"count", "3"}}, "invalid type: string \"3\", expected u32"},
      {Json{{"count", nullptr}}, "invalid type: null, expected u32"},
  };
  for (const auto& c : cases) {
    CommandReply reply = dispatch(c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, Json(prefix + c.cause).dump());
  }
  EXPECT_TRUE(overlay());
  EXPECT_EQ(tooltip(), badge_tooltip(3));
}

// With the window gone the tooltip is still updated; with the tray gone too, the command still
// replies null.
TEST_F(SetBadge, TheTooltipIsSetWithoutAMainWindow) {
  platform().windows.clear();
  EXPECT_EQ(dispatch(Json{{"count", 12}}).json, "null");
  EXPECT_EQ(tooltip(), badge_tooltip(12));
  platform().trays.clear();
  EXPECT_EQ(dispatch(Json{{"count", 0}}).json, "null") << "nor an icon: both are skipped";
}

}  // namespace
}  // namespace zarnu
