/*
 * Stores the shared platform, context, arguments and optional test clock; the state registry is
 * default-constructed.
 */
#include "platform/app.hpp"

namespace zarnu {

App::App(std::shared_ptr<Platform> platform, std::shared_ptr<const AppContext> context,
         std::vector<std::string> args, ClockFn clock)
    : platform_(std::move(platform)),
      context_(std::move(context)),
      args_(std::move(args)),
      clock_(std::move(clock)) {}

}  // namespace zarnu
