#pragma once
// The permission check that the page bridge runs before every call, and the
// names of the framework operations that pages may reach.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "acl/permission_table.hpp"
#include "platform/page_errors.hpp"

namespace zarnu::acl {

// Where the calling page came from. `local` means the page was served by the
// shell from the embedded assets; `url` is the page's full current URL.
struct CallingPage {
  bool local = false;
  std::string url;
};

// Classifies a page by its current URL. `local_origin` is the origin on which
// the shell serves the embedded assets (scheme and host, optionally a port,
// e.g. "zarnu-app://localhost"); a page whose scheme, host and port equal it is
// local, any other page is remote. Pass the URL of the frame that called,
// never the URL of a parent frame.
CallingPage classify_page(std::string_view page_url, std::string_view local_origin);

// Admits the call, or answers the refusal text "Command {} not allowed by ACL".
// Covers the system's commands and the framework operations alike; names that
// nothing grants, misspelt ones included, are refused.
Status check_command(const PermissionTable& table, std::string_view window_label,
                     const CallingPage& page, std::string_view command);

// True for a name in the framework's key form ("<module>:<operation>").
bool is_framework_operation(std::string_view name);

}  // namespace zarnu::acl
