/*
 * Builds command answers as compact JSON and hands them to the responder, which takes one answer
 * per call.
 */
#include "platform/commands/command_reply.hpp"

namespace zarnu {

namespace {
// An indent of -1 gives a single line with no added whitespace, and invalid UTF-8 is replaced
// instead of throwing.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

CommandReply command_success(const Json& value) { return CommandReply{true, compact(value)}; }

CommandReply command_error_from_text(std::string_view text) { return CommandReply{false, compact(Json(text))}; }

void reply_to_command(Responder& responder, CommandReply answer) { responder.reply(std::move(answer)); }

void reply_null_or_error(Responder& responder, const Status& result) {
  reply_to_command(responder, result ? command_success(nullptr) : command_error_from_text(result.error()));
}

}  // namespace zarnu
