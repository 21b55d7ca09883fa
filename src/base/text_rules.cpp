/*
 * Decodes UTF-8 one scalar value at a time, and on that builds a validity check, a lossy reader
 * and a white-space trim. Each public function calls decode, which returns 0 for overlong,
 * surrogate or out-of-range sequences, and each handles that 0 in its own way: it fails,
 * substitutes U+FFFD, or counts the single byte as content.
 */
#include "base/text_rules.hpp"

#include <cstdint>

namespace zarnu {

namespace {

// Decodes the sequence at `at`; returns its length, 0 when it is not valid
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decode(std::string_view text, std::size_t at, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(at);
  // The lead byte alone sets the length; a continuation byte, or 0xF8 and above, gives 0. Callers
  // must keep `at` below text.size(), because byte(at) is read without a check.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  if (length == 1) {
    out = lead;
    return 1;
  }
  // This masks the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  char32_t value = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3f);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // Example: C0 80 decodes to 0, which is below the two-byte minimum of 0x80, so this overlong
  // form is rejected.
  if (value < kMinimum[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  out = value;
  return length;
}

// Exactly the code points that carry Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  char32_t ignored = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = decode(text, at, ignored);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

char32_t next_scalar_value(std::string_view text, std::size_t& at) {
  char32_t value = 0;
  std::size_t length = decode(text, at, value);
  if (length == 0) {
    ++at;
    return 0xFFFD;
  }
  at += length;
  return value;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last character that is not white space
  bool seen_content = false;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    std::size_t length = decode(text, at, c);
    // An invalid byte is stepped over alone; because c stays 0, it is not white space and counts
    // as content.
    if (length == 0) length = 1;
    if (!is_white_space(c)) {
      if (!seen_content) start = at;
      seen_content = true;
      end = at + length;
    }
    at += length;
  }
  return seen_content ? text.substr(start, end - start) : std::string_view{};
}

}  // namespace zarnu
