#pragma once
#include <cstddef>
#include <string_view>

namespace zarnu {

bool is_valid_utf8(std::string_view text);

// The Unicode scalar value that begins at `at`, moving `at` past it. A byte
// that does not begin a well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF included) reads as U+FFFD and is passed alone.
char32_t next_scalar_value(std::string_view text, std::size_t& at);

// `text` (valid UTF-8) without Unicode white space at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace zarnu
