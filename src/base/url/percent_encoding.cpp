/*
 * Percent-encodes and percent-decodes bytes, repairs ill-formed UTF-8, and splits
 * application/x-www-form-urlencoded text into decoded name-value pairs. in_encode_set decides each
 * byte, and percent_encode_into applies that decision while appending. next_query_field cuts one
 * "&"-separated sequence off the caller's view per call. decode_form_component then turns each
 * half into text: it replaces "+", percent-decodes, and passes the bytes through utf8_lossy.
 */
#include "base/url/percent_encoding.hpp"

#include <cstdint>

#include "base/url/url.hpp"

namespace zarnu {
namespace url_detail {

// -1 marks a non-hex character; callers compare the result against 0 or against a radix.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool in_encode_set(unsigned char b, EncodeSet set) {
  // The sets are tested from the smallest outwards, and the function returns once the given set's
  // own additions are settled. So '#' is in Query but not in Fragment, and '\'' is only in
  // SpecialQuery, because Path and Userinfo skip that test.
  if (b < 0x20 || b > 0x7E) return true;
  if (set == EncodeSet::C0Control) return false;
  if (b == ' ' || b == '"' || b == '<' || b == '>') return true;
  if (set == EncodeSet::Fragment) return b == '`';
  if (b == '#') return true;
  if (set == EncodeSet::Query) return false;
  if (set == EncodeSet::SpecialQuery) return b == '\'';
  if (b == '?' || b == '`' || b == '{' || b == '}') return true;
  if (set == EncodeSet::Path) return false;
  switch (b) {
    case '/': case ':': case ';': case '=': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

void percent_encode_into(std::string& out, std::string_view input, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char c : input) {
    auto b = static_cast<unsigned char>(c);
    if (in_encode_set(b, set)) {
      out += '%';
      // Example: a space under the Fragment set becomes "%20", and byte 0xE9 becomes "%E9".
      out += digits[b >> 4];
      out += digits[b & 0x0F];
    } else {
      out += c;
    }
  }
}

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += s[i++];
      continue;
    }
    std::size_t need = 0;
    // The first continuation byte gets a narrowed range: after E0 it excludes overlong forms,
    // after ED surrogates, after F0 overlong forms, and after F4 values past U+10FFFF. The range
    // is reset to 80..BF for the bytes that follow.
    unsigned char lower = 0x80, upper = 0xBF;
    // Continuation bytes used as a lead, the overlong-only leads C0 and C1, and F5 and above all
    // go to the replacement branch.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      out += replacement;
      ++i;
      continue;
    }
    // Maximal subparts: a broken sequence gives one U+FFFD and decoding
    // resumes at the byte that broke it.
    std::size_t j = i + 1;
    bool ok = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      if (j >= s.size()) {
        ok = false;
        break;
      }
      auto c = static_cast<unsigned char>(s[j]);
      if (c < lower || c > upper) {
        ok = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (ok) {
      out.append(s.substr(i, j - i));
    } else {
      out += replacement;
    }
    // j stops at the byte that failed. So "E2 82 41" gives one U+FFFD and then "A", while "E0 80"
    // gives two, since 80 fails the A0 lower bound and then fails again as a lead.
    i = j;
  }
  return out;
}

}  // namespace url_detail

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Two more characters must follow the "%", so a trailing "%4" or a "%zz" is copied through
    // unchanged.
    if (input[i] == '%' && i + 2 < input.size() && url_detail::hex_value(input[i + 1]) >= 0 &&
        url_detail::hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(url_detail::hex_value(input[i + 1]) * 16 + url_detail::hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

namespace {
std::string decode_form_component(std::string_view text) {
  // "+" becomes a blank before percent-decoding, so "a+b%2Bc" reads "a b+c".
  std::string plus_as_blank(text);
  for (char& c : plus_as_blank) {
    if (c == '+') c = ' ';
  }
  return url_detail::utf8_lossy(percent_decode(plus_as_blank));
}
}  // namespace

std::optional<QueryField> next_query_field(std::string_view& rest) {
  while (!rest.empty()) {
    auto end = rest.find('&');
    std::string_view sequence = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Runs of "&", and a leading or trailing "&", yield no field.
    if (sequence.empty()) continue;
    // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c", and "a" alone
    // gives the value "".
    auto eq = sequence.find('=');
    std::string_view name = sequence.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
    return QueryField{decode_form_component(name), decode_form_component(value)};
  }
  return std::nullopt;
}

std::vector<QueryField> form_urlencoded_parse(std::string_view input) {
  std::vector<QueryField> fields;
  while (auto field = next_query_field(input)) fields.push_back(std::move(*field));
  return fields;
}

}  // namespace zarnu
