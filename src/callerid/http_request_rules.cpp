/*
 * Reads the caller's number from a request target and judges from header fields alone whether a
 * request came from local software; name comparisons fold only ASCII letters.
 */
#include "callerid/http_request_rules.hpp"

#include <algorithm>
#include <array>

#include "base/url/url.hpp"
#include "callerid/phone_number.hpp"

namespace zarnu {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// "127.0.0.1", "localhost" or "[::1]", optionally followed by ":" and digits.
bool is_loopback_host(std::string_view host) {
  static constexpr std::array<std::string_view, 3> kNames = {"127.0.0.1", "localhost", "[::1]"};
  for (std::string_view name : kNames) {
    if (host.size() < name.size() || !equal_ignoring_case(host.substr(0, name.size()), name)) continue;
    std::string_view port = host.substr(name.size());
    if (port.empty()) return true;
    port.remove_prefix(1);
    return host[name.size()] == ':' && !port.empty() &&
           std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

}  // namespace

std::optional<std::string> number_from_request_target(std::string_view target) {
  // A fixed scheme and host go in front so that a bare path and query parse as a whole URL.
  auto url = url_parse("http://127.0.0.1" + std::string(target));
  if (!url) return std::nullopt;
  std::string_view query = url_query(*url).value_or(std::string_view());
  while (auto field = next_query_field(query)) {
    // Names match case-sensitively, and the first matching field decides even when its value
    // normalises to nothing.
    if (field->name == "phone" || field->name == "number") return normalize_phone(field->value);
  }
  return std::nullopt;
}

bool sent_by_local_software(std::span<const HttpField> fields) {
  int hosts = 0;
  for (const HttpField& field : fields) {
    if (equal_ignoring_case(field.name, "Origin")) return false;
    if (equal_ignoring_case(field.name, "Sec-Fetch-Site") && field.value != "none") return false;
    // A request with no Host field passes; a second Host fails even when both name loopback.
    if (equal_ignoring_case(field.name, "Host") && (++hosts > 1 || !is_loopback_host(field.value))) return false;
  }
  return true;
}

}  // namespace zarnu
