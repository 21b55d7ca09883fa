/*
 * Picks the temporary folder from TMPDIR or /tmp, creates or reuses a named folder that only the
 * effective user may use, and creates fresh uniquely named folders through mkdtemp.
 */
#include "os/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "os/os_error.hpp"

namespace zarnu::os {

std::filesystem::path temp_folder(const EnvLookup& env) {
  // Only a non-empty TMPDIR starting with '/' is taken; anything else falls back to /tmp.
  if (auto tmpdir = env("TMPDIR"); tmpdir && !tmpdir->empty() && tmpdir->front() == '/')
    return std::filesystem::path(*tmpdir);
  return "/tmp";
}

Result<std::filesystem::path> private_folder_in(const std::filesystem::path& parent,
                                                                   std::string_view name) {
  auto folder = parent / name;
  // An entry that already exists is accepted here; the checks below decide whether it may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error_text(errno));
  // Opened without following a link, so what is checked is what is narrowed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (info.st_uid != ::geteuid()) {
    error = EACCES;
  } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    error = errno;
  }
  ::close(fd);
  if (error != 0) return std::unexpected(os_error_text(error));
  return folder;
}

Result<std::filesystem::path> new_private_temp_folder(std::string_view prefix, const EnvLookup& env) {
  // mkdtemp replaces the six X's in place and creates the folder with mode 0700.
  std::string pattern = (temp_folder(env) / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(os_error_text(errno));
  return std::filesystem::path(pattern);
}

}  // namespace zarnu::os
