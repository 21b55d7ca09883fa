#pragma once
// The updater: asks the update service whether a newer version is out, fetches
// its package, checks the package's signature and installs it. Its calls block
// (network and disk); callers run them as blocking jobs.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/semantic_version.hpp"

namespace zarnu::os {

// What an updater is built from: the manifest's update settings and what this
// build is.
struct UpdaterSettings {
  // Asked in order; each may hold {{current_version}}, {{target}}, {{arch}}
  // and {{bundle_type}}, written plain or percent-encoded.
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public key file; empty: nothing verifies
  SemanticVersion current_version;
  std::string target;       // the operating system: "linux"
  std::string arch;         // "x86_64"
  std::string bundle_type;  // the kind of package this build installs
  std::uint64_t max_package_bytes = 0;
  std::string user_agent;  // the updater's own, not the web views'
};

// A release that the service offers and that is newer than the running version.
struct UpdateRelease {
  std::string version;  // as the service wrote it
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // of the package
  std::string signature;  // base64 of a minisign signature file
};

// A downloaded package: a file in a private folder of its own, which goes
// with it.
class DownloadedPackage {
 public:
  // `owned_folder`, when given, holds `file` and is removed with everything in it.
  explicit DownloadedPackage(std::filesystem::path file, std::optional<std::filesystem::path> owned_folder = {});
  DownloadedPackage(DownloadedPackage&& other) noexcept;
  DownloadedPackage& operator=(DownloadedPackage&& other) noexcept;
  DownloadedPackage(const DownloadedPackage&) = delete;
  DownloadedPackage& operator=(const DownloadedPackage&) = delete;
  ~DownloadedPackage();

  const std::filesystem::path& file() const { return file_; }

 private:
  void remove_folder();
  std::filesystem::path file_;
  std::optional<std::filesystem::path> folder_;
};

class Updater {
 public:
  virtual ~Updater() = default;

  // Asks the endpoints in order until one describes a release; nothing when
  // the service has no update (204, or a version that is not newer).
  virtual Result<std::optional<UpdateRelease>> check_for_update() = 0;
  // Fetches the release's package into a private temporary folder.
  virtual Result<DownloadedPackage> download_update(const UpdateRelease& release) = 0;
  // Checks the package against `signature` and the built-in public key.
  virtual Status verify_update_signature(const DownloadedPackage& package, std::string_view signature) = 0;
  // Installs a verified package. Here the package is the new program, which
  // takes the running one's place; the call returns, and the old program
  // keeps running until it restarts.
  virtual Status run_installer(const DownloadedPackage& package) = 0;
  // Starts the program anew, with `args`, in place of this process; returns
  // only when that failed.
  virtual Status restart_app(const std::vector<std::string>& args) = 0;
};

// The updater of this platform. Fails when the settings cannot work: no
// endpoint, or one that is not an https URL.
Result<std::unique_ptr<Updater>> build_updater(UpdaterSettings settings);

}  // namespace zarnu::os
