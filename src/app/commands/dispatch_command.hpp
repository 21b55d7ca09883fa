#pragma once
#include <span>
#include <string_view>

#include "platform/command_call.hpp"
#include "platform/tasks.hpp"

namespace zarnu {

// One command the panel may call. Exactly one of the two bodies is set:
// `on_main_thread` runs inside dispatch_command and answers before it
// returns; `as_task` gets the whole call and runs on the async run time, where
// it reads its arguments and answers. A body reads its arguments in the
// command's order and answers the first failing reader's text unchanged.
struct CommandRow {
  std::string_view name;
  void (*on_main_thread)(CommandCall& call) = nullptr;
  boost::asio::awaitable<void> (*as_task)(CommandCall call) = nullptr;
};

// Every command the panel may call (app/commands/command_table.cpp).
std::span<const CommandRow> command_table();

// Looks the name up in `table`, exactly and case-sensitively, and runs the
// row's body. Returns false, without answering, when no row bears the name.
bool dispatch_from(std::span<const CommandRow> table, CommandCall call);

// The command handler that the page bridge calls on the main thread after the
// permission check.
bool dispatch_command(CommandCall call);

}  // namespace zarnu
