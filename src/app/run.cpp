#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/bridge_wiring.hpp"
#include "app/deeplink/second_start.hpp"
#include "app/setup/setup_app.hpp"
#include "app/setup/start_hidden.hpp"
#include "autostart/launch_at_login.hpp"
#include "base/log.hpp"
#include "callerid/call_delivery.hpp"
#include "manifest/app_context.hpp"
#include "notify/pending_click.hpp"
#include "os/folders.hpp"
#include "os/stack_thread.hpp"
#include "platform/compressed_asset.hpp"
#include "platform/window_state/window_state.hpp"
#include "updates/updater_plugin.hpp"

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

// The process-wide logger's file, in the per-user log folder.
Status start_file_logging() {
  auto folder = app_log_folder();
  if (!folder) return std::unexpected(std::string("logger: no per-user log folder: neither XDG_STATE_HOME nor HOME is set"));
  return process_logger().open_file(*folder);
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

  // The platform features, in the order they are registered.
  // Logging: level Info, to zarnu.log in the per-user log folder and to standard output.
  if (auto logging = start_file_logging(); !logging) fatal(logging.error());
  // Deep links are listened to and registered by the set-up step; desktop
  // notifications are served by the backend; process control needs nothing.
  // Window-state persistence, for every window but the second display:
  auto data_folder = app_data_folder();
  platform.enable_window_state(data_folder ? std::optional(*data_folder / kWindowStateFileName) : std::nullopt);

  // The application context, built on a thread with an 8 MiB stack.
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
  if (context->default_window_icon) platform.set_default_window_icon(*context->default_window_icon);

  // The application handle that every feature receives.
  auto app = std::make_shared<App>(*backend, context, args);
  // Launch at login, which starts the app with "--hidden".
  register_launch_at_login(*app, launch_at_login_entries(context->config, {std::string(kHiddenArgument)}));
  // The updater, which takes its settings from the manifest at every check.
  updates::register_updater(*app, &os::build_updater);
  // The shared state records, both empty.
  register_pending_click(*app);
  register_last_call(*app);
  // Second starts and page calls reach the app from here on.
  forward_second_starts(**single_instance, app);
  wire_page_bridge(platform.page_bridge(), app);

  // The event loop, with the set-up step once it is ready; the process ends
  // with the code it was asked to exit with.
  int code = platform.run_event_loop([app] { return setup_app(app); },
                                     [](const std::string& error) { fatal("Failed to setup app: " + error); });
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace zarnu
