#pragma once
// A launch-at-login entry of a test's own on Wine's real registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/windows/startup_entries_registry.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::testing {

inline const std::filesystem::path kStartupExecutable(L"C:\\Program Files\\\x0632\x0627\x0631\x0646\x0648\\zarnu-tiv.exe");
// The entry's data, with the terminating zero that the stored value holds.
inline const std::wstring kStartupData =
    std::wstring(L"\"C:\\Program Files\\\x0632\x0627\x0631\x0646\x0648\\zarnu-tiv.exe\" --hidden") + L'\0';

inline const std::vector<std::uint8_t> kApprovalOn{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// What Task Manager writes when the user switches an entry off: a time stamp in the last 8 bytes.
inline const std::vector<std::uint8_t> kApprovalOff{3, 0, 0, 0, 0x4F, 0x8A, 0x1C, 0xD2, 0x5B, 0x9E, 0xDA, 0x01};

// The real registry, except that it answers `status` to every opening for
// writing below HKEY_LOCAL_MACHINE, as it does for a process that is not
// elevated.
inline os::RegistryOpener machine_refuses(LSTATUS status) {
  return [status](HKEY root, const std::wstring& path, REGSAM access,
                  bool create) -> std::expected<os::RegistryKey, LSTATUS> {
    if (root == HKEY_LOCAL_MACHINE && (access & KEY_SET_VALUE)) return std::unexpected(status);
    return os::open_registry_key(root, path, access, create);
  };
}

// The entry of the running test, named after it, so that tests running at the
// same time in the same prefix never meet; its values go before and after.
// Only the current user's approval key is ever made by tests: the machine's
// stays missing (a fresh Wine prefix has neither).
class TestStartupEntry {
 public:
  TestStartupEntry() : name_(test_name()), wide_name_(os::to_wide(name_)) {
    remove_values();
  }
  TestStartupEntry(const TestStartupEntry&) = delete;
  TestStartupEntry& operator=(const TestStartupEntry&) = delete;
  ~TestStartupEntry() { remove_values(); }

  os::StartupProgram program() const { return {"app.zarnu.tiv.test", name_, kStartupExecutable, {"--hidden"}}; }
  std::unique_ptr<os::StartupEntries> entries(os::RegistryOpener open = os::open_registry_key) const {
    return os::registry_startup_entries(program(), std::move(open));
  }

  std::optional<os::RegistryValue> run_value(HKEY root) const { return stored(root, os::kRunKeyPath); }
  // The Run value's data as text, terminating zero included; nothing when the
  // value is missing or holds no text.
  std::optional<std::wstring> run_text(HKEY root) const {
    auto value = run_value(root);
    if (!value || value->type != REG_SZ) return std::nullopt;
    return std::wstring(reinterpret_cast<const wchar_t*>(value->bytes.data()), value->bytes.size() / sizeof(wchar_t));
  }
  std::optional<os::RegistryValue> approval(HKEY root) const { return stored(root, os::kStartupApprovedKeyPath); }
  std::optional<std::vector<std::uint8_t>> approval_bytes(HKEY root) const {
    auto value = approval(root);
    if (!value) return std::nullopt;
    return value->bytes;
  }

  static void make_user_approval_key() {
    ASSERT_TRUE(os::open_registry_key(HKEY_CURRENT_USER, os::kStartupApprovedKeyPath, KEY_WRITE, true).has_value());
  }
  void store_user_approval(const std::vector<std::uint8_t>& bytes) const {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, os::kStartupApprovedKeyPath, wide_name_.c_str(), REG_BINARY,
                                bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }

 private:
  static std::string test_name() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "Zarnu Tiv Test " + std::string(test->test_suite_name()) + "." + test->name();
  }
  std::optional<os::RegistryValue> stored(HKEY root, const wchar_t* path) const {
    auto key = os::open_registry_key(root, path, KEY_READ, false);
    if (!key) return std::nullopt;
    auto value = os::read_registry_value(key->get(), wide_name_);
    if (!value) return std::nullopt;
    return *value;
  }
  void remove_values() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
      for (const wchar_t* path : {os::kRunKeyPath, os::kStartupApprovedKeyPath})
        ::RegDeleteKeyValueW(root, path, wide_name_.c_str());
  }

  std::string name_;
  std::wstring wide_name_;
};

}  // namespace zarnu::testing
