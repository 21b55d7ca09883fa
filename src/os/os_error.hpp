#pragma once
#include <string>

namespace zarnu::os {

// The text of a failed system call as the panel sees it: the system's message
// followed by " (os error N)".
std::string os_error_text(int error_code);

}  // namespace zarnu::os
