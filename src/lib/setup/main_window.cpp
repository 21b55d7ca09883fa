/*
 * Describes the main window: a centred 1280 x 820 view of index.html whose start-up script sets
 * the panel URL as a page global.
 */
#include "lib/setup/main_window.hpp"

#include "lib/json/json.hpp"

namespace zarnu {

std::string page_global_script(std::string_view panel_url) {
  // Json dump writes the URL as a quoted, escaped string literal, and replace swaps invalid UTF-8
  // for a replacement character instead of throwing.
  return "window.__ZARNU_TARGET__ = " +
         Json(std::string(panel_url)).dump(-1, ' ', false, Json::error_handler_t::replace) + ";";
}

WindowSpec main_window_spec(std::string_view panel_url, std::string user_agent, bool hidden) {
  WindowSpec spec;
  spec.label = std::string(kMainWindowLabel);
  spec.url = "index.html";
  spec.title = std::string(kMainWindowTitle);
  spec.user_agent = std::move(user_agent);
  spec.init_script = page_global_script(panel_url);
  spec.inner_size = PhysicalSize{1280, 820};
  spec.min_inner_size = PhysicalSize{960, 620};
  spec.visible = !hidden;
  spec.centered = true;
  return spec;
}

}  // namespace zarnu
