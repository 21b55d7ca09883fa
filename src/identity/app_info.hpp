#pragma once
#include <cstdint>
#include <string>

#include "base/json/json.hpp"
#include "base/semantic_version.hpp"
#include "platform/app.hpp"

namespace zarnu {

// The reply of `app_info`. `os`, `os_version` and `arch` describe the platform
// the program was built for and runs on.
struct AppInfo {
  std::string version_name;
  std::uint64_t version_code = 0;
  std::string os;
  std::string os_version;
  std::string arch;
  std::string installation_id;
  std::string panel_url;
  bool debug = false;
};

Json to_json(const AppInfo& info);

// major * 10000 + minor * 100 + patch, wrapping at 64 bits; the parts are not
// range-checked, so 1.2.345 and 1.5.45 share a code.
std::uint64_t version_code(const SemanticVersion& version);

// The body of `app_info`: logs "panel asked app_info" and gathers the values.
// Never fails.
AppInfo app_info(const AppHandle& app);

}  // namespace zarnu
