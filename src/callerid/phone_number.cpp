#include "callerid/phone_number.hpp"

namespace zarnu {
namespace {

// Decodes one UTF-8 scalar value at `i` and moves past it; an ill-formed byte
// reads as U+FFFD, which is "some other character" everywhere here.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t need = (b0 >= 0xF0 && b0 <= 0xF4) ? 3 : (b0 >= 0xE0 && b0 <= 0xEF) ? 2 : (b0 >= 0xC2 && b0 <= 0xDF) ? 1 : 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if (need == 0 || i + need >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = b0 & (0x3F >> need);
  for (std::size_t k = 1; k <= need; ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += need + 1;
  return cp;
}

// The digit value of an ASCII, Persian or Arabic-Indic digit, else -1.
int digit_of(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= 0x06F0 && c <= 0x06F9) return static_cast<int>(c - 0x06F0);
  if (c >= 0x0660 && c <= 0x0669) return static_cast<int>(c - 0x0660);
  return -1;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The line without the Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size()) {
    std::size_t next = first;
    if (!is_unicode_white_space(next_code_point(text, next))) break;
    first = next;
  }
  std::size_t last = first;  // end of the last non-white character
  for (std::size_t i = first; i < text.size();) {
    char32_t c = next_code_point(text, i);
    if (!is_unicode_white_space(c)) last = i;
  }
  return text.substr(first, last - first);
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace

std::optional<std::string> normalize_phone(std::string_view text) {
  std::string digits;
  for (std::size_t i = 0; i < text.size();) {
    int d = digit_of(next_code_point(text, i));
    if (d >= 0) digits += static_cast<char>('0' + d);
  }
  std::size_t zeros = 0;
  while (digits.size() - zeros >= 2 && digits.compare(zeros, 2, "00") == 0) zeros += 2;
  digits.erase(0, zeros);

  if (digits.size() >= 2 && digits.starts_with("98")) {
    if (digits.size() == 12) digits = "0" + digits.substr(2);
  } else if (digits.size() == 10 && digits.front() == '9') {
    digits = "0" + digits;
  }
  if (digits.size() < 5 || digits.size() > 13) return std::nullopt;
  return digits;
}

std::optional<std::string> parse_modem_line(std::string_view line) {
  const std::string upper = ascii_upper(line);
  if (upper.size() >= 4 && (upper.starts_with("DATE") || upper.starts_with("TIME"))) return std::nullopt;
  if (trim_white_space(upper) == "RING") return std::nullopt;

  std::optional<std::string> candidate;
  std::string run;
  const auto close_run = [&] {
    if (auto number = normalize_phone(run)) {
      if (!candidate || number->size() > candidate->size()) candidate = std::move(number);
    }
    run.clear();
  };
  for (std::size_t i = 0; i < line.size();) {
    char32_t c = next_code_point(line, i);
    if (c >= U'0' && c <= U'9') {
      run += static_cast<char>(c);
    } else if (c == U'+' && run.empty()) {
      run += '+';
    } else {
      close_run();
    }
  }
  close_run();  // the blank after the last character
  return candidate;
}

}  // namespace zarnu
