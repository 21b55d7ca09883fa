#pragma once
// One function per framework module that this platform serves; each answers
// the call's result or the error text the page sees.
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/json/json.hpp"
#include "platform/command_call.hpp"

namespace zarnu::framework_ops {


// `name` is the operation without its module prefix. Window and web-view
// operations act on the window the page names under "label", else on the
// calling window.
Result<Json> serve_window_operation(const CommandCall& call, std::string_view name);
Result<Json> serve_webview_operation(const CommandCall& call, std::string_view name);
Result<Json> serve_path_operation(const CommandCall& call, std::string_view name);

}  // namespace zarnu::framework_ops
