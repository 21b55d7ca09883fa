#pragma once
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.hpp"

namespace zarnu::testing {

// A dbus-daemon of its own for one test, listening on a socket in a fresh
// temporary folder; it is stopped and the folder removed on destruction.
class PrivateSessionBus {
 public:
  static Result<std::unique_ptr<PrivateSessionBus>> start();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  PrivateSessionBus() = default;
  std::filesystem::path folder_;
  std::string address_;
  pid_t pid_ = 0;
};

}  // namespace zarnu::testing
