#include "os/url_scheme_registry.hpp"

#include <windows.h>

#include "os/os_error.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_) ::RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

Status write_text(const RegistryText& value) {
  RegistryKey key;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, to_wide(value.key).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(os_error_text(static_cast<int>(status)));
  const std::wstring name = to_wide(value.name);
  const std::wstring data = to_wide(value.data);
  // The data's size counts its terminating zero.
  status = ::RegSetValueExW(key.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return std::unexpected(os_error_text(static_cast<int>(status)));
  return {};
}

}  // namespace

std::vector<RegistryText> url_scheme_registry_values(const UrlSchemeHandler& handler) {
  const std::string key = "Software\\Classes\\" + handler.scheme;
  const std::string executable = to_utf8(handler.executable.native());
  return {
      {key, "", "URL:" + handler.identifier + " protocol"},
      {key, "URL Protocol", ""},
      {key + "\\DefaultIcon", "", executable + ",0"},
      {key + "\\shell\\open\\command", "", "\"" + executable + "\" \"%1\""},
  };
}

Status register_url_scheme(const UrlSchemeHandler& handler) {
  for (const auto& value : url_scheme_registry_values(handler)) {
    if (auto written = write_text(value); !written) return written;
  }
  return {};
}

}  // namespace zarnu::os
