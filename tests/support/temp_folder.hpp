#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace zarnu::testing {

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
 public:
  // A random name that nobody holds yet, made by this call alone (as mkdtemp
  // would, which Windows lacks).
  TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "zarnu-test-%08x", static_cast<unsigned>(random()));
      auto candidate = std::filesystem::temp_directory_path() / name;
      std::error_code error;
      if (!std::filesystem::create_directory(candidate, error)) continue;
      // Private, as mkdtemp makes it.
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
      path_ = candidate;
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace zarnu::testing
