#pragma once
// One function per framework module that this platform serves; each answers
// the call's result or the error text the page sees.
#include <expected>
#include <string>
#include <string_view>

#include "lib/json/json.hpp"
#include "platform/command_call.hpp"

namespace zarnu::framework_ops {

using Answer = std::expected<Json, std::string>;

// `name` is the operation without its module prefix. Window and web-view
// operations act on the window the page names under "label", else on the
// calling window.
Answer serve_window_operation(const CommandCall& call, std::string_view name);
Answer serve_webview_operation(const CommandCall& call, std::string_view name);
Answer serve_path_operation(const CommandCall& call, std::string_view name);

}  // namespace zarnu::framework_ops
