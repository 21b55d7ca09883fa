#pragma once
#include <string>

#include "platform/platform.hpp"

namespace zarnu::display {

// "{name}@{x},{y}": the name as the window system gives it ("" without one)
// and the physical position. Nothing is escaped, so keys compare byte for byte.
std::string monitor_key(const Monitor& monitor);

}  // namespace zarnu::display
