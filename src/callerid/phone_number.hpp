#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zarnu {

// The canonical form of a caller's number: 5 to 13 ASCII digits, with Persian
// and Arabic-Indic digits read as ASCII ones, leading "00" pairs removed and
// the country code 98 (or a bare 10-digit mobile number) turned into the
// national form with a leading 0. Nothing when the text holds no acceptable number.
std::optional<std::string> normalize_phone(std::string_view text);

// The caller's number in one modem line (without its line end): the longest
// acceptable run of digits, the first among equals. Nothing for date, time and
// ring lines and for lines without an acceptable number.
std::optional<std::string> parse_modem_line(std::string_view line);

}  // namespace zarnu
