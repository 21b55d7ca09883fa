#pragma once
#include <string>
#include <string_view>

#include "base/semantic_version.hpp"
#include "platform/app.hpp"

namespace zarnu {

// The desktop browser whose user agent every web view starts from.
inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/140.0.0.0 Safari/537.36 Edg/140.0.0.0";

// "{browser} ZarnuDesktop/{major.minor.patch} (windows)".
std::string user_agent_for(const SemanticVersion& version);

// The user agent of every web view; worked out on the first call (which reads
// the version through `app`) and the same text for the rest of the process.
const std::string& user_agent(const AppHandle& app);

}  // namespace zarnu
