#pragma once
// Typed decoding of JSON values with the decoder messages the panel sees:
// "invalid type: {}, expected {}", "invalid value: {}, expected {}",
// "invalid length {}, expected {}", "duplicate field `{}`", "missing field `{}`".
// Every decoder returns the value or that message; none throws.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/json/json.hpp"

namespace zarnu {


// What a message says was found: "null", "boolean `true`", "integer `-1`",
// "floating point `80.5`", "string \"a\\\"b\"", "sequence" or "map".
std::string describe_found(const Json& value);

std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string duplicate_field(std::string_view key);
std::string missing_field(std::string_view key);

// Expected names used by the decoders below.
inline constexpr std::string_view kExpectBool = "a boolean";
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectU32 = "u32";
inline constexpr std::string_view kExpectU16 = "u16";

Result<std::string> decode_string(const Json& value);
Result<bool> decode_bool(const Json& value);
// Integers only: a number written with a fraction or exponent is a type error,
// a negative or too large integer a value error.
Result<std::uint32_t> decode_u32(const Json& value);
Result<std::uint16_t> decode_u16(const Json& value);
// Null gives none.
Result<std::optional<std::string>> decode_optional_string(const Json& value);

// The order in which an object's members are decoded. A JSON value keeps its
// keys in ascending byte order, so the first failing member of a value is
// the smallest key; text is decoded as written, duplicate keys included.
enum class MemberOrder { Sorted, AsWritten };

// What a field's absence means. An optional field without a default of its
// own may be left out of an object but still holds a place in the array form.
enum class WhenAbsent { KeepStart, KeepStartInObjectOnly, MissingField };

// One field of a record: its key, how to decode it, and what its absence means
// (KeepStart: the field keeps the value the record started with).
template <class Record>
struct RecordField {
  std::string_view key;
  std::function<Status(Record&, const Json&, MemberOrder)> decode;
  WhenAbsent absent = WhenAbsent::KeepStart;
};

// A field decoded by one of the plain decoders above.
template <class Record, class T>
RecordField<Record> plain_field(std::string_view key, T Record::*member,
                                Result<T> (*decoder)(const Json&),
                                WhenAbsent absent = WhenAbsent::KeepStart) {
  return {key,
          [member, decoder](Record& record, const Json& value, MemberOrder) -> Status {
            auto decoded = decoder(value);
            if (!decoded) return std::unexpected(std::move(decoded.error()));
            record.*member = std::move(*decoded);
            return {};
          },
          absent};
}

namespace detail {
struct FieldKey {
  std::string_view key;
  WhenAbsent absent = WhenAbsent::KeepStart;
};
// Walks the members of a record given as an object or an array and calls
// `field(index, value)` for each one the key table knows; enforces the shape
// name, duplicates, the array length and the fields that may not be absent.
Status walk_record(
    const Json& value, std::string_view shape_name, std::span<const FieldKey> keys, MemberOrder order,
    const std::function<Status(std::size_t, const Json&)>& field);
}  // namespace detail

// Decodes a record from a JSON object (members by key) or a JSON array (the
// fields in declared order). Fields that are absent keep their value in
// `start`, so a default-constructed record gives the defaults. Anything else
// fails with invalid type, expected `shape_name` ("struct X"); an array longer
// than the record fails with invalid length, expected "fewer elements in array";
// one too short for its required places with expected "struct X with N elements".
template <class Record>
Result<Record> decode_record(const Json& value, std::string_view shape_name,
                              std::span<const RecordField<Record>> fields,
                              MemberOrder order = MemberOrder::Sorted, Record start = {}) {
  std::vector<detail::FieldKey> keys;
  for (const auto& f : fields) keys.push_back({f.key, f.absent});
  auto walked = detail::walk_record(value, shape_name, keys, order,
                                    [&](std::size_t index, const Json& member) {
                                      return fields[index].decode(start, member, order);
                                    });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return start;
}

}  // namespace zarnu
