/*
 * Parses, prints and orders versions of the form MAJOR.MINOR.PATCH with an optional "-pre-release"
 * part and an optional "+build" part. parse_semantic_version splits off the build part at the
 * first "+". It then splits off the pre-release part at the first "-" of what is left, checks both
 * with valid_identifiers, and reads the three numbers with parse_number. compare_precedence
 * compares the three numbers, then hands the pre-release texts to compare_pre_release, which walks
 * them one identifier at a time through compare_identifier.
 */
#include "base/semantic_version.hpp"

#include <charconv>

namespace zarnu {

namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; numeric ones of the
// pre-release part carry no leading zero.
bool valid_identifiers(std::string_view part, bool numeric_without_leading_zero) {
  // An empty part fails, so "1.0.0-" and "1.0.0+" are rejected.
  if (part.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = part.find('.', start);
    // When no dot remains, the identifier runs to the end of the part; "rc..1" yields an empty
    // identifier and fails.
    std::string_view id = part.substr(start, end == std::string_view::npos ? part.npos : end - start);
    if (id.empty()) return false;
    bool numeric = true;
    for (char c : id) {
      if (!is_identifier_char(c)) return false;
      numeric = numeric && c >= '0' && c <= '9';
    }
    // Only with the flag set is "01" rejected, so build identifiers such as "001" pass.
    if (numeric_without_leading_zero && numeric && id.size() > 1 && id[0] == '0') return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool parse_number(std::string_view text, std::uint64_t& out) {
  // The digit check runs before from_chars, so signs and blanks fail, "0" passes, and "00" or "01"
  // fail.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars reports a value past 2^64-1 as out of range, so an oversized number fails instead
  // of wrapping.
  return error == std::errc() && end == text.data() + text.size();
}

bool all_digits(std::string_view id) {
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return !id.empty();
}

// One pre-release identifier against another. Numeric identifiers carry no
// leading zero, so a longer one is the larger number.
std::weak_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a), b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Example: "10" against "9" is decided by length, 2 against 1, so 10 ranks higher; at equal
    // length a character comparison matches numeric order.
    if (auto by_length = a.size() <=> b.size(); by_length != 0) return by_length;
    return a.compare(b) <=> 0;
  }
  // In a mixed pair the numeric identifier ranks lower, so "1" is below "alpha".
  if (a_numeric != b_numeric) return a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
  return a.compare(b) <=> 0;
}

std::weak_ordering compare_pre_release(std::string_view a, std::string_view b) {
  // A release ranks above its own pre-releases.
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return std::weak_ordering::equivalent;
    return a.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  while (true) {
    const auto a_end = a.find('.'), b_end = b.find('.');
    if (auto order = compare_identifier(a.substr(0, a_end), b.substr(0, b_end)); order != 0) return order;
    // Once either side has no further dot, the shorter list is lower: "alpha" against "alpha.1"
    // returns less.
    if (a_end == std::string_view::npos || b_end == std::string_view::npos) {
      if (a_end == b_end) return std::weak_ordering::equivalent;
      return a_end == std::string_view::npos ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    a.remove_prefix(a_end + 1);
    b.remove_prefix(b_end + 1);
  }
}

}  // namespace

std::weak_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  return compare_pre_release(a.pre_release, b.pre_release);
}

std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + pre_release;
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto invalid = [&] { return std::unexpected("invalid semantic version: " + std::string(text)); };
  SemanticVersion version;
  std::string_view rest = text;
  // The build part is split off first, so a "-" inside it, as in "1.0.0+a-b", is not taken as the
  // pre-release separator.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = rest.substr(plus + 1);
    if (!valid_identifiers(version.build, false)) return invalid();
    rest = rest.substr(0, plus);
  }
  // Dots and further "-" stay in the pre-release: "1.2.3-rc.1-x" gives 1, 2, 3 and the pre-release
  // "rc.1-x".
  if (auto minus = rest.find('-'); minus != std::string_view::npos) {
    version.pre_release = rest.substr(minus + 1);
    if (!valid_identifiers(version.pre_release, true)) return invalid();
    rest = rest.substr(0, minus);
  }
  auto first = rest.find('.');
  auto second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  // Fewer than two dots fails; a third dot lands in the patch text, where parse_number rejects it.
  if (second == std::string_view::npos) return invalid();
  if (!parse_number(rest.substr(0, first), version.major) ||
      !parse_number(rest.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(rest.substr(second + 1), version.patch)) {
    return invalid();
  }
  return version;
}

}  // namespace zarnu
