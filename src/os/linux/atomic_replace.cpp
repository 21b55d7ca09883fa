/*
 * Replaces a file by writing a uniquely named temporary file beside it and renaming that file over
 * the target. Descriptor and TempName are scope guards: the descriptor closes on any early return,
 * and the temporary is unlinked unless keep() was called, so a failed step leaves the old file
 * alone. The steps run in a fixed order: create, set the mode, fill, fsync, close, rename, then
 * fsync the folder.
 */
#include "os/linux/atomic_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "os/os_error.hpp"

namespace zarnu::os {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now so that a failing close is seen.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TempName {
 public:
  explicit TempName(std::filesystem::path path) : path_(std::move(path)) {}
  TempName(const TempName&) = delete;
  TempName& operator=(const TempName&) = delete;
  ~TempName() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  // Clearing the path is what turns the destructor's unlink off once the file holds the target's
  // name.
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

std::unexpected<OsError> failure(int error_code) { return std::unexpected(os_error(error_code)); }

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
  // The pid and a process-wide atomic counter keep names apart between processes and threads, and
  // the leading dot hides the file.
  static std::atomic<unsigned> counter{0};
  auto name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
              std::to_string(counter.fetch_add(1)) + ".tmp";
  return path.parent_path() / name;
}

}  // namespace

int write_all_bytes(int fd, const void* bytes, std::size_t size) {
  const auto* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written < 0) {
      // A write interrupted by a signal is retried, and a short write moves on and loops until
      // every byte is written.
      if (errno == EINTR) continue;
      return errno;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

std::expected<void, OsError> replace_file_atomically(const std::filesystem::path& path, std::optional<mode_t> mode,
                               const std::function<int(int fd)>& fill) {
  TempName temp(temp_path_for(path));
  // O_EXCL makes the open fail rather than reuse a leftover file that already has this name.
  Descriptor fd(::open(temp.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    const int error = errno;
    // A failed open created nothing, so the name must not be unlinked, because it may belong to
    // another file.
    temp.keep();  // not ours: never created
    return failure(error);
  }
  if (mode && ::fchmod(fd.get(), *mode) != 0) return failure(errno);
  if (const int error = fill(fd.get()); error != 0) return failure(error);
  // Syncing before the rename means the target name never points at content that has not reached
  // the disk.
  if (::fsync(fd.get()) != 0) return failure(errno);
  if (fd.close() != 0) return failure(errno);
  if (::rename(temp.path().c_str(), path.c_str()) != 0) return failure(errno);
  temp.keep();

  // The rename itself reaches the disk with the folder.
  auto folder = path.parent_path();
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Failing to open or sync the folder is ignored: the rename has already happened, and the call
  // still reports success.
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

}  // namespace zarnu::os
