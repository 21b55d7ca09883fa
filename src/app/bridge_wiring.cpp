/*
 * Connects the page bridge to the app: calls go either to framework operations or to the panel's
 * command table, and the access check reads the context's permission table.
 */
#include "app/bridge_wiring.hpp"

#include "acl/acl.hpp"
#include "app/commands/dispatch_command.hpp"
#include "framework_ops/framework_ops.hpp"
#include "manifest/app_context.hpp"
#include "platform/desktop_backend.hpp"

namespace zarnu {

namespace {

bool handle_command(CommandCall call) {
  // Framework operations are tried first; any other name goes to the panel table, whose false
  // return means no row bears it.
  if (acl::is_framework_operation(call.name)) return framework_ops::dispatch_framework_operation(std::move(call));
  return dispatch_command(std::move(call));
}

}  // namespace

void wire_page_bridge(bridge::PageBridge& bridge, const AppHandle& app) {
  bridge.set_app(app);
  bridge.set_command_handler(&handle_command);
  // The weak pointer keeps the check from extending the app's life; once the app is gone every
  // command is refused with the not-allowed text.
  bridge.set_access_check([weak = std::weak_ptr<App>(app)](std::string_view label, std::string_view url,
                                                           std::string_view command) -> Status {
    auto app = weak.lock();
    if (!app) return std::unexpected(not_allowed_text(command));
    return acl::check_command(app->context().permissions, label, acl::classify_page(url, kLocalOrigin), command);
  });
}

}  // namespace zarnu
