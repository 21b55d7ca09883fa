/*
 * Registers a URL scheme for the current user by building registry values under
 * Software\Classes\<scheme> and writing each one under HKEY_CURRENT_USER.
 * url_scheme_registry_values only builds the list and touches no registry, so the list can be
 * checked on its own. register_url_scheme writes the values in list order and stops at the first
 * failure, which leaves the earlier values already written.
 */
#include "os/url_scheme_registry.hpp"

#include <windows.h>

#include "os/os_error.hpp"
#include "os/windows/registry_key.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

Status write_text(const RegistryText& value) {
  auto key = open_registry_key(HKEY_CURRENT_USER, to_wide(value.key), KEY_SET_VALUE, true);
  if (!key) return std::unexpected(os_error_text(static_cast<int>(key.error())));
  const LSTATUS status = set_registry_text(key->get(), to_wide(value.name), to_wide(value.data));
  if (status != ERROR_SUCCESS) return std::unexpected(os_error_text(static_cast<int>(status)));
  return {};
}

}  // namespace

std::vector<RegistryText> url_scheme_registry_values(const UrlSchemeHandler& handler) {
  const std::string key = "Software\\Classes\\" + handler.scheme;
  const std::string executable = to_utf8(handler.executable.native());
  // Under the scheme key, the empty "URL Protocol" value marks it as a URL scheme, and in the open
  // command "%1" receives the URL being opened.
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
