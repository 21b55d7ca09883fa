#pragma once
// The answers a command gives: compact JSON for success, the error text as a
// JSON string for failure.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "base/json/json.hpp"
#include "platform/command_call.hpp"

namespace zarnu {


// A success value: `value` as compact JSON text. Invalid UTF-8 in a string is
// replaced rather than failing the answer.
CommandReply command_success(const Json& value);

// An error value: the text as a JSON string.
CommandReply command_error_from_text(std::string_view text);

// Hands the answer to the page; the responder is used up.
void reply_to_command(Responder& responder, CommandReply answer);

// JSON null on success, else the error text.
void reply_null_or_error(Responder& responder, const Status& result);

// The value written by `to_json` on success, else the error text.
template <class T, class ToJson>
void reply_result(Responder& responder, const Result<T>& result, ToJson&& to_json) {
  if (result) {
    reply_to_command(responder, command_success(std::forward<ToJson>(to_json)(*result)));
  } else {
    reply_to_command(responder, command_error_from_text(result.error()));
  }
}

}  // namespace zarnu
