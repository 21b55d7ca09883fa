#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace zarnu::testing {

// Polls a condition that a real component (a socket, a pty, a worker thread)
// makes true in its own time; false when it did not happen within the limit.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace zarnu::testing
