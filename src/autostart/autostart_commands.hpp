#pragma once
#include <expected>
#include <string>

#include "base/result.hpp"
#include "platform/app.hpp"

namespace zarnu {

// Command get_autostart: whether launch at login is on.
Result<bool> get_autostart(App& app);

// Command set_autostart: turns launch at login on or off and answers the state
// read back afterwards, which can differ from the one asked for. When the
// change fails, its error is the answer and nothing is read back.
Result<bool> set_autostart(App& app, bool enabled);

}  // namespace zarnu
