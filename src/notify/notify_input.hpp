#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/result.hpp"

namespace zarnu {

inline constexpr std::string_view kNotifyInputShapeName = "struct NotifyInput";

// The argument `input` of the command `notify`.
struct NotifyInput {
  std::string title;
  std::string body;
  std::optional<std::string> url;  // null and absent both give none
  bool chime = false;
};

// From a JSON object (other keys ignored) or an array of three or four values
// in field order; fails with the decoder's message.
Result<NotifyInput> decode_notify_input(const Json& value);

}  // namespace zarnu
