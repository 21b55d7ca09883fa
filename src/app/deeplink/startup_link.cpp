/*
 * Hands the link the process was started with to the main window's page once that page is ready,
 * and renews the URL-scheme registration. start_deep_links subscribes handle_open_url_event,
 * registers the schemes and, for a link argument, starts a Worker whose owner lives in the app's
 * state. The worker runs deliver_startup_link, which locks its weak app pointer only for each
 * look, so it never keeps the app alive.
 */
#include "app/deeplink/startup_link.hpp"

#include <system_error>

#include "base/log.hpp"
#include "manifest/app_context.hpp"
#include "app/deeplink/deep_link.hpp"
#include "app/deeplink/new_link.hpp"
#include "os/url_scheme.hpp"
#include "platform/window_labels.hpp"

namespace zarnu {

namespace {

// Every scheme of the manifest, in order; the first failure ends the round.
void register_url_schemes(const App& app) {
  auto folders = os::url_scheme_folders();
  auto executable = os::current_executable();
  // If either the folder lookup or the executable lookup fails, no scheme is registered.
  if (!folders || !executable) return;
  for (const auto& scheme : deep_link_schemes(app)) {
    os::UrlSchemeHandler handler{scheme, app.context().config.identifier, *executable};
    if (!os::register_url_scheme(handler, *folders)) return;
  }
}

}  // namespace

void deliver_startup_link(const std::weak_ptr<App>& weak_app, const std::string& link, const std::stop_token& stop,
                          const StartupLinkTiming& timing) {
  const auto wait = [&](std::chrono::milliseconds duration) {
    // A false result means a stop was requested. Both the injected wait and the default wait end
    // the worker then.
    return timing.wait ? timing.wait(stop, duration) : wait_unless_stopped(stop, duration);
  };
  Instant started;
  if (auto app = weak_app.lock()) {
    // The start time is taken before the delay, so `limit` includes it. With the defaults, looks
    // happen at 4000, 4250, … up to 120000 ms, about 465 looks.
    started = app->monotonic_now();
  } else {
    return;
  }
  if (!wait(timing.delay)) return;
  // The event depends only on the link text, so it is computed once before polling.
  const std::string_view event = deep_link_event(link);
  for (;;) {
    {
      auto app = weak_app.lock();
      if (!app) return;
      // The check waits for a listener of the specific event, "caller-id" or "deep-link", that
      // this link will produce.
      if (app->platform().window_listens(kMainWindowLabel, event)) {
        handle_deep_link(app, link);
        return;
      }
      if (app->monotonic_now() - started >= timing.limit) {
        log_message(LogLevel::Warn, kLogLib,
                    "start-up link dropped: no page of the main window listened for " + std::string(event) +
                        " within " +
                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timing.limit).count()) +
                        " s");
        return;
      }
    }
    // The app handle's scope ends above, so the app is not held while waiting.
    if (!wait(timing.poll)) return;
  }
}

Status start_deep_links(const AppHandle& app, StartupLinkTiming timing) {
  listen_for_new_links(*app, [weak = std::weak_ptr<App>(app)](std::string_view payload) {
    if (auto app = weak.lock()) handle_open_url_event(app, payload);
  });
  register_url_schemes(*app);
  auto link = find_link_argument(app->args());
  if (!link) return {};
  try {
    auto owner = std::make_shared<StartupLinkWorker>();
    owner->worker = Worker([weak = std::weak_ptr<App>(app), link = std::move(*link),
                            timing = std::move(timing)](std::stop_token stop) {
      deliver_startup_link(weak, link, stop, timing);
    });
    // The state registry now owns the worker, which ties its lifetime to the app.
    app->state().manage(std::move(owner));
  } catch (const std::system_error&) {
    return std::unexpected(std::string("failed to spawn thread"));
  }
  return {};
}

}  // namespace zarnu
