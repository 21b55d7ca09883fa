#pragma once
// The updater as a registered plug-in: `run` registers how updaters are built
// (the platform's own), and every check and install builds a fresh one from
// the manifest's update settings through it. Tests register their own.
#include <functional>
#include <memory>

#include "base/result.hpp"
#include "os/updater.hpp"
#include "platform/app.hpp"

namespace zarnu::updates {

using UpdaterFactory = std::function<Result<std::unique_ptr<os::Updater>>(os::UpdaterSettings)>;

struct UpdaterPlugin {
  UpdaterFactory build;
};

void register_updater(App& app, UpdaterFactory build);

// The manifest's update settings (endpoints, public key) with what this build
// is: the running version, the operating system, the architecture, the
// package kind, the download limit and the updater's user agent.
Result<os::UpdaterSettings> updater_settings(const App& app);

// A new updater from the manifest; fails when none is registered or the
// settings cannot work.
Result<std::unique_ptr<os::Updater>> build_updater(App& app);

}  // namespace zarnu::updates
