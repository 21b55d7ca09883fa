// The commands of the panel, one row each, in name order. A row reads its
// arguments through platform/commands/command_args.hpp, calls its feature's typed
// function and answers through platform/commands/command_reply.hpp.
#include "callerid/call_delivery.hpp"
#include "callerid/caller_id_workers.hpp"
#include "platform/commands/command_args.hpp"
#include "platform/commands/command_reply.hpp"
#include "app/commands/dispatch_command.hpp"
#include "platform/focus_main.hpp"
#include "identity/app_info.hpp"
#include "printing/print_raw.hpp"
#include "printing/printer_list.hpp"
#include "settings/settings_commands.hpp"

namespace zarnu {

namespace {

const CommandRow kCommands[] = {
    {.name = "app_info",
     .on_main_thread =
         [](CommandCall& call) {
           reply_to_command(call.responder, command_success(to_json(app_info(command_app_handle(call)))));
         }},
    {.name = "callerid_test",
     .on_main_thread =
         [](CommandCall& call) {
           auto number = command_text_argument(call, "number");
           if (!number) return reply_to_command(call.responder, command_error_from_text(number.error()));
           reply_null_or_error(call.responder, callerid_test(command_app_handle(call), *number));
         }},
    {.name = "get_settings",
     .on_main_thread =
         [](CommandCall& call) {
           reply_to_command(call.responder, command_success(get_settings(command_app_handle(call))));
         }},
    {.name = "list_printers",
     .on_main_thread =
         [](CommandCall& call) {
           reply_result(call.responder, printing::list_printers(),
                        [](const auto& entries) { return printing::to_json(entries); });
         }},
    {.name = "print_raw",
     .as_task = [](CommandCall call) -> boost::asio::awaitable<void> {
       auto printer = command_text_argument(call, "printer");
       if (!printer) {
         reply_to_command(call.responder, command_error_from_text(printer.error()));
         co_return;
       }
       auto base64 = command_text_argument(call, "base64");
       if (!base64) {
         reply_to_command(call.responder, command_error_from_text(base64.error()));
         co_return;
       }
       // Named before it is awaited: g++ 12 mishandles temporaries inside co_await.
       auto job = printing::print_raw(std::move(*printer), std::move(*base64));
       const Status printed = co_await std::move(job);
       reply_null_or_error(call.responder, printed);
     }},
    {.name = "set_settings",
     .on_main_thread =
         [](CommandCall& call) {
           auto patch = command_json_argument(call, "patch");
           if (!patch) return reply_to_command(call.responder, command_error_from_text(patch.error()));
           auto changed = set_settings(command_app_handle(call), std::move(*patch),
                                       [](const AppHandle& app, CallerIdSettings section) {
                                         start_caller_id(app, section);
                                       });
           reply_result(call.responder, changed, [](const Json& value) -> const Json& { return value; });
         }},
    {.name = "show_main",
     .on_main_thread =
         [](CommandCall& call) {
           show_main(command_app_handle(call));
           reply_null_or_error(call.responder, {});
         }},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

}  // namespace zarnu
