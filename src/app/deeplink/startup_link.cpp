#include "app/deeplink/startup_link.hpp"

#include <system_error>
#include <thread>

#include "manifest/app_context.hpp"
#include "app/deeplink/deep_link.hpp"
#include "app/deeplink/new_link.hpp"
#include "os/url_scheme.hpp"

namespace zarnu {

namespace {

// Every scheme of the manifest, in order; the first failure ends the round.
void register_url_schemes(const App& app) {
  auto folders = os::url_scheme_folders();
  auto executable = os::current_executable();
  if (!folders || !executable) return;
  for (const auto& scheme : deep_link_schemes(app)) {
    os::UrlSchemeHandler handler{scheme, app.context().config.identifier, *executable};
    if (!os::register_url_scheme(handler, *folders)) return;
  }
}

}  // namespace

void deliver_startup_link(AppHandle app, std::string link, const SleepFn& sleep) {
  if (sleep) {
    sleep(kStartupLinkDelay);
  } else {
    std::this_thread::sleep_for(kStartupLinkDelay);
  }
  handle_deep_link(app, link);
}

Status start_deep_links(const AppHandle& app, SleepFn sleep) {
  listen_for_new_links(*app, [weak = std::weak_ptr<App>(app)](std::string_view payload) {
    if (auto app = weak.lock()) handle_open_url_event(app, payload);
  });
  register_url_schemes(*app);
  auto link = find_link_argument(app->args());
  if (!link) return {};
  try {
    std::thread(deliver_startup_link, app, std::move(*link), std::move(sleep)).detach();
  } catch (const std::system_error&) {
    return std::unexpected(std::string("failed to spawn thread"));
  }
  return {};
}

}  // namespace zarnu
