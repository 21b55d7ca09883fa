#pragma once
// Argument readers: each returns the value under one key of the call's
// arguments, or the full text the command answers with when it cannot:
// "invalid args `{key}` for command `{command}`: {cause}".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/json/decode.hpp"
#include "platform/command_call.hpp"

namespace zarnu {


// "invalid args `{}` for command `{}`: {}".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause);
// "command {} missing required key {}".
std::string missing_key_text(std::string_view command, std::string_view key);
// "command {} expected a value for key {} but the IPC call used a bytes payload".
std::string bytes_payload_text(std::string_view command, std::string_view key);

// The application handle of the call; never fails.
AppHandle command_app_handle(const CommandCall& call);

namespace detail {
// The value under `key`, none when absent (arguments that are no object have
// no keys), or the full error text for a bytes body or a missing required key.
Result<const Json*> find_argument(const CommandCall& call, std::string_view key, bool required);
}  // namespace detail

// A required argument decoded by `decode` (one of base/json/decode.hpp's, or a
// record decoder); a value that does not fit fails with the decoder's text.
template <class T>
Result<T> command_argument(const CommandCall& call, std::string_view key, Result<T> (*decode)(const Json&)) {
  auto found = detail::find_argument(call, key, true);
  if (!found) return std::unexpected(std::move(found.error()));
  auto decoded = decode(**found);
  if (!decoded) return std::unexpected(invalid_args_text(key, call.name, decoded.error()));
  return std::move(*decoded);
}

Result<std::string> command_text_argument(const CommandCall& call, std::string_view key);
Result<std::uint32_t> command_u32_argument(const CommandCall& call, std::string_view key);
Result<bool> command_bool_argument(const CommandCall& call, std::string_view key);
// A deep copy of whatever value the key holds; null is a value.
Result<Json> command_json_argument(const CommandCall& call, std::string_view key);
// Absent and null both give none.
Result<std::optional<std::string>> command_optional_text_argument(const CommandCall& call, std::string_view key);

}  // namespace zarnu
