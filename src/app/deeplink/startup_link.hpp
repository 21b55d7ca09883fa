#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "platform/app.hpp"
#include "platform/platform.hpp"

namespace zarnu {

using SleepFn = std::function<void(std::chrono::milliseconds)>;

inline constexpr std::chrono::milliseconds kStartupLinkDelay{4000};

// Body of the start-up link's thread: waits 4 s, then handle_deep_link.
void deliver_startup_link(AppHandle app, std::string link, const SleepFn& sleep = {});

// The set-up step's deep-link work: subscribes handle_open_url_event to the
// new-link notification, renews the URL-scheme registration (a failure is
// ignored), and hands the first link argument to a thread running
// deliver_startup_link. Fails only when that thread cannot be started.
Status start_deep_links(const AppHandle& app, SleepFn sleep = {});

}  // namespace zarnu
