#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "lib/acl/acl.hpp"
#include "lib/app_context.hpp"
#include "lib/deeplink/second_start.hpp"
#include "lib/dispatch/dispatch_command.hpp"
#include "lib/framework_ops/framework_ops.hpp"
#include "lib/log.hpp"
#include "lib/setup/setup_app.hpp"
#include "lib/window_state/window_state.hpp"
#include "callerid/call_delivery.hpp"
#include "notify/pending_click.hpp"
#include "os/folders.hpp"
#include "os/stack_thread.hpp"
#include "platform/compressed_asset.hpp"

extern const unsigned char zarnu_start_page_br[];
extern const std::size_t zarnu_start_page_br_size;

namespace zarnu {

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  log_message(LogLevel::Error, kLogLib, message);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stdout);
  std::exit(101);
}

// The start page is the one file served on the application's own origin.
AssetMap embedded_assets() {
  AssetMap assets;
  assets.emplace("/index.html",
                 std::vector<std::uint8_t>(zarnu_start_page_br, zarnu_start_page_br + zarnu_start_page_br_size));
  return assets;
}

// Serves the context's assets decompressed. The context is built after the
// backend, so the backend asks through this slot.
AssetSource serve_assets(std::shared_ptr<std::shared_ptr<const AppContext>> slot) {
  return [slot](std::string_view path) -> std::optional<std::string> {
    if (!*slot) return std::nullopt;
    const auto& assets = (*slot)->assets;
    auto it = assets.find(path);
    if (it == assets.end()) return std::nullopt;
    auto content = decompress_brotli(it->second);
    if (!content) {
      log_message(LogLevel::Error, kLogLib, std::string(path) + ": " + content.error());
      return std::nullopt;
    }
    return std::move(*content);
  };
}

bool handle_command(CommandCall call) {
  if (acl::is_framework_operation(call.name)) return framework_ops::dispatch_framework_operation(std::move(call));
  return dispatch_command(std::move(call));
}

}  // namespace

void run_with(int argc, char** argv, DesktopBackendFactory create_backend) {
  std::vector<std::string> args(argv, argv + argc);

  // A second start hands its arguments over and ends before anything else of
  // it is set up, the toolkit and the log file included.
  auto single_instance = start_single_instance(args);
  if (!single_instance) fatal(single_instance.error());
  if (!*single_instance) std::exit(0);

  // The builder with its page bridge and fresh bridge key.
  auto context_slot = std::make_shared<std::shared_ptr<const AppContext>>();
  auto backend = create_backend(serve_assets(context_slot));
  if (!backend) fatal("error while building the Zarnu desktop app: " + backend.error());
  auto& platform = **backend;

  // The plug-ins, in this order.
  // 2.2 Logging.
  if (auto logging = start_file_logging(); !logging) fatal(logging.error());
  // 2.3 Deep links: listened to and registered by the set-up step.
  // 2.4 Desktop notifications: served by the backend.
  // 2.7 Process control: nothing to configure.
  // 2.8 Window-state persistence.
  auto data_folder = app_data_folder();
  platform.enable_window_state(data_folder ? std::optional(*data_folder / kWindowStateFileName) : std::nullopt);

  // 5. The application context, on a thread of its own.
  std::shared_ptr<const AppContext> context;
  auto built = os::run_on_thread_with_stack(kContextStackSize, [&context] {
    try {
      context = std::make_shared<const AppContext>(build_app_context(embedded_assets()));
    } catch (...) {
      std::fputs("failed to build the application context\n", stderr);
      std::exit(101);
    }
  });
  if (!built) fatal("unable to create thread with 8MiB stack");
  *context_slot = context;

  // 6. The application.
  auto app = std::make_shared<App>(*backend, context, args);
  // 3. The shared state records, both empty.
  register_pending_click(*app);
  register_last_call(*app);
  // 4. The command handler and the set-up hook.
  platform.set_app(app);
  forward_second_starts(**single_instance, app);
  platform.set_command_handler(&handle_command);
  platform.set_access_check([context](std::string_view label, std::string_view url, std::string_view command) {
    return acl::check_command(context->permissions, label, acl::classify_page(url, kLocalOrigin), command);
  });

  // 7. The loop; the process ends with the code it was asked to exit with.
  int code = platform.run_event_loop([app] { return setup_app(app); },
                                     [](const std::string& error) { fatal("Failed to setup app: " + error); });
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace zarnu
