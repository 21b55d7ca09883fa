#include "app/setup/start_hidden.hpp"

#include <algorithm>
#include <system_error>

namespace zarnu {

bool decide_hidden_start(const std::optional<std::filesystem::path>& marker, const std::vector<std::string>& args) {
  if (marker) {
    std::error_code error;
    bool existed = std::filesystem::exists(*marker, error);
    std::filesystem::remove(*marker, error);  // a marker that stays would hide the next start too; nothing to do
    if (existed) return true;
  }
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == kHiddenArgument; });
}

}  // namespace zarnu
