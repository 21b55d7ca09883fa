#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/command_call.hpp"
#include "platform/page_bridge/page_bridge.hpp"
#include "platform/platform.hpp"

namespace zarnu {

// Answers an embedded asset by its path ("/index.html"), as served.
using AssetSource = std::function<std::optional<std::string>(std::string_view path)>;

// The origin on which the embedded assets are served to the web views.
inline constexpr std::string_view kLocalOrigin = "zarnu-app://localhost";

// The desktop toolkit behind the platform, as `run` drives it: wiring before
// the loop, then the loop itself.
class DesktopBackend : public Platform {
 public:
  // The bridge of every web view; `run` gives it the app, the command
  // handler and the permission check.
  virtual bridge::PageBridge& page_bridge() = 0;
  // Keeps size, position and maximised state of the windows in `file`.
  virtual void enable_window_state(std::optional<std::filesystem::path> file) = 0;
  // The icon of every window created without one of its own.
  virtual void set_default_window_icon(const RgbaImage& icon) = 0;
  // Runs `setup` once the loop is ready, then the loop until exit is asked
  // for; the window states are written after the loop. Returns the exit code.
  virtual int run_event_loop(std::function<Status()> setup,
                             std::function<void(const std::string&)> on_setup_error) = 0;
};

// Defined by the backend the executable links (src/platform/linux/ here).
Result<std::shared_ptr<DesktopBackend>> create_desktop_backend(AssetSource assets);

}  // namespace zarnu
