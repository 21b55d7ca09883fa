#include "os/self_replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "os/linux/atomic_replace.hpp"
#include "os/linux/unique_fd.hpp"
#include "os/os_error.hpp"

namespace zarnu::os {

namespace {

int copy_contents(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (const int error = write_all_bytes(to, buffer, static_cast<std::size_t>(got)); error != 0) return error;
  }
}

// Marks every descriptor above standard error close-on-exec. The kernel does
// it in one call where it can; otherwise each open descriptor is marked.
void close_descriptors_on_exec() {
#if defined(CLOSE_RANGE_CLOEXEC)
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) {
    const long most = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (most > 0 ? most : 1024); ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return;
  }
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(folder);
}

}  // namespace

Status replace_executable(const std::filesystem::path& executable, const std::filesystem::path& package) {
  struct stat old {};
  if (::stat(executable.c_str(), &old) != 0) return std::unexpected(os_error_text(errno));
  UniqueFd source(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) return std::unexpected(os_error_text(errno));
  auto replaced = replace_file_atomically(executable, old.st_mode & 07777,
                                          [&source](int fd) { return copy_contents(source.get(), fd); });
  if (!replaced) return std::unexpected(std::move(replaced.error().text));
  return {};
}

Status restart_process(const std::filesystem::path& executable, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Output still buffered in this process would be lost with it.
  std::fflush(nullptr);
  close_descriptors_on_exec();
  // The new program starts with the signal mask of the thread that runs it,
  // and a worker thread may block signals that the program expects.
  sigset_t none;
  ::sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execv(executable.c_str(), argv.data());
  return std::unexpected(os_error_text(errno));
}

}  // namespace zarnu::os
