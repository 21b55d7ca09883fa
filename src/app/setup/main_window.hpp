#pragma once
#include <string>
#include <string_view>

#include "base/identity.hpp"
#include "platform/platform.hpp"
#include "platform/window_labels.hpp"

namespace zarnu {

inline constexpr std::string_view kMainWindowTitle = kProductTitle;

// "window.__ZARNU_TARGET__ = {};" with the panel address as a JSON string.
std::string page_global_script(std::string_view panel_url);

// The main window on the embedded start page, shown unless the start is hidden.
WindowParams main_window_params(std::string_view panel_url, std::string user_agent, bool hidden);

}  // namespace zarnu
