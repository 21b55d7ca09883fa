/*
 * Tests the registry-backed startup entries and the launch-at-login calls built on them. It covers
 * where the Run value goes per scope, and the fallback to the user's entry with its approval
 * switch when the machine scope is refused. It also covers how failures become text, how approval
 * bytes switch an entry off, and that disabling deletes both entries. machine_refuses(status)
 * makes machine-scope writes fail with that status.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "autostart/launch_at_login.hpp"
#include "os/os_error.hpp"
#include "windows/startup_entry_fixture.hpp"

namespace zarnu::os {
namespace {

using testing::kApprovalOff;
using testing::kApprovalOn;
using testing::machine_refuses;

// The system's message for a Win32 code, without the code.
std::string system_message(LSTATUS status) {
  const std::string text = os_error_text(static_cast<int>(status));
  // rfind finds the last " (os error " so only the code suffix is cut.
  return text.substr(0, text.rfind(" (os error "));
}

class RegistryEntries : public ::testing::Test {
 protected:
  testing::TestStartupEntry entry_;
};

TEST_F(RegistryEntries, AFreshSystemHasNoEntry) {
  auto e = entry_.entries();
  for (auto scope : {StartupScope::Machine, StartupScope::User}) {
    // On a fresh system neither scope has an entry or an off switch, and removing a missing entry
    // succeeds.
    EXPECT_EQ(e->exists(scope), false);
    EXPECT_EQ(e->switched_off(scope), false);
    EXPECT_TRUE(e->remove(scope).has_value());
  }
}

TEST_F(RegistryEntries, WritesTheQuotedPathAndHiddenAsATextValue) {
  auto e = entry_.entries();
  ASSERT_TRUE(e->write(StartupScope::Machine).has_value());
  EXPECT_EQ(entry_.run_text(HKEY_LOCAL_MACHINE), testing::kStartupData);
  EXPECT_FALSE(entry_.run_value(HKEY_CURRENT_USER));
  EXPECT_EQ(e->exists(StartupScope::Machine), true);
  EXPECT_EQ(e->exists(StartupScope::User), false);
  // Wine's machine hive keeps no approval switches, so none was written.
  ASSERT_FALSE(open_registry_key(HKEY_LOCAL_MACHINE, kStartupApprovedKeyPath, KEY_READ, false).has_value());
  EXPECT_FALSE(entry_.approval(HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryEntries, RefusedOnTheMachineEnablingWritesTheUsersEntryWithItsApprovalOnly) {
  entry_.make_user_approval_key();
  zarnu::LaunchAtLogin launcher{entry_.entries(machine_refuses(ERROR_ACCESS_DENIED))};
  // The machine write is refused, so enabling writes the user's Run value and sets its approval
  // bytes to kApprovalOn.
  ASSERT_TRUE(enable_launch_at_login(launcher).has_value());
  EXPECT_FALSE(entry_.run_value(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(entry_.run_text(HKEY_CURRENT_USER), testing::kStartupData);
  auto approved = entry_.approval(HKEY_CURRENT_USER);
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(approved->bytes, kApprovalOn);
  EXPECT_EQ(launch_at_login_enabled(launcher), true);
}

TEST_F(RegistryEntries, AFailureIsTheSystemsMessageWithTheCodeAsAnHresult) {
  // E_ACCESSDENIED and HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT), as signed numbers.
  struct Case {
    LSTATUS status;
    std::string text;
    bool permission_denied;
  } cases[] = {
      {ERROR_ACCESS_DENIED, system_message(ERROR_ACCESS_DENIED) + " (os error -2147024891)", true},
      {ERROR_WRITE_PROTECT, system_message(ERROR_WRITE_PROTECT) + " (os error -2147024877)", false},
  };
  // A Win32 code becomes 0x80070000 plus the code, shown signed. 0x80070005 is 2147942405, and
  // minus 2^32 that is -2147024891. ERROR_WRITE_PROTECT, 19, gives -2147024877. Only access denied
  // sets permission_denied.
  for (const auto& c : cases) {
    auto written = entry_.entries(machine_refuses(c.status))->write(StartupScope::Machine);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text, c.text);
    EXPECT_EQ(written.error().permission_denied, c.permission_denied);
  }
}

TEST_F(RegistryEntries, AnApprovalValueWhoseLastEightBytesAreNotZeroSwitchesTheEntryOff) {
  entry_.make_user_approval_key();
  auto e = entry_.entries(machine_refuses(ERROR_ACCESS_DENIED));
  // The launcher gets its own entries object over the same registry, so both views must agree.
  zarnu::LaunchAtLogin launcher{entry_.entries(machine_refuses(ERROR_ACCESS_DENIED))};
  ASSERT_TRUE(e->write(StartupScope::User).has_value());
  const struct {
    std::vector<std::uint8_t> bytes;
    bool off;
  } cases[] = {
      {kApprovalOn, false},
      {kApprovalOff, true},
      {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true},
      {{9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {{0, 0, 0, 0, 0, 0, 0, 1}, true},
      {{1, 1, 1, 1, 1, 1, 1}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    entry_.store_user_approval(c.bytes);
    // Only the last eight bytes decide: any nonzero byte among them means off, as with twelve or
    // eight bytes ending in 1. Nonzero leading bytes do not count, and values shorter than eight
    // bytes, empty included, are not off.
    EXPECT_EQ(e->switched_off(StartupScope::User), c.off) << c.bytes.size();
    EXPECT_EQ(launch_at_login_enabled(launcher), !c.off) << c.bytes.size();
  }
  // Switched off by the user, enabling again writes the switch back on.
  entry_.store_user_approval(kApprovalOff);
  ASSERT_TRUE(enable_launch_at_login(launcher).has_value());
  EXPECT_EQ(entry_.approval_bytes(HKEY_CURRENT_USER), kApprovalOn);
  EXPECT_EQ(launch_at_login_enabled(launcher), true);
}

TEST_F(RegistryEntries, DisablingDeletesBothEntriesAndLeavesTheApprovalAlone) {
  entry_.make_user_approval_key();
  auto e = entry_.entries();
  ASSERT_TRUE(e->write(StartupScope::Machine).has_value());
  ASSERT_TRUE(e->write(StartupScope::User).has_value());
  entry_.store_user_approval(kApprovalOff);
  zarnu::LaunchAtLogin launcher{entry_.entries()};
  // Deletes the Run value in both scopes but leaves the approval value as it was.
  ASSERT_TRUE(disable_launch_at_login(launcher).has_value());
  EXPECT_FALSE(entry_.run_value(HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(entry_.run_value(HKEY_CURRENT_USER));
  EXPECT_EQ(entry_.approval_bytes(HKEY_CURRENT_USER), kApprovalOff);
  EXPECT_EQ(launch_at_login_enabled(launcher), false);
  // Nothing left to delete is no failure.
  EXPECT_TRUE(disable_launch_at_login(launcher).has_value());
}

}  // namespace
}  // namespace zarnu::os
