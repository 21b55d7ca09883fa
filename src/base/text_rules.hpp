#pragma once
#include <string_view>

namespace zarnu {

bool is_valid_utf8(std::string_view text);

// `text` (valid UTF-8) without Unicode white space at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace zarnu
