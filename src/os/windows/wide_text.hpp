#pragma once
#include <string>
#include <string_view>

namespace zarnu::os {

// UTF-8 to the UTF-16 of the Windows API; invalid bytes become U+FFFD.
std::wstring to_wide(std::string_view text);

// UTF-16 from the Windows API to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

}  // namespace zarnu::os
