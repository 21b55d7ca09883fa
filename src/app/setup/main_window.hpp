#pragma once
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/window_labels.hpp"

namespace zarnu {

// "زارنو کسب‌وکار": a zero-width non-joiner joins the two halves of the second word.
inline constexpr std::string_view kMainWindowTitle =
    "\xd8\xb2\xd8\xa7\xd8\xb1\xd9\x86\xd9\x88 \xda\xa9\xd8\xb3\xd8\xa8\xe2\x80\x8c\xd9\x88\xda\xa9\xd8\xa7\xd8\xb1";

// "window.__ZARNU_TARGET__ = {};" with the panel address as a JSON string.
std::string page_global_script(std::string_view panel_url);

// The main window on the embedded start page, shown unless the start is hidden.
WindowParams main_window_params(std::string_view panel_url, std::string user_agent, bool hidden);

}  // namespace zarnu
