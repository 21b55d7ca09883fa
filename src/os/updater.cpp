/*
 * Implements Updater on top of the network and file helpers. check_for_update asks the endpoints
 * through query_release, and download_update writes the package into a fresh private temporary
 * folder. verify_update_signature checks that file with the configured minisign key, run_installer
 * puts it in place of the running executable, and restart_app starts that same path. build_updater
 * checks the endpoints and finds the executable before any of these run.
 */
#include "os/updater.hpp"

#include <utility>

#include "base/log.hpp"
#include "base/url/url.hpp"
#include "os/http_client.hpp"
#include "os/minisign.hpp"
#include "os/private_folder.hpp"
#include "os/self_replace.hpp"
#include "os/update_release.hpp"
#include "os/url_scheme.hpp"

namespace zarnu::os {

namespace {

// A release description is a few hundred bytes; anything near this is no description.
constexpr std::size_t kMaxDescriptionBytes = 1024 * 1024;
constexpr std::string_view kPackageFolderPrefix = "zarnu-tiv-update";
constexpr std::string_view kPackageFileName = "package";

class StandardUpdater final : public Updater {
 public:
  StandardUpdater(UpdaterSettings settings, std::filesystem::path executable)
      : settings_(std::move(settings)), executable_(std::move(executable)) {}

  Result<std::optional<UpdateRelease>> check_for_update() override {
    // Each endpoint is fetched as text, restricted to https and capped at kMaxDescriptionBytes.
    return query_release(settings_, [this](const std::string& url) {
      return http_get_text({.url = url, .accept = "application/json", .user_agent = settings_.user_agent,
                            .https_only = true},
                           kMaxDescriptionBytes);
    });
  }

  Result<DownloadedPackage> download_update(const UpdateRelease& release) override {
    // Only a URL that parses is checked here; a package over plain http is still fetched, with a
    // warning.
    if (auto url = url_parse(release.url); url && url->scheme() != "https") {
      log_message(LogLevel::Warn, kLogUpdates,
                  "the update package is fetched without https, only its signature guards it: " + release.url);
    }
    auto folder = new_private_temp_folder(kPackageFolderPrefix);
    if (!folder) return std::unexpected(std::move(folder.error()));
    // The package owns the folder, so each early return below removes the folder and anything
    // already downloaded into it.
    DownloadedPackage package(*folder / kPackageFileName, *folder);
    auto status = http_get_to_file({.url = release.url, .accept = "application/octet-stream",
                                    .user_agent = settings_.user_agent},
                                   package.file(), settings_.max_package_bytes);
    if (!status) return std::unexpected(std::move(status.error()));
    if (*status < 200 || *status > 299)
      return std::unexpected("Download request failed with status: " + std::to_string(*status));
    return package;
  }

  Status verify_update_signature(const DownloadedPackage& package, std::string_view signature) override {
    return verify_minisign_file(settings_.pubkey, signature, package.file());
  }

  Status run_installer(const DownloadedPackage& package) override {
    // restart_app later starts this same executable path, so the restart runs the replaced
    // program.
    return replace_executable(executable_, package.file());
  }

  Status restart_app(const std::vector<std::string>& args) override { return restart_process(executable_, args); }

 private:
  UpdaterSettings settings_;
  // Found when the updater is built, while the running program still has its name.
  std::filesystem::path executable_;
};

}  // namespace

Result<std::unique_ptr<Updater>> build_updater(UpdaterSettings settings) {
  if (settings.endpoints.empty()) return std::unexpected(std::string("no update endpoint is configured"));
  for (const auto& endpoint : settings.endpoints) {
    // Each endpoint is checked after its placeholders are filled in, which is the text
    // check_for_update will request, and it must be https; one bad endpoint fails the whole build.
    auto url = url_parse(fill_endpoint(endpoint, settings));
    if (!url) return std::unexpected("the update endpoint " + endpoint + " is not a URL: " + url.error());
    if (url->scheme() != "https") return std::unexpected("the update endpoint " + endpoint + " is not an https URL");
  }
  auto executable = current_executable();
  if (!executable) return std::unexpected(std::move(executable.error()));
  return std::make_unique<StandardUpdater>(std::move(settings), std::move(*executable));
}

}  // namespace zarnu::os
