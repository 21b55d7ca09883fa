#pragma once
#include <string_view>

#include "base/result.hpp"
#include "base/json/decode.hpp"

namespace zarnu {

// Parses one JSON value from text (RFC 8259, surrounded by optional
// whitespace, nothing after it). Unlike the usual parser it keeps every member
// of an object, a repeated key included, in the order written, so that
// decode_record(..., MemberOrder::AsWritten) can report "duplicate field".
// A leading byte-order mark is refused like any other stray character.
Result<Json> read_json_text(std::string_view text);

}  // namespace zarnu
