/*
 * Finds the named row by linear scan and runs its body, spawning task bodies onto the async run
 * time.
 */
#include "app/commands/dispatch_command.hpp"

#include "platform/tasks.hpp"

namespace zarnu {

bool dispatch_from(std::span<const CommandRow> table, CommandCall call) {
  for (const CommandRow& row : table) {
    if (row.name != call.name) continue;
    if (row.as_task) {
      // The call is moved into the task, which then owns the responder.
      spawn_async_task(row.as_task(std::move(call)));
    } else {
      row.on_main_thread(call);
    }
    return true;
  }
  return false;
}

bool dispatch_command(CommandCall call) { return dispatch_from(command_table(), std::move(call)); }

}  // namespace zarnu
