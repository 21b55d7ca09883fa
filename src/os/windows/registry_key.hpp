#pragma once
#include <windows.h>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace zarnu::os {

// Owns one open registry key and closes it when it goes out of scope.
class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(HKEY key) : key_(key) {}
  RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
      reset();
      key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { reset(); }

  // Where an opening call puts the key; what was held before is closed.
  HKEY* out() {
    reset();
    return &key_;
  }
  HKEY get() const { return key_; }

 private:
  void reset() {
    if (key_) ::RegCloseKey(std::exchange(key_, nullptr));
  }
  HKEY key_ = nullptr;
};

// Opens `path` below `root` with `access`, creating the missing keys when
// `create` is set; the system's code when that fails.
std::expected<RegistryKey, LSTATUS> open_registry_key(HKEY root, const std::wstring& path, REGSAM access, bool create);

// Writes a text value (REG_SZ); an empty name is the key's default value.
LSTATUS set_registry_text(HKEY key, const std::wstring& name, const std::wstring& data);

// One value as it is stored.
struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> bytes;
};

// The value `name` of `key`, of any type and length.
std::expected<RegistryValue, LSTATUS> read_registry_value(HKEY key, const std::wstring& name);

// Whether a failure means that the key or value is not there.
inline bool registry_missing(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

}  // namespace zarnu::os
