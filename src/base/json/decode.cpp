/*
 * Builds the decoder messages and the typed decoders on top of the Json type. Each decoder checks
 * the stored kind, then converts or range-checks it. On failure it returns a message built from
 * describe_found and an expected name. walk_record holds the rules shared by records given as
 * objects or arrays, while the header's decode_record supplies per-field decoding through its
 * callback.
 */
#include "base/json/decode.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace zarnu {
namespace {

std::string shortest_float(double number) {
  // The largest double written in fixed notation has 309 integer digits, so 400 characters hold
  // any finite value.
  char buffer[400];
  // Fixed notation: the found value reads as written, never in exponent form.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  std::string text(buffer, end);
  // A whole number still reads as floating point.
  if (text.find_first_of(".eEna") == std::string::npos) text += ".0";
  return text;
}

void append_hex(std::string& out, unsigned value) {
  // Callers pass single bytes, so at most two lowercase hex digits are written, with no prefix.
  char buffer[8];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  (void)ec;
  out.append(buffer, end);
}

// The text in double quotes with quotation marks, backslashes and control
// characters escaped, as a message shows it.
std::string quoted_for_message(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u{";
          append_hex(out, byte);
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

template <class Unsigned>
Result<Unsigned> decode_unsigned(const Json& value, std::string_view expected) {
  constexpr auto max = std::numeric_limits<Unsigned>::max();
  // Unsigned storage is tested first, so the signed branch only sees values stored as signed. For
  // example, -1 gives "invalid value: integer `-1`, expected u32", while 1.0 gives an invalid
  // type.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > max) return std::unexpected(invalid_value(value, expected));
    return static_cast<Unsigned>(number);
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number < 0 || static_cast<std::uint64_t>(number) > max)
      return std::unexpected(invalid_value(value, expected));
    return static_cast<Unsigned>(number);
  }
  return std::unexpected(invalid_type(value, expected));
}

}  // namespace

std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + shortest_float(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quoted_for_message(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    // A discarded value reads as "unit value".
    case Json::value_t::discarded: break;
  }
  return "unit value";
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_found(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + describe_found(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

Result<std::string> decode_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, kExpectString));
  return value.get<std::string>();
}

Result<bool> decode_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, kExpectBool));
  return value.get<bool>();
}

Result<std::uint32_t> decode_u32(const Json& value) { return decode_unsigned<std::uint32_t>(value, kExpectU32); }

Result<std::uint16_t> decode_u16(const Json& value) { return decode_unsigned<std::uint16_t>(value, kExpectU16); }

Result<std::optional<std::string>> decode_optional_string(const Json& value) {
  // Null is the only input that gives none; any other non-string fails exactly as decode_string
  // does.
  if (value.is_null()) return std::optional<std::string>();
  auto text = decode_string(value);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

namespace detail {

Status walk_record(
    const Json& value, std::string_view shape_name, std::span<const FieldKey> keys, MemberOrder order,
    const std::function<Status(std::size_t, const Json&)>& field) {
  if (value.is_array()) {
    const std::size_t length = value.size();
    // Elements are decoded up to the shorter of the two lengths, so a bad element is reported
    // before an array that is too long.
    for (std::size_t i = 0; i < length && i < keys.size(); ++i) {
      if (auto decoded = field(i, value[i]); !decoded) return decoded;
    }
    if (length > keys.size()) return std::unexpected(invalid_length(length, "fewer elements in array"));
    // Every place past the array's end must be KeepStart. With three keys, a one-element array and
    // a MissingField third key, the message is "invalid length 1, expected struct X with 3
    // elements".
    for (std::size_t i = length; i < keys.size(); ++i) {
      if (keys[i].absent != WhenAbsent::KeepStart)
        return std::unexpected(invalid_length(
            length, std::string(shape_name) + " with " + std::to_string(keys.size()) + " elements"));
    }
    return {};
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, shape_name));

  std::vector<std::pair<std::string_view, const Json*>> members;
  for (const auto& [key, member] : value.items()) members.emplace_back(key, &member);
  // The stable sort compares keys bytewise and keeps repeated keys in written order, so a
  // duplicate is still caught at its second occurrence.
  if (order == MemberOrder::Sorted)
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<bool> seen(keys.size(), false);
  for (const auto& [key, member] : members) {
    auto known = std::find_if(keys.begin(), keys.end(), [&](const FieldKey& k) { return k.key == key; });
    // Unknown keys are skipped, even when they repeat.
    if (known == keys.end()) continue;
    const auto index = static_cast<std::size_t>(known - keys.begin());
    if (seen[index]) return std::unexpected(duplicate_field(key));
    seen[index] = true;
    if (auto decoded = field(index, *member); !decoded) return decoded;
  }
  // Absence is checked only after every present member has decoded, so a member's decode error
  // wins over a missing field; only MissingField keys fail here.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!seen[i] && keys[i].absent == WhenAbsent::MissingField) return std::unexpected(missing_field(keys[i].key));
  }
  return {};
}

}  // namespace detail
}  // namespace zarnu
