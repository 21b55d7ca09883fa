#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/json/decode.hpp"

namespace zarnu {

// How deeply arrays and objects may nest in any JSON text the program reads.
// Far above anything a real document holds, and low enough that everything
// that walks a value by recursion (copying, comparing, writing it out) stays
// well inside a thread's stack.
inline constexpr std::size_t kJsonDepthLimit = 256;

// The decode error of a text nested deeper than kJsonDepthLimit.
std::string json_too_deep_text();

// Parses one JSON value from text (RFC 8259, surrounded by optional
// whitespace, nothing after it). Unlike the usual parser it keeps every member
// of an object, a repeated key included, in the order written, so that
// decode_record(..., MemberOrder::AsWritten) can report "duplicate field".
// A leading byte-order mark is refused like any other stray character, and so
// is nesting deeper than kJsonDepthLimit.
Result<Json> read_json_text(std::string_view text);

// A message whose outer members must be readable even when something inside
// it is nested too deep, so that its sender can be told why it was refused.
struct JsonEnvelope {
  Json value;
  // A value below the depth limit was read as null instead.
  bool too_deep = false;
};
// Reads like read_json_text, except for what is nested too deep.
Result<JsonEnvelope> read_json_envelope(std::string_view text);

}  // namespace zarnu
