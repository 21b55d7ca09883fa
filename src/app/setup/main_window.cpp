/*
 * Builds the main window's parameters. The window opens on the embedded index.html, and the init
 * script gives its page the panel address as a global before its own scripts run.
 */
#include "app/setup/main_window.hpp"

#include "base/json/json.hpp"

namespace zarnu {

std::string page_global_script(std::string_view panel_url) {
  return "window.__ZARNU_TARGET__ = " +
         Json(std::string(panel_url)).dump(-1, ' ', false, Json::error_handler_t::replace) + ";";
}

WindowParams main_window_params(std::string_view panel_url, std::string user_agent, bool hidden) {
  WindowParams params;
  params.label = std::string(kMainWindowLabel);
  params.url = "index.html";
  params.title = std::string(kMainWindowTitle);
  params.user_agent = std::move(user_agent);
  params.init_script = page_global_script(panel_url);
  params.inner_size = PhysicalSize{1280, 820};
  params.min_inner_size = PhysicalSize{960, 620};
  params.visible = !hidden;
  params.centered = true;
  return params;
}

}  // namespace zarnu
