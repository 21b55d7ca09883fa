/*
 * Turns the host text of a URL into its serialised form: a bracketed IPv6 address, an opaque host,
 * a lower-cased ASCII domain, or a dotted IPv4 address. parse_host picks the branch by a leading
 * "[", by the opaque flag, and for domains by ends_in_a_number after percent-decoding and
 * lower-casing. The IPv4 helpers accept decimal, octal and hexadecimal parts as well as short
 * forms. parse_ipv6 reads the address into eight 16-bit pieces and then writes them back in
 * compressed form.
 */
#include "base/url/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/url/percent_encoding.hpp"
#include "base/url/url.hpp"

namespace zarnu::url_detail {
namespace {

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    // "%" is not in this list, so an opaque host may carry escapes; is_forbidden_domain_byte adds
    // "%", the C0 controls and 0x7F.
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Values above 2^32 saturate: any of them is out of range for every part.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // "0x" or "0X" selects hexadecimal, and any other leading "0" followed by more digits selects
  // octal. "0x" alone leaves no digits and reads as 0, while a lone "0" stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = hex_value(c);
    // hex_value also vets decimal and octal digits: '8' fails under radix 8, and 'a' fails under
    // radix 10.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Capping at 2^40 keeps value*radix plus a digit well within 64 bits. A capped value still
    // exceeds 2^32, the largest limit parse_ipv4 allows.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = input.find('.', start);
    // There is always at least one part; "a..b" gives "a", "" and "b".
    parts.push_back(input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view input) {
  auto parts = split_dots(input);
  // One trailing dot is ignored, so "1.2.3.4." is judged by "4", while "." alone leaves an empty
  // last part and gives false.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // The host goes to parse_ipv4 if its last part is all digits or parses as a number, such as
  // "0x1f". "example.com" ends in "com", which fails under radix 10.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  // Dropping the trailing empty part matches ends_in_a_number, so "1.2.3.4." parses as four parts.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::unexpected("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected("invalid IPv4 address");
  }
  // The last part fills all remaining bytes: with one part it may reach 2^32-1, with two parts
  // 2^24-1, with three 2^16-1, and with four 255.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::unexpected("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

Result<std::string> parse_ipv6(std::string_view input) {
  const auto fail = [] { return std::unexpected(std::string("invalid IPv6 address")); };
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  const auto is_digit = [](int c) { return c >= '0' && c <= '9'; };
  // A leading ":" is valid only as "::". That sets compress to piece 1 and leaves piece 0 zero.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail();
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return fail();
    // A ":" at the start of a piece is the second colon of a "::", and a second "::" fails.
    if (at(p) == ':') {
      if (compress) return fail();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits are read; a fifth digit is left over and then fails because it is
    // neither ":" nor the end.
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail();
      // This rewinds over the digits just read, since they belong to a decimal IPv4 part. Two
      // pieces must remain, so the embedded address may start no later than piece 6.
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return fail();
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail();
          }
        }
        if (!is_digit(at(p))) return fail();
        while (is_digit(at(p))) {
          unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!v4) {
            v4 = number;
          } else if (*v4 == 0) {
            return fail();
          } else {
            v4 = *v4 * 10 + number;
          }
          if (*v4 > 255) return fail();
          ++p;
        }
        // Two numbers fill one piece: 192 and then 168 become 0xC0A8.
        address[static_cast<std::size_t>(piece)] =
            static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece)] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ":" must be followed by something, so "1:" fails.
      if (at(p) == -1) return fail();
    } else if (at(p) != -1) {
      return fail();
    }
    address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // The pieces parsed after "::" move to the end of the address, with zeros left between.
    // Example: "::1" stores 1 at piece 1 with compress 1 and piece 2, so one swap moves it to
    // piece 7.
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece)], address[static_cast<std::size_t>(*compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::", exactly eight pieces must be given.
    return fail();
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  // Example: the pieces 1,0,0,0,0,0,0,2 serialise as "[1::2]". Inside the zero run, the preceding
  // piece has already written one ":", and ignore0 skips the run's later zeros.
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[static_cast<std::size_t>(i)] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    unsigned v = address[static_cast<std::size_t>(i)];
    std::string hex;
    // Hex digits are written without leading zeros, and a zero piece is written as "0".
    do {
      hex.insert(hex.begin(), digits[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    // "[" alone also fails here, since its last character is not "]".
    if (input.back() != ']' || input.size() < 2) return std::unexpected("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (opaque) {
    for (char c : input) {
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::unexpected("invalid host character");
    }
    std::string out;
    percent_encode_into(out, input, EncodeSet::C0Control);
    return out;
  }
  // Domains are percent-decoded before they are checked, so "%41.b" becomes "a.b", while "%00"
  // fails later as a forbidden byte.
  std::string domain = percent_decode(input);
  std::string ascii;
  ascii.reserve(domain.size());
  for (char c : domain) {
    auto b = static_cast<unsigned char>(c);
    // Any byte of 0x80 or above is refused here, whether it was written literally or came from an
    // escape.
    if (b >= 0x80) return std::unexpected("international domain names are not supported");
    ascii += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
  }
  if (ascii.empty()) return std::unexpected("empty host");
  for (char c : ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::unexpected("invalid domain character");
  }
  if (ends_in_a_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

}  // namespace zarnu::url_detail
