#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "base/result.hpp"
#include "platform/app.hpp"
#include "platform/platform.hpp"
#include "platform/workers.hpp"

namespace zarnu {

// When the link that started the app is handed on. The panel may be slow to
// load or offline at first; a link handed on before its page listens is lost.
struct StartupLinkTiming {
  std::chrono::milliseconds delay{4000};    // never earlier, counted from set-up
  std::chrono::milliseconds poll{250};      // between looks at the main window's page
  std::chrono::milliseconds limit{120000};  // dropped, with a warning, when no page listened by then
  // Waits, or less when a stop is requested: false then. Tests replace it
  // (and the app's clock) to run the timing without sleeping.
  std::function<bool(const std::stop_token&, std::chrono::milliseconds)> wait;
};

// Body of the start-up link's worker: waits `delay`, then until a page of
// the main window listens for the event the link gives (deep_link_event), and
// hands it to handle_deep_link; at `limit` it gives up and logs that. Holds
// the app only while it looks or acts, and ends early on a stop or when the
// app has gone.
void deliver_startup_link(const std::weak_ptr<App>& app, const std::string& link, const std::stop_token& stop,
                          const StartupLinkTiming& timing = {});

// The owner of the start-up link's worker, kept in the app's state registry,
// so the worker is stopped and joined when the app goes.
struct StartupLinkWorker {
  Worker worker;
};

// The set-up step's deep-link work: subscribes handle_open_url_event to the
// new-link notification, renews the URL-scheme registration (a failure is
// ignored), and hands the first link argument to a worker running
// deliver_startup_link. Fails only when that worker cannot be started.
Status start_deep_links(const AppHandle& app, StartupLinkTiming timing = {});

}  // namespace zarnu
