/*
 * Handles later launches of the program. start_single_instance claims the single-instance folder
 * for the app identifier. It gives back this process's listener, or nullptr once the arguments
 * went to a running instance. forward_second_starts posts each later start to the main thread,
 * where handle_second_instance runs the deep-link pass-through and then its own argument scan.
 */
#include "app/deeplink/second_start.hpp"

#include <algorithm>
#include <system_error>

#include "base/identity.hpp"
#include "app/deeplink/deep_link.hpp"
#include "app/deeplink/new_link.hpp"
#include "platform/focus_main.hpp"
#include "base/url/url.hpp"

namespace zarnu {

void handle_second_instance(const AppHandle& app, std::vector<std::string> args, std::string) {
  // The deep-link feature looks first, and only at a lone link.
  if (args.size() == 2) {
    if (auto url = url_parse(args[1])) {
      auto schemes = deep_link_schemes(*app);
      // Only schemes that the manifest lists are passed through. Other links skip this step.
      if (std::find(schemes.begin(), schemes.end(), url->scheme()) != schemes.end()) {
        raise_new_link(*app, {url->href()});
      }
    }
  }
  if (auto link = find_link_argument(args)) {
    handle_deep_link(app, *link);
  } else {
    focus_main_window(app);
  }
}

Result<std::unique_ptr<os::SingleInstance>> start_single_instance(
    const std::vector<std::string>& args) {
  auto fail = [](const std::string& error) {
    return std::unexpected("failed to setup plugin `single-instance`: " + error);
  };
  auto folder = os::single_instance_folder(kAppIdentifier);
  if (!folder) return fail(folder.error());
  std::error_code ignored;
  // If the working folder cannot be read, an empty path is sent instead of failing.
  os::SecondStart self{args, std::filesystem::current_path(ignored).native()};
  auto claimed = os::claim_single_instance(*folder, kAppIdentifier, self);
  if (!claimed) return fail(claimed.error());
  return std::move(*claimed);
}

void forward_second_starts(os::SingleInstance& instance, AppHandle app) {
  instance.on_second_start([app](os::SecondStart start) {
    // Moves the work onto the main thread, where handle_second_instance is documented to run. The
    // start is moved into the posted task.
    app->platform().post_to_main([app, start = std::move(start)]() mutable {
      handle_second_instance(app, std::move(start.args), std::move(start.cwd));
    });
  });
}

}  // namespace zarnu
