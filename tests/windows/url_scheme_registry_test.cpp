/*
 * Tests, on the real registry under HKEY_CURRENT_USER, that register_url_scheme writes a scheme's
 * class key with its description, empty URL Protocol marker, icon and open command. They also test
 * that a later registration overwrites values changed in between. SchemeKey deletes the scheme's
 * tree before and after each test. read_text reads the values back through the Win32 API, apart
 * from the code under test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "os/url_scheme_registry.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {
namespace {

// A scheme of the test's own, removed again with everything below it. Each
// test has its own name: ctest runs them at the same time in one prefix.
class SchemeKey {
 public:
  // Removing in the constructor too clears a tree left by a run that ended before its destructor
  // ran.
  explicit SchemeKey(std::string scheme) : scheme_(std::move(scheme)) { remove(); }
  ~SchemeKey() { remove(); }
  const std::string& scheme() const { return scheme_; }

 private:
  // RegDeleteTreeW removes the key with all its subkeys; the result is ignored, so a missing key
  // is not an error.
  void remove() { ::RegDeleteTreeW(HKEY_CURRENT_USER, to_wide("Software\\Classes\\" + scheme_).c_str()); }
  std::string scheme_;
};

// Returns a REG_SZ value as UTF-8, where an empty name selects the key's default value. It returns
// nothing when the value is missing, of another type, or larger than the 2048-byte buffer.
std::optional<std::string> read_text(const std::string& key, const std::string& name) {
  wchar_t data[1024] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const std::wstring wide_name = to_wide(name);
  // RRF_RT_ANY lets values of any type through, so the check on `type` below is what rejects
  // non-text values.
  if (::RegGetValueW(HKEY_CURRENT_USER, to_wide(key).c_str(), name.empty() ? nullptr : wide_name.c_str(),
                     RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  // size counts bytes including the terminating zero: "ab" gives 6 bytes, 3 characters, minus 1
  // leaves 2.
  return to_utf8(std::wstring_view(data, size / sizeof(wchar_t) - 1));
}

TEST(WindowsUrlScheme, WritesTheFourTextValuesOfTheScheme) {
  SchemeKey key("zarnu-tiv-test-write");
  const UrlSchemeHandler handler{key.scheme(), "app.zarnu.tiv.desktop",
                                 std::filesystem::path(L"C:\\Program Files\\\x0632\x0627\x0631\x0646\x0648\\zarnu-tiv.exe")};
  ASSERT_TRUE(register_url_scheme(handler).has_value());

  const std::string base = "Software\\Classes\\zarnu-tiv-test-write";
  const std::string exe = "C:\\Program Files\\زارنو\\zarnu-tiv.exe";
  EXPECT_EQ(read_text(base, ""), "URL:app.zarnu.tiv.desktop protocol");
  // The marker must exist with empty text, which read_text returns as "" rather than nothing.
  EXPECT_EQ(read_text(base, "URL Protocol"), "");
  EXPECT_EQ(read_text(base + "\\DefaultIcon", ""), exe + ",0");
  // The executable is quoted because its path holds spaces, and %1 is quoted as well.
  EXPECT_EQ(read_text(base + "\\shell\\open\\command", ""), "\"" + exe + "\" \"%1\"");
}

TEST(WindowsUrlScheme, EveryStartRenewsWhatSomeoneElseChanged) {
  SchemeKey key("zarnu-tiv-test-renew");
  const UrlSchemeHandler first{key.scheme(), "app.zarnu.tiv.desktop", std::filesystem::path(L"C:\\old\\zarnu-tiv.exe")};
  ASSERT_TRUE(register_url_scheme(first).has_value());
  const std::string command_key = "Software\\Classes\\zarnu-tiv-test-renew\\shell\\open\\command";
  // Replaces the command, as another program might, so the second registration has something to
  // undo; sizeof includes the terminating zero.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, to_wide(command_key).c_str(), nullptr, REG_SZ, L"other.exe",
                              sizeof(L"other.exe")),
            ERROR_SUCCESS);

  const UrlSchemeHandler moved{key.scheme(), "app.zarnu.tiv.desktop", std::filesystem::path(L"D:\\new\\zarnu-tiv.exe")};
  ASSERT_TRUE(register_url_scheme(moved).has_value());
  EXPECT_EQ(read_text(command_key, ""), "\"D:\\new\\zarnu-tiv.exe\" \"%1\"");
  EXPECT_EQ(url_scheme_registry_values(moved).size(), 4u);
}

}  // namespace
}  // namespace zarnu::os
