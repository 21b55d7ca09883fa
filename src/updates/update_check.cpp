/*
 * Turns the updater's answers into the replies of the update commands and the background loop.
 * Each call builds an updater through build_updater and asks check_for_update; the first failing
 * step's error text is passed on unchanged. install_update_now runs the check, the download, the
 * signature check and the installer in that order, then writes the marker and restarts. The
 * awaitable forms move the handle into a blocking job of the run time, so the network work never
 * runs on the awaiting task.
 */
#include "updates/update_check.hpp"

#include <utility>

#include "base/log.hpp"
#include "platform/tasks.hpp"
#include "updates/start_hidden_marker.hpp"
#include "updates/updater_plugin.hpp"

namespace zarnu::updates {

namespace {

// An absent text becomes JSON null rather than a missing key, so every reply carries all three
// keys.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json to_json(const UpdateCheckReply& reply) {
  Json json = Json::object();
  json["available"] = reply.available;
  json["version"] = optional_text(reply.version);
  json["notes"] = optional_text(reply.notes);
  return json;
}

Result<UpdateCheckReply> check_for_update_now(App& app) {
  auto updater = build_updater(app);
  if (!updater) return std::unexpected(std::move(updater.error()));
  auto release = (*updater)->check_for_update();
  if (!release) return std::unexpected(std::move(release.error()));
  // A check that succeeds with no release gives the default reply: available false, version and
  // notes null.
  if (!*release) return UpdateCheckReply{};
  return UpdateCheckReply{true, (*release)->version, (*release)->notes};
}

Result<bool> install_update_now(App& app, bool start_hidden) {
  auto updater = build_updater(app);
  if (!updater) return std::unexpected(std::move(updater.error()));
  auto release = (*updater)->check_for_update();
  if (!release) return std::unexpected(std::move(release.error()));
  // The check is repeated here rather than trusting an earlier reply, so a release withdrawn since
  // then yields false with nothing downloaded.
  if (!*release) return false;
  log_message(LogLevel::Info, kLogUpdates, "installing update " + (*release)->version);
  {
    // The package and its temporary folder go before the program restarts.
    auto package = (*updater)->download_update(**release);
    if (!package) return std::unexpected(std::move(package.error()));
    // The package is checked against the release's signature before the installer runs; a mismatch
    // stops with nothing installed.
    if (auto verified = (*updater)->verify_update_signature(*package, (*release)->signature); !verified)
      return std::unexpected(std::move(verified.error()));
    if (auto installed = (*updater)->run_installer(*package); !installed)
      return std::unexpected(std::move(installed.error()));
  }
  // Written only after the installer succeeded, so a failed install leaves no marker to hide the
  // next ordinary start.
  if (start_hidden) write_start_hidden_marker();
  if (auto restarted = (*updater)->restart_app(app.args()); !restarted)
    return std::unexpected(std::move(restarted.error()));
  return true;  // only an updater whose restart comes back gets here
}

boost::asio::awaitable<Result<UpdateCheckReply>> fetch_update_info(AppHandle app) {
  // The job owns the moved handle and dereferences it on the job's thread.
  auto job = [app = std::move(app)] { return check_for_update_now(*app); };
  Result<UpdateCheckReply> reply = co_await run_blocking_job(std::move(job));
  co_return reply;
}

boost::asio::awaitable<Result<bool>> download_and_restart(AppHandle app, bool start_hidden) {
  auto job = [app = std::move(app), start_hidden] { return install_update_now(*app, start_hidden); };
  Result<bool> installed = co_await run_blocking_job(std::move(job));
  co_return installed;
}

}  // namespace zarnu::updates
