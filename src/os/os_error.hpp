#pragma once
#include <string>

namespace zarnu::os {

// The text of a failed system call as the panel sees it: the system's message
// followed by " (os error N)".
std::string os_error_text(int error_code);

// A failed system call, for callers that take another way on some codes.
struct OsError {
  int code = 0;
  std::string text;  // os_error_text's
};

// The system's refusal of access, as os_error_text gives it.
std::string access_denied_text();

inline OsError os_error(int error_code) { return {error_code, os_error_text(error_code)}; }

}  // namespace zarnu::os
