#pragma once
#include "base/result.hpp"
#include "platform/app.hpp"
#include "platform/platform.hpp"

namespace zarnu {

// The set-up hook: runs once on the main thread when the event loop is ready.
// An error stops start-up.
Status setup_app(const AppHandle& app);

}  // namespace zarnu
