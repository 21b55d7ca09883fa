#include "os/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

std::unexpected<std::string> failure(int error_code) { return std::unexpected(os_error_text(error_code)); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  auto name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
              std::to_string(counter.fetch_add(1)) + ".tmp";
  return path.parent_path() / name;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return failure(errno);
  std::string content;
  char buffer[16384];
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
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failure(EACCES);
    Descriptor probe(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!probe.valid()) return failure(errno);
  }

  TempName temp(temp_path_for(path));
  Descriptor fd(::open(temp.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    const int error = errno;
    temp.keep();  // not ours: never created
    return failure(error);
  }
  if (exists && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return failure(errno);
  if (!write_all(fd.get(), bytes)) return failure(errno);
  if (::fsync(fd.get()) != 0) return failure(errno);
  if (fd.close() != 0) return failure(errno);
  if (::rename(temp.path().c_str(), path.c_str()) != 0) return failure(errno);
  temp.keep();

  // The rename itself reaches the disk with the folder.
  auto folder = path.parent_path();
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  auto written = write_whole_file_with_code(path, bytes);
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

}  // namespace zarnu::os
