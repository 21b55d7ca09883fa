#pragma once
#include <string>

namespace zarnu::testing {

// Runs a program and waits for it (30 s at most); true when it exited with 0.
// Under Wine a path on drive Z: may name a program of the host system.
bool run_host_program(std::wstring command_line);

}  // namespace zarnu::testing
