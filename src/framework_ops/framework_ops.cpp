/*
 * Routes framework operation calls from pages. `grantable` splits the name and accepts it only
 * when a core module of that name lists the operation among its defaults, excluding the event
 * module. `serve` then dispatches by module: window, web-view and path calls go to their own
 * functions, and app queries are answered from the configuration. `dispatch_framework_operation`
 * repeats the check and sends the result through the call's responder.
 */
#include "framework_ops/framework_ops.hpp"

#include <algorithm>

#include "acl/acl.hpp"
#include "acl/framework_modules.hpp"
#include "manifest/app_context.hpp"
#include "platform/commands/command_reply.hpp"
#include "framework_ops/module_operations.hpp"
#include "framework_ops/operation_args.hpp"

namespace zarnu::framework_ops {
namespace {

// Splits "<module>:<operation>"; nothing when `name` is no operation that a
// page can be granted besides the event operations.
struct OperationName {
  std::string_view module;
  std::string_view name;
};

std::optional<OperationName> grantable(std::string_view operation) {
  // The split is at the first colon, so "window:inner_size" gives module "window" and name
  // "inner_size"; text without a colon is rejected.
  auto colon = operation.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Both parts are views into `operation`, so they live only as long as the caller's string.
  OperationName parts{operation.substr(0, colon), operation.substr(colon + 1)};
  // Event operations are refused here even if a module lists them, because the page bridge serves
  // those itself.
  if (parts.module == acl::kEventModule) return std::nullopt;
  for (const acl::FrameworkModule& module : acl::core_modules()) {
    if (module.name == parts.module &&
        std::find(module.defaults.begin(), module.defaults.end(), parts.name) !=
            module.defaults.end()) {
      return parts;
    }
  }
  return std::nullopt;
}

Result<Json> serve_app_operation(App& app, std::string_view name) {
  const AppConfig& config = app.context().config;
  if (name == "version") return Json(config.version);
  if (name == "name") return Json(config.product_name);
  if (name == "identifier") return Json(config.identifier);
  // This platform always reports support for several windows.
  if (name == "supports_multiple_windows") return Json(true);
  return std::unexpected(unsupported("app:" + std::string(name)));
}

}  // namespace

Result<Json> serve(const CommandCall& call) {
  auto parts = grantable(call.name);
  // An ungrantable name and a call without an app both get the "not found" text.
  if (!parts || !call.app) return std::unexpected(not_found_text(call.name));
  if (parts->module == "window") return serve_window_operation(call, parts->name);
  if (parts->module == "webview") return serve_webview_operation(call, parts->name);
  if (parts->module == "app") return serve_app_operation(*call.app, parts->name);
  if (parts->module == "path") return serve_path_operation(call, parts->name);
  // Images, menus, the notification-area icon and page-held resources.
  return std::unexpected(unsupported(call.name));
}

bool dispatch_framework_operation(CommandCall call) {
  // Returning false sends no reply; once true is returned the responder is used, even when `serve`
  // yields an error.
  if (!grantable(call.name) || !call.app) return false;
  // The value mapper passes the JSON result through unchanged.
  reply_result(call.responder, serve(call), [](const Json& value) { return value; });
  return true;
}

}  // namespace zarnu::framework_ops
