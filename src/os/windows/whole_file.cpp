/*
 * Reads and writes whole files, and writing replaces the target atomically. The bytes go into a
 * uniquely named temporary file in the same folder, are flushed to disk, and are then moved over
 * the target. TempName deletes that temporary on every early return unless keep() was called,
 * which happens after a successful move or when the file was never created. Before any writing,
 * the existing target is checked for being a directory, being read-only, or not opening for
 * writing, so those refusals are reported before a rename could bypass them. read_whole_file reads
 * in fixed chunks until end of file.
 */
#include "os/whole_file.hpp"

#include <windows.h>

#include <atomic>

#include "os/os_error.hpp"
#include "os/windows/unique_handle.hpp"

namespace zarnu::os {
namespace {

std::unexpected<std::string> failure(DWORD code) { return std::unexpected(os_error_text(static_cast<int>(code))); }
std::unexpected<OsError> coded_failure(DWORD code) { return std::unexpected(os_error(static_cast<int>(code))); }

// Deletes the temporary file unless it was moved into place.
class TempName {
 public:
  explicit TempName(std::filesystem::path path) : path_(std::move(path)) {}
  TempName(const TempName&) = delete;
  TempName& operator=(const TempName&) = delete;
  ~TempName() {
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
  // The process id and counter keep names apart across processes and threads; for "data.json" in
  // process 4120 the names are ".data.json.4120.0.tmp", then ".data.json.4120.1.tmp".
  static std::atomic<unsigned> counter{0};
  auto name = L"." + path.filename().wstring() + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
              std::to_wstring(counter.fetch_add(1)) + L".tmp";
  return path.parent_path() / name;
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD length, so large buffers go in chunks of at most 2^30 bytes; a write
    // of zero bytes counts as failure so the loop cannot spin forever.
    const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return failure(::GetLastError());
  std::string content;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return failure(::GetLastError());
    // ReadFile reports end of file as success with zero bytes read.
    if (got == 0) break;
    content.append(buffer, got);
  }
  return content;
}

std::expected<void, OsError> write_whole_file_with_code(const std::filesystem::path& path,
                                                        std::string_view bytes) {
  // The old file decides whether writing is allowed.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // Only "file not found" means the target is new; any other attribute failure, such as a missing
  // folder or denied access, is returned as is.
  if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND) return coded_failure(::GetLastError());
  if (exists) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return coded_failure(ERROR_ACCESS_DENIED);
    // The handle only probes write permission and is closed at the end of this block, before the
    // temporary file is created.
    UniqueHandle probe(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe) return coded_failure(::GetLastError());
  }

  TempName temp(temp_path_for(path));
  // CREATE_NEW fails rather than reuse a file that already has this name, so on failure that file
  // is not ours to delete.
  UniqueHandle file(::CreateFileW(temp.path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    temp.keep();  // not ours: never created
    return coded_failure(error);
  }
  if (!write_all(file.get(), bytes)) return coded_failure(::GetLastError());
  if (!::FlushFileBuffers(file.get())) return coded_failure(::GetLastError());
  // The temporary was opened with no sharing, so its handle must be closed before it can be moved.
  file.reset();
  // The move itself reaches the disk before the call returns.
  if (!::MoveFileExW(temp.path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return coded_failure(::GetLastError());
  temp.keep();
  return {};
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  auto written = write_whole_file_with_code(path, bytes);
  // Only the text of the OsError is kept.
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

}  // namespace zarnu::os
