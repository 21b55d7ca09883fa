#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zarnu::testing {

// A pseudo-terminal pair that plays a modem: the program opens `app_side()`,
// the test talks through `modem_side()`. Both are links in `folder`.
class SocatModem {
 public:
  explicit SocatModem(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~SocatModem() { stop(); }
  SocatModem(const SocatModem&) = delete;
  SocatModem& operator=(const SocatModem&) = delete;

  static bool available() { return access("/usr/bin/socat", X_OK) == 0; }

  std::string app_side() const { return (folder_ / "A").string(); }
  std::string modem_side() const { return (folder_ / "B").string(); }

  // Starts socat and waits until both ends exist.
  bool start() {
    std::vector<std::string> args = {"socat", "-d", "-d", "pty,raw,echo=0,link=" + app_side(),
                                     "pty,raw,echo=0,link=" + modem_side()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int failed = posix_spawn(&pid_, "/usr/bin/socat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      pid_ = -1;
      return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(app_side()) && std::filesystem::exists(modem_side())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Ends socat, which closes both ends like a modem that is pulled out.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::error_code ignored;
    std::filesystem::remove(app_side(), ignored);
    std::filesystem::remove(modem_side(), ignored);
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

}  // namespace zarnu::testing
