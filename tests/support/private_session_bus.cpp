/*
 * Starts a dbus-daemon of its own for a test and stops it again. start() makes a mkdtemp folder,
 * runs the daemon through popen with --fork, and reads back the address line and then the pid line
 * it prints to stdout. The destructor sends SIGTERM to that pid and removes the folder.
 */
#include "support/private_session_bus.hpp"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <cstring>

namespace zarnu::testing {

namespace {

// Reads up to 511 characters and strips trailing CR and LF. It returns "" at end of input or on
// error, and start() treats that as failure.
std::string read_line(FILE* stream) {
  std::array<char, 512> buffer{};
  if (!fgets(buffer.data(), static_cast<int>(buffer.size()), stream)) return {};
  std::string line(buffer.data());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

Result<std::unique_ptr<PrivateSessionBus>> PrivateSessionBus::start() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zarnu-bus-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return std::unexpected(std::string("mkdtemp: ") + std::strerror(errno));
  // The object exists before the daemon runs, so on any early return the unique_ptr destroys it
  // and its folder is removed; pid_ is still 0 then, so nothing is killed.
  std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus());
  bus->folder_ = pattern;
  // The folder name comes from mkdtemp, so it holds no shell metacharacters.
  std::string command = "dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 --address=unix:dir=" +
                        pattern + " 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return std::unexpected(std::string("cannot run dbus-daemon"));
  bus->address_ = read_line(out);
  std::string pid = read_line(out);
  // With --fork the launched process exits after printing, so pclose returns its status instead of
  // waiting on the daemon.
  int status = pclose(out);
  if (status != 0 || bus->address_.empty() || pid.empty()) {
    return std::unexpected(std::string("dbus-daemon did not start"));
  }
  // std::stol throws on a line that is not a number.
  bus->pid_ = static_cast<pid_t>(std::stol(pid));
  return bus;
}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ > 0) kill(pid_, SIGTERM);
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace zarnu::testing
