#include <windows.h>

#include <gtest/gtest.h>

#include "manifest/embedded_icons.hpp"
#include "manifest/ico_reader.hpp"
#include "os/os_error.hpp"
#include "os/program_icon.hpp"

namespace zarnu {
namespace {

RgbaImage to_rgba(os::IconDevicePixels pixels) {
  IconBitmaps bitmaps{pixels.width, pixels.height, std::move(pixels.bgra), std::move(pixels.mask)};
  if (bitmaps.mask.empty()) bitmaps.mask.assign(bitmaps.bgra.size() / 4, 0);
  return icon_to_rgba(std::move(bitmaps));
}

// This program carries icons/icon.ico as its resource, as the product does.
TEST(WindowsProgramIcon, IsTheIconFileAtTheSystemsIconSize) {
  auto loaded = os::load_program_icon();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const auto width = static_cast<std::uint32_t>(::GetSystemMetrics(SM_CXICON));
  const auto height = static_cast<std::uint32_t>(::GetSystemMetrics(SM_CYICON));
  EXPECT_EQ(loaded->width, width > 0 ? width : 32);
  EXPECT_EQ(loaded->height, height > 0 ? height : 32);
  ASSERT_EQ(loaded->bgra.size(), std::size_t{loaded->width} * loaded->height * 4);

  // The file's own entry of that size, as the portable reader decodes it.
  auto from_file = read_ico(embedded_window_icon_file(), loaded->width, loaded->height);
  ASSERT_TRUE(from_file.has_value()) << from_file.error();
  const RgbaImage expected = icon_to_rgba(std::move(*from_file));
  const RgbaImage actual = to_rgba(std::move(*loaded));
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.pixels, expected.pixels);
}

TEST(WindowsProgramIcon, AMissingResourceIsTheSystemsError) {
  auto loaded = os::load_program_icon(4242);
  ASSERT_FALSE(loaded.has_value());
  // The system names the missing name, or the missing type where the program
  // has no icon of that number at all.
  EXPECT_TRUE(loaded.error() == os::os_error_text(ERROR_RESOURCE_NAME_NOT_FOUND) ||
              loaded.error() == os::os_error_text(ERROR_RESOURCE_TYPE_NOT_FOUND))
      << loaded.error();
}

}  // namespace
}  // namespace zarnu
