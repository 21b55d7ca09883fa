#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "callerid/phone_number.hpp"

namespace zarnu {
namespace {

struct Case {
  std::string text;
  std::optional<std::string> expected;
};

TEST(NormalizePhone, GivesTheCanonicalFormOrNothing) {
  const std::vector<Case> cases = {
      {"+98 912 123 4567", "09121234567"},
      {"0098 912 123 4567", "09121234567"},
      {"989121234567", "09121234567"},
      {"9121234567", "09121234567"},
      {"\xDB\xB0\xDB\xB9\xDB\xB1\xDB\xB2\xDB\xB1\xDB\xB2\xDB\xB3\xDB\xB4\xDB\xB5\xDB\xB6\xDB\xB7", "09121234567"},
      {"\xD9\xA0\xD9\xA9\xD9\xA1\xD9\xA2\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7", "09121234567"},
      {"09121234567", "09121234567"},
      {"(021) 8888-1234", "02188881234"},
      {"98123", "98123"},
      {"9812345678", "9812345678"},  // 10 digits beginning 98: the 9-rule is not tried
      {"9812345678901", "9812345678901"},
      {"1234567890123", "1234567890123"},
      {"00989121234567", "09121234567"},
      {"0009121234567", "09121234567"},  // three zeros leave one
      {"1234", std::nullopt},
      {"12345678901234", std::nullopt},
      {"", std::nullopt},
      {"no digits", std::nullopt},
      {"00000", std::nullopt},  // one 0 left
      {"0000", std::nullopt},
      // Fullwidth digits are not digits here.
      {"\xEF\xBC\x90\xEF\xBC\x99\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x91", std::nullopt},
      {"12\xFF" "345", "12345"},  // stray bytes are dropped like any other character
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_phone(c.text), c.expected) << "text `" << c.text << "`";
}

TEST(NormalizePhone, ReadsOnlyWellFormedUtf8AsDigits) {
  // Overlong forms, surrogates and values past U+10FFFF are no characters:
  // each of their bytes reads as U+FFFD, never as the digit they spell.
  const std::vector<Case> cases = {
      {"\xE0\x80\xB0\xE0\x80\xB9" "121234567", "121234567"},  // "0" and "9" in three bytes
      {"\xC0\xB0\xC0\xB9" "121234567", "121234567"},             // and in two
      {"\xF0\x80\x80\xB0\xF0\x80\x80\xB9" "121234567", "121234567"},
      // The Persian digits 0 and 9 (U+06F0, U+06F9) in three bytes instead of two.
      {"\xE0\x9B\xB0\xE0\x9B\xB9" "121234567", "121234567"},
      {"\xED\xA0\x80" "09121234567" "\xED\xBF\xBF", "09121234567"},  // surrogates
      {"\xF4\x90\x80\x80" "09121234567" "\xF7\xBF\xBF\xBF", "09121234567"},
      {"0912\xE0\x80" "1234567", "09121234567"},  // a cut sequence does not swallow the digit after it
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_phone(c.text), c.expected) << "text `" << c.text << "`";

  // The modem line reader collects ASCII digits through the same decoding.
  EXPECT_EQ(parse_modem_line("NMBR=\xE0\x80\xB0\xE0\x80\xB9" "121234567"), "121234567");
  EXPECT_EQ(parse_modem_line("NMBR=\xC0\xB0" "9121234567"), "09121234567");
}

TEST(ParseModemLine, PicksTheCallersNumber) {
  const std::vector<Case> cases = {
      {"NMBR=09121234567", "09121234567"},
      {"nmbr=+989121234567", "09121234567"},
      {"DATE=1216", std::nullopt},
      {"date=12161030", std::nullopt},
      {"TiMe=103045", std::nullopt},
      {" DATE=12161030", "12161030"},  // not trimmed for the date test
      {"RING", std::nullopt},
      {"ring", std::nullopt},
      {" \tRing\t ", std::nullopt},
      {"RING 1", std::nullopt},
      {"", std::nullopt},
      {"12345 09121234567", "09121234567"},
      {"NMBR=09121234567 ID=12345", "09121234567"},
      {"12345 67890", "12345"},  // equal length: the first stays
      {"12345 +989121234567", "09121234567"},  // longer after normalisation wins
      {"12+34567", "34567"},
      {"+34567", "34567"},
      {"++34567", "34567"},
      {"NMBR=\xDB\xB0\xDB\xB9\xDB\xB1\xDB\xB2\xDB\xB1\xDB\xB2\xDB\xB3\xDB\xB4\xDB\xB5\xDB\xB6\xDB\xB7", std::nullopt},
      {"NMBR=0912\xDB\xB1" "1234567", "1234567"},  // a Persian digit closes the run
      {"NAME=\xC3\x80\xC3\xBF NMBR=02188881234", "02188881234"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_modem_line(c.text), c.expected) << "line `" << c.text << "`";
}

}  // namespace
}  // namespace zarnu
