/*
 * Turns a Windows error code into the system's message followed by " (os error N)", using "Unknown
 * error" when the system has no text for the code.
 */
#include "os/os_error.hpp"

#include <windows.h>

#include "os/windows/wide_text.hpp"

namespace zarnu::os {

std::string os_error_text(int error_code) {
  const DWORD code = static_cast<DWORD>(error_code);
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  // The system allocates the buffer, and it is released with LocalFree whether or not any text
  // came back.
  if (length > 0 && buffer) message.assign(buffer, length);
  if (buffer) ::LocalFree(buffer);
  // The system's messages end with a line break.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  std::string text = message.empty() ? std::string("Unknown error") : to_utf8(message);
  return text + " (os error " + std::to_string(error_code) + ")";
}

std::string access_denied_text() { return os_error_text(ERROR_ACCESS_DENIED); }

}  // namespace zarnu::os
