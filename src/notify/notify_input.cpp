#include "notify/notify_input.hpp"

#include <array>

#include "base/json/decode.hpp"

namespace zarnu {

namespace {

// The array form needs a place for `url` (null will do); `chime` may be left out.
const std::array<RecordField<NotifyInput>, 4> kNotifyInputFields = {
    plain_field("title", &NotifyInput::title, decode_string, WhenAbsent::MissingField),
    plain_field("body", &NotifyInput::body, decode_string, WhenAbsent::MissingField),
    plain_field("url", &NotifyInput::url, decode_optional_string, WhenAbsent::KeepStartInObjectOnly),
    plain_field("chime", &NotifyInput::chime, decode_bool),
};

}  // namespace

Result<NotifyInput> decode_notify_input(const Json& value) {
  return decode_record<NotifyInput>(value, kNotifyInputShapeName, kNotifyInputFields);
}

}  // namespace zarnu
