#pragma once
#include "base/result.hpp"
#include "platform/desktop_backend.hpp"

namespace zarnu {

using DesktopBackendFactory = Result<std::shared_ptr<DesktopBackend>> (*)(AssetSource assets);

// The process's spine: configures everything and runs the window event loop
// on the given backend. Never returns; the process ends from inside.
[[noreturn]] void run_with(int argc, char** argv, DesktopBackendFactory create_backend);

// Named here, in the entry's own translation unit, so that the backend the
// executable links is pulled in before the core that calls it.
[[noreturn]] inline void run(int argc, char** argv) { run_with(argc, argv, &create_desktop_backend); }

}  // namespace zarnu
