#pragma once
// Checking for an update and installing it, for the panel's `check_update`
// and `install_update` and for the background loop. Every call builds its
// own updater and asks the service afresh; nothing is shared between calls.
#include <optional>
#include <string>

#include "platform/tasks.hpp"

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "platform/app.hpp"

namespace zarnu::updates {

// The reply of `check_update`.
struct UpdateCheckReply {
  bool available = false;
  std::optional<std::string> version;  // null when nothing is available
  std::optional<std::string> notes;    // null when nothing is available or the release has none
};

// {"available":…,"version":…,"notes":…}, in this order.
Json to_json(const UpdateCheckReply& reply);

// Blocking: asks the service whether a newer version is out.
Result<UpdateCheckReply> check_for_update_now(App& app);

// Blocking: checks again, then downloads, verifies and installs the update;
// writes the start-hidden marker when `start_hidden` asks for it and restarts
// the program with its own arguments, which does not return. False when
// there is no update; the error text of the first step that failed.
Result<bool> install_update_now(App& app, bool start_hidden);

// The same as tasks: the work runs as a blocking job of the run time.
boost::asio::awaitable<Result<UpdateCheckReply>> fetch_update_info(AppHandle app);
boost::asio::awaitable<Result<bool>> download_and_restart(AppHandle app, bool start_hidden);

}  // namespace zarnu::updates
