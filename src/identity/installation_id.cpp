/*
 * Keeps one id per installation. `resolve_installation_id` reuses the stored file's content, or
 * else makes a version 4 UUID with `new_uuid_v4` and tries to store it. `installation_id` runs
 * that once per process and caches the result.
 */
#include "identity/installation_id.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/text_rules.hpp"
#include "base/log.hpp"
#include "os/folders.hpp"
#include "os/random.hpp"
#include "os/whole_file.hpp"

namespace zarnu {

namespace {
constexpr std::size_t kShortestStoredId = 32;
}

Result<std::string> new_uuid_v4(const RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = random(bytes); !filled) {
    return std::unexpected("could not retrieve random bytes for uuid: " + filled.error());
  }
  // These lines set the version nibble to 4 and the two top variant bits to 10.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 hex layout, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0f];
  }
  return text;
}

Result<std::string> resolve_installation_id(const std::optional<std::filesystem::path>& folder,
                                                                const RandomSource& random) {
  if (folder) {
    if (auto content = os::read_whole_file(*folder / kInstallationIdFileName);
        content && is_valid_utf8(*content)) {
      auto trimmed = trim_unicode_whitespace(*content);
      // An unreadable file, invalid UTF-8 or fewer than 32 trimmed bytes all fall through to a new
      // id; a stored 36-character UUID passes.
      if (trimmed.size() >= kShortestStoredId) return std::string(trimmed);
    }
  }
  auto id = new_uuid_v4(random);
  if (!id || !folder) return id;
  // Without a stored id the next process makes another; nothing more to do.
  std::error_code ignored;
  // Errors from creating the folder are dropped; a write that then fails is ignored as well.
  std::filesystem::create_directories(*folder, ignored);
  (void)os::write_whole_file(*folder / kInstallationIdFileName, *id);
  return id;
}

const std::string& installation_id(const AppHandle&) {
  static std::once_flag once;
  static std::string id;
  // `call_once` makes concurrent first callers wait for one resolution; the returned reference
  // stays valid for the rest of the process.
  std::call_once(once, [] {
    auto resolved = resolve_installation_id(app_data_folder(), os::fill_random);
    if (!resolved) {
      log_message(LogLevel::Error, kLogLib, resolved.error());
      std::fprintf(stderr, "%s\n", resolved.error().c_str());
      // The process ends with status 101 after the error is logged and printed to stderr.
      std::exit(101);
    }
    id = std::move(*resolved);
  });
  return id;
}

}  // namespace zarnu
