#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/state_registry.hpp"

namespace zarnu {

struct AppContext;

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;
// Tests drive time through this instead of sleeping.
using ClockFn = std::function<Instant()>;

// The application handle: what every feature receives. Cheap to copy as an
// AppHandle; everything in it is shared for the life of the process.
class App {
 public:
  App(std::shared_ptr<Platform> platform, std::shared_ptr<const AppContext> context,
      std::vector<std::string> args, ClockFn clock = {});

  Platform& platform() const { return *platform_; }
  StateRegistry& state() { return state_; }
  const AppContext& context() const { return *context_; }
  const std::vector<std::string>& args() const { return args_; }
  Instant monotonic_now() const { return clock_ ? clock_() : MonotonicClock::now(); }

 private:
  std::shared_ptr<Platform> platform_;
  std::shared_ptr<const AppContext> context_;
  std::vector<std::string> args_;
  ClockFn clock_;
  StateRegistry state_;
};

using AppHandle = std::shared_ptr<App>;

}  // namespace zarnu
