// The commands of the panel, one row each, in name order. A row reads its
// arguments through platform/commands/command_args.hpp, calls its feature's typed
// function and answers through platform/commands/command_reply.hpp.
#include "autostart/autostart_commands.hpp"
#include "callerid/call_delivery.hpp"
#include "callerid/caller_id_workers.hpp"
#include "callerid/serial_port_list.hpp"
#include "platform/commands/command_args.hpp"
#include "platform/commands/command_reply.hpp"
#include "app/commands/dispatch_command.hpp"
#include "display/display_window.hpp"
#include "display/monitor_list.hpp"
#include "platform/focus_main.hpp"
#include "identity/app_info.hpp"
#include "identity/user_agent.hpp"
#include "notify/badge.hpp"
#include "notify/chime.hpp"
#include "notify/notify.hpp"
#include "printing/print_raw.hpp"
#include "printing/printer_list.hpp"
#include "settings/settings_commands.hpp"
#include "updates/update_check.hpp"

namespace zarnu {

namespace {

// Each row sets one body: dispatch_from runs as_task when present and otherwise on_main_thread.
// These 17 names equal system_commands one for one. resolve_permissions keys system commands by
// that bare name, so a renamed row also needs its name changed in system_commands for an access
// entry to exist.
const CommandRow kCommands[] = {
    {.name = "app_info",
     .on_main_thread =
         [](CommandCall& call) {
           // app_info's JSON is sent as a success; this row has no error path.
           reply_to_command(call.responder, command_success(to_json(app_info(command_app_handle(call)))));
         }},
    {.name = "callerid_test",
     .on_main_thread =
         [](CommandCall& call) {
           auto number = command_text_argument(call, "number");
           // The reader's error text goes back unchanged, and callerid_test is not called.
           if (!number) return reply_to_command(call.responder, command_error_from_text(number.error()));
           reply_null_or_error(call.responder, callerid_test(command_app_handle(call), *number));
         }},
    {.name = "check_update",
     .as_task = [](CommandCall call) -> boost::asio::awaitable<void> {
       // as_task takes the call by value, so the responder stays alive across the suspension; the
       // awaitable is named before it is awaited, as in print_raw.
       auto check = updates::fetch_update_info(command_app_handle(call));
       const auto reply = co_await std::move(check);
       reply_result(call.responder, reply, [](const auto& found) { return updates::to_json(found); });
     }},
    {.name = "close_display",
     .on_main_thread =
         [](CommandCall& call) {
           // An empty Status is passed, so the answer does not depend on how closing went.
           display::close_display(command_app_handle(call));
           reply_null_or_error(call.responder, {});
         }},
    {.name = "get_autostart",
     .on_main_thread =
         [](CommandCall& call) {
           // get_autostart takes the app itself, hence the dereferenced handle; its bool is sent
           // as JSON.
           reply_result(call.responder, get_autostart(*command_app_handle(call)),
                        [](bool on) { return Json(on); });
         }},
    {.name = "get_settings",
     .on_main_thread =
         [](CommandCall& call) {
           // get_settings' value is sent as a success as it stands.
           reply_to_command(call.responder, command_success(get_settings(command_app_handle(call))));
         }},
    {.name = "install_update",
     .as_task = [](CommandCall call) -> boost::asio::awaitable<void> {
       // Only the background loop asks for a hidden restart.
       auto install = updates::download_and_restart(command_app_handle(call), false);
       // The bool result is mapped straight to JSON.
       const auto installed = co_await std::move(install);
       reply_result(call.responder, installed, [](bool done) { return Json(done); });
     }},
    {.name = "list_monitors",
     .on_main_thread =
         [](CommandCall& call) {
           // The monitor entries convert to Json directly, while printers and serial ports go
           // through their own to_json.
           reply_result(call.responder, display::list_monitors(command_app_handle(call)),
                        [](const auto& entries) { return Json(entries); });
         }},
    {.name = "list_printers",
     .on_main_thread =
         [](CommandCall& call) {
           reply_result(call.responder, printing::list_printers(),
                        [](const auto& entries) { return printing::to_json(entries); });
         }},
    {.name = "list_serial_ports",
     .on_main_thread =
         [](CommandCall& call) {
           reply_result(call.responder, list_serial_ports(),
                        [](const auto& entries) { return to_json(entries); });
         }},
    {.name = "notify",
     .on_main_thread =
         [](CommandCall& call) {
           // The "input" argument is decoded by decode_notify_input; start_chime is handed to
           // notify as a callable.
           auto input = command_argument<NotifyInput>(call, "input", decode_notify_input);
           if (!input) return reply_to_command(call.responder, command_error_from_text(input.error()));
           reply_null_or_error(call.responder, notify(command_app_handle(call), *input, start_chime));
         }},
    {.name = "open_display",
     .on_main_thread =
         [](CommandCall& call) {
           // A failed read of the optional monitor is answered before any window work starts.
           auto monitor = command_optional_text_argument(call, "monitor");
           if (!monitor) return reply_to_command(call.responder, command_error_from_text(monitor.error()));
           // The handle is fetched once and used both for the window and for its user agent.
           auto app = command_app_handle(call);
           reply_null_or_error(call.responder, display::open_display_window(app, user_agent(app), *monitor));
         }},
    {.name = "print_raw",
     .as_task = [](CommandCall call) -> boost::asio::awaitable<void> {
       // Arguments are read printer first, then base64, so a call that lacks both reports the
       // printer error.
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
    {.name = "set_autostart",
     .on_main_thread =
         [](CommandCall& call) {
           // A read failure stops before set_autostart, so the setting is untouched.
           auto enabled = command_bool_argument(call, "enabled");
           if (!enabled) return reply_to_command(call.responder, command_error_from_text(enabled.error()));
           reply_result(call.responder, set_autostart(*command_app_handle(call), *enabled),
                        [](bool on) { return Json(on); });
         }},
    {.name = "set_badge",
     .on_main_thread =
         [](CommandCall& call) {
           // count is read as an unsigned 32-bit value; set_badge reports nothing, so the reply is
           // always null.
           auto count = command_u32_argument(call, "count");
           if (!count) return reply_to_command(call.responder, command_error_from_text(count.error()));
           set_badge(command_app_handle(call), *count);
           reply_null_or_error(call.responder, {});
         }},
    {.name = "set_settings",
     .on_main_thread =
         [](CommandCall& call) {
           auto patch = command_json_argument(call, "patch");
           if (!patch) return reply_to_command(call.responder, command_error_from_text(patch.error()));
           // The callback passes each CallerIdSettings section it receives to start_caller_id with
           // the app handle it is given; when it runs is up to set_settings.
           auto changed = set_settings(command_app_handle(call), std::move(*patch),
                                       [](const AppHandle& app, CallerIdSettings section) {
                                         start_caller_id(app, section);
                                       });
           // The mapper passes the resulting Json through by reference instead of building a new
           // value.
           reply_result(call.responder, changed, [](const Json& value) -> const Json& { return value; });
         }},
    {.name = "show_main",
     .on_main_thread =
         [](CommandCall& call) {
           // show_main reports nothing, so the reply is always null.
           show_main(command_app_handle(call));
           reply_null_or_error(call.responder, {});
         }},
};

}  // namespace

// The span covers the static array, so it stays valid for the program's lifetime.
std::span<const CommandRow> command_table() { return kCommands; }

}  // namespace zarnu
