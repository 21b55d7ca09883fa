#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"
#include "platform/app.hpp"

namespace zarnu {

inline constexpr std::string_view kInstallationIdFileName = "installation-id";

// Fills the bytes from a random source; the error is the system's.
using RandomSource = std::function<Status(std::span<std::uint8_t>)>;

// A new lower-case hyphenated UUID of version 4, or the random source's
// failure as "could not retrieve random bytes for uuid: {}".
Result<std::string> new_uuid_v4(const RandomSource& random);

// Works the id out from the data folder: the trimmed content of
// "installation-id" when it is valid UTF-8 of at least 32 bytes, else a new id
// that is written there (file errors are ignored). Without a folder the new
// id is not stored. Fails only when the random source does.
Result<std::string> resolve_installation_id(const std::optional<std::filesystem::path>& folder,
                                                                const RandomSource& random);

// The installation id of this process: resolved on the first call (in the
// per-user data folder, with the OS random source) and the same afterwards.
// A failing random source stops the process.
const std::string& installation_id(const AppHandle& app);

}  // namespace zarnu
