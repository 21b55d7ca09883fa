#pragma once
// The framework operations that pages may reach besides the four event
// operations (which the page bridge serves itself): window, web-view and
// monitor queries, the maximise toggle, the application's name, version and
// identifier, and path computations. Only the start page in "main" is granted
// them; the permission check has run before anything here.
#include <expected>
#include <string>

#include "base/result.hpp"
#include "base/json/json.hpp"
#include "platform/command_call.hpp"

namespace zarnu::framework_ops {

// The operation's JSON result, or the error text the page sees. An operation
// that this platform cannot serve answers "{operation} is not supported on
// this platform"; a name that is no such operation "Command {} not found".
Result<Json> serve(const CommandCall& call);

// Answers `call` through its responder and returns true when its name is one
// of the framework operations above; returns false for any other name, which
// the bridge then answers "Command {} not found".
bool dispatch_framework_operation(CommandCall call);

}  // namespace zarnu::framework_ops
