#pragma once
#include <string>

namespace zarnu::testing {

// Runs a shell command line on the host system beneath Wine (Wine starts
// Unix programs from drive Z:) and waits until it has succeeded, 20 s at
// most. Wine gives no exit status of a Unix program, so the command leaves a
// marker file behind once it succeeded, and that is waited for.
bool run_host_shell(const std::string& command);

// Whether this file of the host system exists, by its Unix path.
bool host_file_exists(const std::string& unix_path);

}  // namespace zarnu::testing
