/*
 * Turns free text and modem lines into canonical caller numbers: digits of three scripts become
 * ASCII, and each digit run of a modem line goes through that normalisation, the longest result
 * winning.
 */
#include "callerid/phone_number.hpp"

#include "base/text_rules.hpp"

namespace zarnu {
namespace {

// The digit value of an ASCII, Persian or Arabic-Indic digit, else -1.
int digit_of(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= 0x06F0 && c <= 0x06F9) return static_cast<int>(c - 0x06F0);
  if (c >= 0x0660 && c <= 0x0669) return static_cast<int>(c - 0x0660);
  return -1;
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
    int d = digit_of(next_scalar_value(text, i));
    if (d >= 0) digits += static_cast<char>('0' + d);
  }
  std::size_t zeros = 0;
  while (digits.size() - zeros >= 2 && digits.compare(zeros, 2, "00") == 0) zeros += 2;
  digits.erase(0, zeros);

  // A 98 prefix is rewritten only at 12 digits: "989123456789" becomes "09123456789"; other
  // lengths keep the 98.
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
  // Checks run on an ASCII-uppercased copy, so "Date=0312" and " ring " are both caught.
  if (upper.size() >= 4 && (upper.starts_with("DATE") || upper.starts_with("TIME"))) return std::nullopt;
  if (trim_unicode_whitespace(upper) == "RING") return std::nullopt;

  std::optional<std::string> candidate;
  std::string run;
  const auto close_run = [&] {
    if (auto number = normalize_phone(run)) {
      // Only a strictly longer normalised result replaces the candidate, so the first run keeps a
      // tie.
      if (!candidate || number->size() > candidate->size()) candidate = std::move(number);
    }
    run.clear();
  };
  for (std::size_t i = 0; i < line.size();) {
    char32_t c = next_scalar_value(line, i);
    // Runs take ASCII digits only, with "+" only as a run's first character; any other character
    // ends the run, so "0912 345 6789" gives three runs, each too short.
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
