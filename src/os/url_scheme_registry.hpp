#pragma once
#include <expected>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "os/url_scheme.hpp"

namespace zarnu::os {

// One text value (REG_SZ) below HKEY_CURRENT_USER; an empty name is the
// key's default value.
struct RegistryText {
  std::string key;
  std::string name;
  std::string data;
  friend bool operator==(const RegistryText&, const RegistryText&) = default;
};

// The values that make `handler` open links of its scheme, in the order they
// are written: the scheme's class key with its description and the empty
// "URL Protocol" marker, its icon, and the command that gets the link.
std::vector<RegistryText> url_scheme_registry_values(const UrlSchemeHandler& handler);

// Writes (or renews) those values under HKEY_CURRENT_USER; the first value
// that cannot be written ends it with os_error_text's text.
Status register_url_scheme(const UrlSchemeHandler& handler);

}  // namespace zarnu::os
