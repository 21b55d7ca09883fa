/*
 * Builds the web views' user agent from the package version and caches it in a function-local
 * static, so only the first call's app handle is ever read.
 */
#include "identity/user_agent.hpp"

#include <mutex>

#include "manifest/app_context.hpp"

namespace zarnu {

std::string user_agent_for(const SemanticVersion& version) {
  return std::string(kBrowserUserAgent) + " ZarnuDesktop/" + std::to_string(version.major) + "." +
         std::to_string(version.minor) + "." + std::to_string(version.patch) + " (windows)";
}

const std::string& user_agent(const AppHandle& app) {
  static std::once_flag once;
  static std::string text;
  std::call_once(once, [&] { text = user_agent_for(app->context().package.version); });
  return text;
}

}  // namespace zarnu
