#pragma once
// The operating system's lists of programs that start when a user logs in. The
// system keeps two: one that the machine's administrator keeps for every user,
// and one of the current user's own. Which list is tried first and how the two
// answers combine is not decided here (autostart/launch_at_login.hpp).
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "os/folders.hpp"

namespace zarnu::os {

enum class StartupScope { Machine, User };

// A failure as the panel sees it, and whether it was a refusal of permission:
// the process may not change the machine's list, so the user's is the place.
struct StartupError {
  std::string text;  // "{} (os error {})"
  bool permission_denied = false;
};

template <class T>
using StartupResult = std::expected<T, StartupError>;

// The program that an entry starts.
struct StartupProgram {
  std::string identifier;  // the application identifier; names the entry where the system names it so
  std::string name;        // the product name; shown to people, or names the entry
  std::filesystem::path executable;
  std::vector<std::string> arguments;
};

// One program's entry in both lists. Every call goes to the system afresh.
class StartupEntries {
 public:
  virtual ~StartupEntries() = default;
  // Writes the entry, switched on, into the list, creating what is missing.
  virtual StartupResult<void> write(StartupScope scope) = 0;
  // Deletes the entry from the list; an entry that is not there is success.
  virtual StartupResult<void> remove(StartupScope scope) = 0;
  // Whether the list holds the entry.
  virtual StartupResult<bool> exists(StartupScope scope) = 0;
  // Whether the list's own switch marks the entry as switched off.
  virtual StartupResult<bool> switched_off(StartupScope scope) = 0;
};

// The entries of `program` on the system being built for. `env` is where the
// backend reads folder settings; tests hand in their own.
std::unique_ptr<StartupEntries> startup_entries(StartupProgram program, const EnvLookup& env = process_env);

}  // namespace zarnu::os
