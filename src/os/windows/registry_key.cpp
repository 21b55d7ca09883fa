/*
 * Opens or creates registry keys, writes text values and reads values of any size, returning the
 * system's status code on failure.
 */
#include "os/windows/registry_key.hpp"

namespace zarnu::os {

std::expected<RegistryKey, LSTATUS> open_registry_key(HKEY root, const std::wstring& path, REGSAM access, bool create) {
  RegistryKey key;
  // key.out() closes anything the key held and gives the call the slot to fill.
  const LSTATUS status = create ? ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                                    nullptr, key.out(), nullptr)
                                : ::RegOpenKeyExW(root, path.c_str(), 0, access, key.out());
  if (status != ERROR_SUCCESS) return std::unexpected(status);
  return key;
}

LSTATUS set_registry_text(HKEY key, const std::wstring& name, const std::wstring& data) {
  // The data's size counts its terminating zero.
  return ::RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

std::expected<RegistryValue, LSTATUS> read_registry_value(HKEY key, const std::wstring& name) {
  const wchar_t* value_name = name.empty() ? nullptr : name.c_str();
  RegistryValue value;
  DWORD size = 0;
  // The first call passes no buffer and only learns the type and size; a missing value fails here
  // and skips the loop.
  LSTATUS status = ::RegQueryValueExW(key, value_name, nullptr, &value.type, nullptr, &size);
  // Someone may make the value longer between two calls: then ask again with
  // the size it has now, a few times.
  for (int attempt = 0; attempt < 4 && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA); ++attempt) {
    value.bytes.resize(size);
    // On ERROR_MORE_DATA, size holds the new length and the next attempt resizes to it; after four
    // such attempts that status is returned.
    status = ::RegQueryValueExW(key, value_name, nullptr, &value.type, value.bytes.data(), &size);
    if (status == ERROR_SUCCESS) {
      value.bytes.resize(size);
      return value;
    }
  }
  return std::unexpected(status);
}

}  // namespace zarnu::os
