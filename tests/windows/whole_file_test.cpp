/*
 * Tests write_whole_file and read_whole_file on the Windows file system inside a temporary folder.
 * Binary contents and a file name outside the ANSI code page must round-trip exactly, and shorter
 * or empty writes must replace the old contents without leaving stray files. Failures must carry
 * os_error_text of the matching Win32 error.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "os/os_error.hpp"
#include "os/whole_file.hpp"
#include "support/temp_folder.hpp"

namespace zarnu::os {
namespace {

using testing::TempFolder;

// Besides a zero byte, CR LF and 0xFF, i * 31 steps through all 256 byte values every 256 steps,
// since 31 is odd. Any newline translation or stop at a zero byte would therefore change the
// result.
std::string binary_bytes() {
  std::string bytes("a\0b\r\n\xff", 6);
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i * 31));
  return bytes;
}

TEST(WindowsWholeFile, WritesReplacesAndReadsBackEveryByte) {
  TempFolder folder;
  // A name beyond the ANSI code page must survive the round trip.
  const auto path = folder.path() / L"\x062A\x0646\x0638\x06CC\x0645\x0627\x062A settings.json";
  const auto bytes = binary_bytes();
  ASSERT_TRUE(write_whole_file(path, bytes).has_value());
  EXPECT_EQ(read_whole_file(path), bytes);
  // A shorter write after a longer one checks that no tail of the old contents survives.
  ASSERT_TRUE(write_whole_file(path, "short").has_value());
  EXPECT_EQ(read_whole_file(path), "short");
  ASSERT_TRUE(write_whole_file(path, "").has_value());
  EXPECT_EQ(read_whole_file(path), "");
  // Nothing of the temporary files is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(WindowsWholeFile, KeepsAReadOnlyFileAndSaysAccessIsDenied) {
  TempFolder folder;
  const auto path = folder.path() / "settings.json";
  ASSERT_TRUE(write_whole_file(path, "old").has_value());
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // The attribute is cleared before any assertion can return early, so TempFolder can still remove
  // the file.
  auto written = write_whole_file(path, "new");
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), os_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_whole_file(path), "old");
}

TEST(WindowsWholeFile, FailuresCarryTheSystemsText) {
  TempFolder folder;
  auto missing = read_whole_file(folder.path() / "missing.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), os_error_text(ERROR_FILE_NOT_FOUND));

  auto no_folder = write_whole_file(folder.path() / "no" / "such.json", "x");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error(), os_error_text(ERROR_PATH_NOT_FOUND));

  // The target is the folder itself, an existing directory, which Windows refuses with access
  // denied.
  auto onto_folder = write_whole_file(folder.path(), "x");
  ASSERT_FALSE(onto_folder.has_value());
  EXPECT_EQ(onto_folder.error(), os_error_text(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace zarnu::os
