#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "autostart/launch_at_login.hpp"
#include "os/os_error.hpp"
#include "os/windows/startup_entries_registry.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {
namespace {

const std::filesystem::path kExecutable(L"C:\\Program Files\\\x0632\x0627\x0631\x0646\x0648\\zarnu-tiv.exe");
const std::wstring kExpectedData = L"\"C:\\Program Files\\\x0632\x0627\x0631\x0646\x0648\\zarnu-tiv.exe\" --hidden";

const std::vector<std::uint8_t> kOn{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<std::uint8_t> kOff{3, 0, 0, 0, 0x4F, 0x8A, 0x1C, 0xD2, 0x5B, 0x9E, 0xDA, 0x01};

// The real registry, except that it answers `status` to every opening for
// writing below HKEY_LOCAL_MACHINE, as it does for a process that is not
// elevated.
RegistryOpener machine_refuses(LSTATUS status) {
  return [status](HKEY root, const std::wstring& path, REGSAM access, bool create) -> std::expected<RegistryKey, LSTATUS> {
    if (root == HKEY_LOCAL_MACHINE && (access & KEY_SET_VALUE)) return std::unexpected(status);
    return open_registry_key(root, path, access, create);
  };
}

std::optional<RegistryValue> stored(HKEY root, const wchar_t* path, const std::wstring& name) {
  auto key = open_registry_key(root, path, KEY_READ, false);
  if (!key) return std::nullopt;
  auto value = read_registry_value(key->get(), name);
  if (!value) return std::nullopt;
  return *value;
}

// The system's message for a Win32 code, without the code.
std::string system_message(LSTATUS status) {
  const std::string text = os_error_text(static_cast<int>(status));
  return text.substr(0, text.rfind(" (os error "));
}

void store_binary(HKEY root, const wchar_t* path, const std::wstring& name, const std::vector<std::uint8_t>& bytes) {
  ASSERT_EQ(::RegSetKeyValueW(root, path, name.c_str(), REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

// An entry under a name of this test's own, so that tests running at the same
// time in the same prefix never meet; its values go before and after.
// Only the current user's approval key is ever made here: the machine's stays
// missing (Wine has neither).
class RegistryEntries : public ::testing::Test {
 protected:
  RegistryEntries() {
    name_ = "Zarnu Tiv Test " + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    wide_name_ = to_wide(name_);
    remove_values();
  }
  ~RegistryEntries() override { remove_values(); }

  StartupProgram program() const { return {"app.zarnu.tiv.test", name_, kExecutable, {"--hidden"}}; }
  std::unique_ptr<StartupEntries> entries(RegistryOpener open = open_registry_key) const {
    return registry_startup_entries(program(), std::move(open));
  }
  std::optional<RegistryValue> run_value(HKEY root) const { return stored(root, kRunKeyPath, wide_name_); }
  std::optional<RegistryValue> approval(HKEY root) const { return stored(root, kStartupApprovedKeyPath, wide_name_); }
  std::optional<std::vector<std::uint8_t>> approval_bytes(HKEY root) const {
    auto value = approval(root);
    if (!value) return std::nullopt;
    return value->bytes;
  }
  static void make_user_approval_key() {
    ASSERT_TRUE(open_registry_key(HKEY_CURRENT_USER, kStartupApprovedKeyPath, KEY_WRITE, true).has_value());
  }

  std::string name_;
  std::wstring wide_name_;

 private:
  void remove_values() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
      for (const wchar_t* path : {kRunKeyPath, kStartupApprovedKeyPath}) ::RegDeleteKeyValueW(root, path, wide_name_.c_str());
  }
};

TEST_F(RegistryEntries, AFreshSystemHasNoEntry) {
  auto e = entries();
  for (auto scope : {StartupScope::Machine, StartupScope::User}) {
    EXPECT_EQ(e->exists(scope), false);
    EXPECT_EQ(e->switched_off(scope), false);
    EXPECT_TRUE(e->remove(scope).has_value());
  }
}

TEST_F(RegistryEntries, WritesTheQuotedPathAndHiddenAsATextValue) {
  auto e = entries();
  ASSERT_TRUE(e->write(StartupScope::Machine).has_value());
  auto value = run_value(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
  // The data's length counts its terminating zero.
  const std::wstring data(reinterpret_cast<const wchar_t*>(value->bytes.data()), value->bytes.size() / sizeof(wchar_t));
  EXPECT_EQ(data, kExpectedData + L'\0');
  EXPECT_FALSE(run_value(HKEY_CURRENT_USER));
  EXPECT_EQ(e->exists(StartupScope::Machine), true);
  EXPECT_EQ(e->exists(StartupScope::User), false);
  // Wine's machine hive keeps no approval switches, so none was written.
  ASSERT_FALSE(open_registry_key(HKEY_LOCAL_MACHINE, kStartupApprovedKeyPath, KEY_READ, false).has_value());
  EXPECT_FALSE(approval(HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryEntries, RefusedOnTheMachineEnablingWritesTheUsersEntryWithItsApprovalOnly) {
  make_user_approval_key();
  zarnu::LaunchAtLogin launcher{entries(machine_refuses(ERROR_ACCESS_DENIED))};
  ASSERT_TRUE(enable_launch_at_login(launcher).has_value());
  EXPECT_FALSE(run_value(HKEY_LOCAL_MACHINE));
  auto value = run_value(HKEY_CURRENT_USER);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
  auto approved = approval(HKEY_CURRENT_USER);
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(approved->bytes, kOn);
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
  for (const auto& c : cases) {
    auto written = entries(machine_refuses(c.status))->write(StartupScope::Machine);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text, c.text);
    EXPECT_EQ(written.error().permission_denied, c.permission_denied);
  }
}

TEST_F(RegistryEntries, AnApprovalValueWhoseLastEightBytesAreNotZeroSwitchesTheEntryOff) {
  make_user_approval_key();
  auto e = entries(machine_refuses(ERROR_ACCESS_DENIED));
  zarnu::LaunchAtLogin launcher{entries(machine_refuses(ERROR_ACCESS_DENIED))};
  ASSERT_TRUE(e->write(StartupScope::User).has_value());
  const struct {
    std::vector<std::uint8_t> bytes;
    bool off;
  } cases[] = {
      {kOn, false},
      {kOff, true},
      {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true},
      {{9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {{0, 0, 0, 0, 0, 0, 0, 1}, true},
      {{1, 1, 1, 1, 1, 1, 1}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    store_binary(HKEY_CURRENT_USER, kStartupApprovedKeyPath, wide_name_, c.bytes);
    EXPECT_EQ(e->switched_off(StartupScope::User), c.off) << c.bytes.size();
    EXPECT_EQ(launch_at_login_enabled(launcher), !c.off) << c.bytes.size();
  }
  // Switched off by the user, enabling again writes the switch back on.
  store_binary(HKEY_CURRENT_USER, kStartupApprovedKeyPath, wide_name_, kOff);
  ASSERT_TRUE(enable_launch_at_login(launcher).has_value());
  EXPECT_EQ(approval_bytes(HKEY_CURRENT_USER), kOn);
  EXPECT_EQ(launch_at_login_enabled(launcher), true);
}

TEST_F(RegistryEntries, DisablingDeletesBothEntriesAndLeavesTheApprovalAlone) {
  make_user_approval_key();
  auto e = entries();
  ASSERT_TRUE(e->write(StartupScope::Machine).has_value());
  ASSERT_TRUE(e->write(StartupScope::User).has_value());
  store_binary(HKEY_CURRENT_USER, kStartupApprovedKeyPath, wide_name_, kOff);
  zarnu::LaunchAtLogin launcher{entries()};
  ASSERT_TRUE(disable_launch_at_login(launcher).has_value());
  EXPECT_FALSE(run_value(HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(run_value(HKEY_CURRENT_USER));
  EXPECT_EQ(approval_bytes(HKEY_CURRENT_USER), kOff);
  EXPECT_EQ(launch_at_login_enabled(launcher), false);
  // Nothing left to delete is no failure.
  EXPECT_TRUE(disable_launch_at_login(launcher).has_value());
}

}  // namespace
}  // namespace zarnu::os
