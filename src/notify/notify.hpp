#pragma once
#include <functional>

#include "base/result.hpp"
#include "notify/notify_input.hpp"
#include "platform/app.hpp"

namespace zarnu {

// The body of the command `notify`: hands title and body to the desktop's
// notification service; once it took them, remembers a non-empty URL for the
// click-through unless the main window is both focused and visible, and calls
// `start_chime` when the input asks for the chime and the `sound` setting is
// on. The service's refusal is the only error; nothing is stored or played then.
Status notify(const AppHandle& app, const NotifyInput& input, const std::function<void()>& start_chime);

}  // namespace zarnu
