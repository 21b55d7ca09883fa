#pragma once
#include "platform/app.hpp"
#include "platform/page_bridge/page_bridge.hpp"

namespace zarnu {

// Gives the page bridge what it serves pages with: the app, the permission
// check over the context's table (the embedded start page counts as local),
// and the command handler (framework operations and the panel's commands).
void wire_page_bridge(bridge::PageBridge& bridge, const AppHandle& app);

}  // namespace zarnu
