/*
 * Builds the text key that names a monitor by its optional name and physical position.
 */
#include "display/monitor_key.hpp"

#include <string>

namespace zarnu::display {

std::string monitor_key(const Monitor& monitor) {
  return monitor.name.value_or(std::string()) + "@" + std::to_string(monitor.position.x) + "," +
         std::to_string(monitor.position.y);
}

}  // namespace zarnu::display
