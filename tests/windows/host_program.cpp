/*
 * Runs host shell commands from inside Wine and checks host files, reaching the Unix file system
 * through drive Z:. A command's success is seen only through a marker file that the shell makes
 * afterwards; that file is polled for and then deleted.
 */
#include "windows/host_program.hpp"

#include <windows.h>

#include <atomic>
#include <filesystem>

#include "os/windows/wide_text.hpp"
#include "support/eventually.hpp"

namespace zarnu::testing {

namespace {

// Puts the drive letter before the wide form of the Unix path, so "/tmp/a" becomes "Z:/tmp/a".
std::filesystem::path windows_path(const std::string& unix_path) {
  return std::filesystem::path(L"Z:" + os::to_wide(unix_path));
}

}  // namespace

bool host_file_exists(const std::string& unix_path) {
  std::error_code ignored;
  return std::filesystem::exists(windows_path(unix_path), ignored);
}

bool run_host_shell(const std::string& command) {
  static std::atomic<int> counter{0};
  // The process id plus the counter keeps the markers of concurrent calls and test processes
  // apart, e.g. "-12-0.done" then "-12-1.done".
  const std::string marker = "/tmp/zarnu-host-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".done";
  // Because of "&&", touch runs only after the command succeeds. A failing command leaves no
  // marker, so the call returns false once the wait runs out.
  std::wstring line = L"Z:\\bin\\sh -c \"" + os::to_wide(command + " && touch " + marker) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  // For a Unix program these handles are placeholders; they are closed all the same.
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  const bool done = eventually([&] { return host_file_exists(marker); }, std::chrono::seconds(20));
  std::error_code ignored;
  std::filesystem::remove(windows_path(marker), ignored);
  return done;
}

}  // namespace zarnu::testing
