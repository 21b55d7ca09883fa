/*
 * Checks the Windows os services against what the system itself reports. Error texts are compared
 * with FormatMessageW, the version with the registry build number, and the folders with
 * environment variables and GetTempPathW. It also covers random bytes, a big-stack worker thread,
 * UTF-8 environment values, the running executable, an owner-only security descriptor and the
 * private folder. Helpers read the system's side directly, so most expectations are computed
 * rather than fixed.
 */
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

#include "base/identity.hpp"
#include "os/folders.hpp"
#include "os/os_error.hpp"
#include "os/os_version.hpp"
#include "os/private_folder.hpp"
#include "os/random.hpp"
#include "os/stack_thread.hpp"
#include "os/url_scheme.hpp"
#include "os/windows/user_sid.hpp"
#include "support/temp_folder.hpp"

namespace zarnu::os {
namespace {

std::filesystem::path env_path(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
  // A missing variable makes the call return 0, which gives an empty path.
  return std::filesystem::path(std::wstring(value, length));
}

// The system's own message for a code, as FormatMessageW gives it.
std::string system_message(DWORD code) {
  wchar_t buffer[512] = {};
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                  512, nullptr);
  std::string text;
  // Each UTF-16 unit is narrowed to one char. The returned length excludes the terminating NUL.
  for (DWORD i = 0; i < length; ++i) text += static_cast<char>(buffer[i]);  // English texts are ASCII
  return text;
}

TEST(WindowsErrorText, IsTheSystemsMessageWithoutItsLineBreakAndTheCode) {
  for (DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_SHARING_VIOLATION}}) {
    std::string message = system_message(code);
    ASSERT_TRUE(message.ends_with("\r\n")) << message;
    // Drops the trailing "\r\n" of the system text. os_error_text must give the text without it,
    // followed by " (os error N)".
    message.resize(message.size() - 2);
    EXPECT_EQ(os_error_text(static_cast<int>(code)), message + " (os error " + std::to_string(code) + ")");
  }
  // A code the system has no text for still names itself.
  EXPECT_EQ(os_error_text(0x3FFF'FFFF), "Unknown error (os error 1073741823)");
}

TEST(WindowsVersion, IsTheRunningSystemsVersionAndBuild) {
  auto version = os_version();
  ASSERT_TRUE(version.has_value());
  // The build number is also kept in the registry, as text.
  wchar_t build[32] = {};
  // RegGetValueW takes the buffer size in bytes, so this is 64 for 32 wide chars.
  DWORD size = sizeof build;
  ASSERT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                           L"CurrentBuildNumber", RRF_RT_REG_SZ, nullptr, build, &size),
            ERROR_SUCCESS);
  // The build is compared as wide text, e.g. patch 19045 against L"19045".
  EXPECT_EQ(std::to_wstring(version->patch), build);
  // The prefix of the tests plays Windows 10, which says 10.0 like Windows 11.
  EXPECT_EQ(version->major, 10u);
  EXPECT_EQ(version->minor, 0u);
  EXPECT_EQ(os_version_text(version), "10.0." + std::to_string(version->patch));
  EXPECT_EQ(os_name(), "windows");
  EXPECT_EQ(os_arch(), "x86_64");
}

TEST(WindowsRandom, FillsEveryByteAndNeverRepeats) {
  std::array<std::uint8_t, 64> first{};
  std::array<std::uint8_t, 64> second{};
  ASSERT_TRUE(fill_random(first).has_value());
  ASSERT_TRUE(fill_random(second).has_value());
  EXPECT_NE(first, second);
  // 64 zero bytes in a row would mean the buffer was left alone.
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](auto b) { return b != 0; }));
  // An empty span must succeed too.
  EXPECT_TRUE(fill_random(std::span<std::uint8_t>()).has_value());
}

TEST(WindowsStackThread, RunsTheWorkOnAThreadWithTheRequestedStack) {
  std::thread::id ran_on;
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  // 8 * 1024 * 1024 is 8388608 bytes. The stack limits read inside the work must span at least
  // that.
  auto done = run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    ran_on = std::this_thread::get_id();
    ::GetCurrentThreadStackLimits(&low, &high);
  });
  ASSERT_TRUE(done.has_value()) << done.error();
  // The work must have run on another thread, not on the caller's.
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_GE(high - low, 8u * 1024 * 1024);
}

TEST(WindowsFolders, FollowTheUsersKnownFolders) {
  // The system sets these from the same known folders.
  EXPECT_EQ(app_data_folder(), env_path(L"APPDATA") / "app.zarnu.tiv.desktop");
  EXPECT_EQ(app_log_folder(), env_path(L"LOCALAPPDATA") / "app.zarnu.tiv.desktop" / "logs");
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  // temp_folder must equal the path exactly as GetTempPathW gives it, whose returned length
  // excludes the NUL.
  EXPECT_EQ(temp_folder(), std::filesystem::path(std::wstring(temp, length)));
}

TEST(WindowsFolders, EnvironmentValuesArriveAsUtf8) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ZARNU_TEST_VALUE", L"\x0631\x0633\x06CC\x062F C:\\x"));
  // The four Arabic-script code units come back as UTF-8, and the space, backslash and ASCII
  // letters come back unchanged.
  EXPECT_EQ(process_env("ZARNU_TEST_VALUE"), std::optional<std::string>("رسید C:\\x"));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ZARNU_TEST_VALUE", L""));
  // An empty value counts as present and empty. This is distinct from a deleted variable, which
  // gives nullopt below.
  EXPECT_EQ(process_env("ZARNU_TEST_VALUE"), std::optional<std::string>(""));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ZARNU_TEST_VALUE", nullptr));
  EXPECT_EQ(process_env("ZARNU_TEST_VALUE"), std::nullopt);
}

TEST(WindowsCurrentExecutable, IsThisProgram) {
  auto path = current_executable();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "zarnu_windows_tests.exe");
  EXPECT_TRUE(std::filesystem::exists(*path));
}

// Whether only the current user is let in, and nothing is inherited.
bool only_the_user_is_let_in(HANDLE object) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // On success the DACL pointer points into the descriptor, so LocalFree may come only after every
  // check.
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  auto user = current_user_sid();
  ACE_HEADER* header = nullptr;
  // Short-circuit order matters: GetAce is reached only once the DACL exists and holds exactly one
  // entry. Any of these gives false: a null DACL, SE_DACL_PROTECTED unset (inheritance allowed), a
  // second entry, an entry of another type or another SID.
  bool ok = dacl && user && (control & SE_DACL_PROTECTED) && dacl->AceCount == 1 &&
            ::GetAce(dacl, 0, reinterpret_cast<void**>(&header)) && header->AceType == ACCESS_ALLOWED_ACE_TYPE &&
            ::EqualSid(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart, user->data());
  ::LocalFree(descriptor);
  return ok;
}

// The descriptor that the private folder and the single-instance lock and
// pipe are made with. (Wine keeps no access lists on files, so it is read
// back from a kernel object.)
TEST(WindowsOwnerOnlySecurity, LetsInTheUserAlone) {
  OwnerOnlySecurity security;
  ASSERT_TRUE(security);
  // A manual-reset, unsignalled, unnamed event, used only to carry the descriptor.
  HANDLE event = ::CreateEventW(security.attributes(), TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(only_the_user_is_let_in(event));
  ::CloseHandle(event);
}

TEST(WindowsPrivateFolder, IsMadeForTheUserAloneAndKeptOnTheNextCall) {
  testing::TempFolder parent;
  // The first call creates the folder under the parent. The second must find it again and leave
  // its contents alone, which the "kept" file shows.
  auto made = private_folder_in(parent.path(), "zarnu-desktop");
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(*made, parent.path() / "zarnu-desktop");
  EXPECT_TRUE(std::filesystem::is_directory(*made));
  testing::write_file(*made / "kept", "x");
  auto again = private_folder_in(parent.path(), "zarnu-desktop");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(testing::read_file(*made / "kept"), "x");
}

TEST(WindowsPrivateFolder, RefusesAFileInItsPlace) {
  testing::TempFolder parent;
  testing::write_file(parent.path() / "zarnu-desktop", "not a folder");
  auto made = private_folder_in(parent.path(), "zarnu-desktop");
  ASSERT_FALSE(made.has_value());
  // A file of that name is refused with the text of ERROR_DIRECTORY, not replaced.
  EXPECT_EQ(made.error(), os_error_text(ERROR_DIRECTORY));
}

}  // namespace
}  // namespace zarnu::os
