/*
 * Reads a file whole, and writes one by atomic replacement. Before replacing, the writer checks
 * any existing file: a folder, a file with no write bit, or one that cannot be opened for writing
 * fails with that code. Otherwise the new file keeps the old permission bits.
 */
#include "os/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "os/linux/atomic_replace.hpp"
#include "os/linux/unique_fd.hpp"
#include "os/os_error.hpp"

namespace zarnu::os {
namespace {

std::unexpected<std::string> failure(int error_code) { return std::unexpected(os_error_text(error_code)); }

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return failure(errno);
  std::string content;
  char buffer[16384];
  // Reads in 16 KiB pieces until read returns 0, retrying when a signal interrupts it.
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

std::expected<void, OsError> write_whole_file_with_code(const std::filesystem::path& path,
                                                        std::string_view bytes) {
  const auto failure = [](int error_code) { return std::unexpected(os_error(error_code)); };
  // The old file decides whether writing is allowed and what mode the new one has.
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return failure(errno);
  if (exists) {
    if (S_ISDIR(old.st_mode)) return failure(EISDIR);
    // Checked on the mode bits alone, so a 0444 file is refused even for a process the system
    // would let write it.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failure(EACCES);
    // O_NONBLOCK keeps the probe from waiting when the path is a FIFO. The descriptor closes at
    // the end of this block.
    UniqueFd probe(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!probe) return failure(errno);
  }
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits. A file that did not exist gets no mode from here.
  return replace_file_atomically(path, exists ? std::optional<mode_t>(old.st_mode & 07777) : std::nullopt,
                                 [bytes](int fd) { return write_all_bytes(fd, bytes.data(), bytes.size()); });
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  auto written = write_whole_file_with_code(path, bytes);
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

}  // namespace zarnu::os
