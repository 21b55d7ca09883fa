#pragma once
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/updater.hpp"
#include "support/command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "updates/start_hidden_marker.hpp"
#include "updates/updater_plugin.hpp"

namespace zarnu::testing {

// What the updaters of one test answer and what was asked of them. Every
// updater the registered factory builds shares it, as every check builds its own.
struct UpdaterScript {
  std::mutex mutex;
  // The answers of the next checks; with none left, no update.
  std::deque<Result<std::optional<os::UpdateRelease>>> checks;
  std::optional<std::string> build_error, download_error, verify_error, install_error;
  std::vector<std::string> calls;
  // Whether the start-hidden marker existed when each restart came.
  std::vector<bool> marker_at_restart;
  std::vector<std::string> restart_args;

  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> taken_calls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
  void offer(std::string version, std::optional<std::string> notes = "what is new") {
    std::lock_guard lock(mutex);
    checks.push_back(std::optional<os::UpdateRelease>(
        os::UpdateRelease{std::move(version), std::move(notes), std::nullopt, "https://u.example/p", "sig"}));
  }
};

class FakeUpdater final : public os::Updater {
 public:
  explicit FakeUpdater(std::shared_ptr<UpdaterScript> script) : script_(std::move(script)) {}

  Result<std::optional<os::UpdateRelease>> check_for_update() override {
    std::lock_guard lock(script_->mutex);
    script_->calls.push_back("check");
    if (script_->checks.empty()) return std::nullopt;
    auto next = std::move(script_->checks.front());
    script_->checks.pop_front();
    return next;
  }
  Result<os::DownloadedPackage> download_update(const os::UpdateRelease& release) override {
    script_->record("download " + release.version);
    if (script_->download_error) return std::unexpected(*script_->download_error);
    return os::DownloadedPackage("package");
  }
  Status verify_update_signature(const os::DownloadedPackage&, std::string_view signature) override {
    script_->record("verify " + std::string(signature));
    if (script_->verify_error) return std::unexpected(*script_->verify_error);
    return {};
  }
  Status run_installer(const os::DownloadedPackage&) override {
    script_->record("install");
    if (script_->install_error) return std::unexpected(*script_->install_error);
    return {};
  }
  // Comes back, which no real restart does.
  Status restart_app(const std::vector<std::string>& args) override {
    auto marker = updates::start_hidden_marker_path();
    std::lock_guard lock(script_->mutex);
    script_->calls.push_back("restart");
    script_->marker_at_restart.push_back(marker && std::filesystem::exists(*marker));
    script_->restart_args = args;
    return {};
  }

 private:
  std::shared_ptr<UpdaterScript> script_;
};

// An application over the in-memory platform with the fake updater
// registered and a per-user data folder of its own (XDG_DATA_HOME), where
// the start-hidden marker goes.
struct UpdatesFixture : CommandFixture {
  TempFolder home;
  std::shared_ptr<UpdaterScript> script = std::make_shared<UpdaterScript>();
  std::optional<std::string> old_data_home;

  UpdatesFixture() {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_home = old;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    app = std::make_shared<App>(platform, std::make_shared<const AppContext>(build_app_context({})),
                                std::vector<std::string>{"/opt/zarnu/zarnu-tiv", "zarnu-tiv://x"});
    updates::register_updater(*app, [script = script](os::UpdaterSettings) -> Result<std::unique_ptr<os::Updater>> {
      script->record("build");
      if (script->build_error) return std::unexpected(*script->build_error);
      return std::make_unique<FakeUpdater>(script);
    });
  }
  ~UpdatesFixture() {
    if (old_data_home)
      ::setenv("XDG_DATA_HOME", old_data_home->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }

  std::filesystem::path marker() const { return *updates::start_hidden_marker_path(); }

  // Opens the main window in the given state.
  void main_window(bool visible, bool focused) {
    std::lock_guard lock(platform->mutex);
    auto& window = platform->windows["main"];
    window.params.label = "main";
    window.visible = visible;
    window.focused = focused;
  }
};

}  // namespace zarnu::testing
