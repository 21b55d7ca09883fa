// Apart from the updater, so that what only holds a package needs neither the
// network nor the signature check.
#include <system_error>
#include <utility>

#include "os/updater.hpp"

namespace zarnu::os {

DownloadedPackage::DownloadedPackage(std::filesystem::path file, std::optional<std::filesystem::path> owned_folder)
    : file_(std::move(file)), folder_(std::move(owned_folder)) {}

DownloadedPackage::DownloadedPackage(DownloadedPackage&& other) noexcept
    : file_(std::move(other.file_)), folder_(std::exchange(other.folder_, std::nullopt)) {}

DownloadedPackage& DownloadedPackage::operator=(DownloadedPackage&& other) noexcept {
  if (this != &other) {
    remove_folder();
    file_ = std::move(other.file_);
    folder_ = std::exchange(other.folder_, std::nullopt);
  }
  return *this;
}

DownloadedPackage::~DownloadedPackage() { remove_folder(); }

void DownloadedPackage::remove_folder() {
  if (!folder_) return;
  std::error_code ignored;
  std::filesystem::remove_all(*folder_, ignored);
  folder_.reset();
}

}  // namespace zarnu::os
