/*
 * Runs a private CUPS scheduler as a child process for one test. The constructor runs as a chain
 * of steps: it makes a fresh /tmp folder, writes both configuration files into it, spawns cupsd,
 * points this process's CUPS_SERVER at the folder's socket, then polls until that socket accepts.
 * A step that fails stores its reason in why_not_ and returns, so callers must check why_not()
 * before run() or add_raw_queue(). The destructor undoes only what happened: it stops and reaps
 * cupsd if it was spawned, and deletes the folder if it was made.
 */
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// posix_spawnp below passes this environment on, so children also see the CUPS_SERVER set by the
// constructor.
extern char** environ;

namespace zarnu::testing {

// A print spooler of the test's own: a cupsd in a temporary folder, reachable
// only through a Unix socket in that folder, stopped and removed with the object.
class PrivateCupsd {
 public:
  PrivateCupsd() {
    if (::geteuid() != 0) {
      why_not_ = "the spooler runs its jobs as user lp, which needs root";
      return;
    }
    // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array, not a
    // literal.
    char pattern[] = "/tmp/zarnu-cupsd-XXXXXX";
    if (!::mkdtemp(pattern)) {
      why_not_ = "no temporary folder";
      return;
    }
    root_ = pattern;
    namespace fs = std::filesystem;
    // The scheduler drops to user lp for its helpers; they must reach the folder.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // Each subfolder is opened fully, to all users, so the lp helpers can write spool files,
    // caches and logs there.
    for (const char* dir : {"spool", "cache", "state", "tmp", "log"}) {
      fs::create_directory(root_ / dir);
      fs::permissions(root_ / dir, fs::perms::all);
    }
    socket_ = (root_ / "cups.sock").string();
    // Listens only on the Unix socket and lets every request through without authentication, so
    // lpadmin run by the test needs no credentials.
    std::ofstream(root_ / "cupsd.conf") << "Listen " << socket_ << "\n"
                                        << "LogLevel warn\nBrowsing Off\nWebInterface No\n"
                                           "DefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                           "    Allow all\n  </Limit>\n</Policy>\n";
    const std::string r = root_.string();
    // Every writable path points inside root_, while programs and data come from the system's
    // installed CUPS.
    std::ofstream(root_ / "cups-files.conf") << "ServerRoot " << r << "\nRequestRoot " << r << "/spool\n"
                                             << "CacheDir " << r << "/cache\nStateDir " << r << "/state\n"
                                             << "TempDir " << r << "/tmp\nServerBin /usr/lib/cups\n"
                                             << "DataDir /usr/share/cups\nUser lp\nGroup lp\n"
                                             << "ErrorLog " << r << "/log/error_log\n"
                                             << "AccessLog " << r << "/log/access_log\n"
                                             << "PageLog " << r << "/log/page_log\n";

    const std::string conf = (root_ / "cupsd.conf").string();
    const std::string files = (root_ / "cups-files.conf").string();
    // -f keeps cupsd in the foreground, so pid_ is the scheduler itself and the destructor can
    // signal and reap it.
    pid_ = spawn({"cupsd", "-f", "-c", conf, "-s", files});
    if (pid_ <= 0) {
      why_not_ = "cupsd did not start";
      return;
    }
    // Every client of this process, libcups on any thread and lpadmin, goes here.
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    if (!wait_for_socket()) why_not_ = "cupsd did not open its socket within 10 s";
  }

  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Tries an orderly stop first; after 10 s it sends SIGKILL and waits without a limit, so no
  // zombie is left behind.
  ~PrivateCupsd() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!wait_exit(std::chrono::seconds(10))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    // root_ stays empty when the root check or mkdtemp failed; the error_code overload keeps
    // remove_all from throwing inside the destructor.
    if (!root_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(root_, ignored);
    }
  }

  // Empty when the spooler runs; otherwise why it does not.
  const std::string& why_not() const { return why_not_; }
  const std::string& socket_path() const { return socket_; }

  // Runs an administration tool against this spooler; true when it succeeded.
  bool run(std::vector<std::string> args) {
    const pid_t pid = spawn(std::move(args));
    if (pid <= 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool that was ended by a signal also counts as a failure, not only a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // A raw queue whose device sends the job to a TCP port on 127.0.0.1.
  bool add_raw_queue(const std::string& name, std::uint16_t port) {
    return run({"lpadmin", "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(port)});
  }

 private:
  // argv points into the strings of args, which this function owns by value, so they stay alive
  // through posix_spawnp. stdout goes to /dev/null while stderr is kept. Returns -1 when the
  // program cannot be started.
  static pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  // Opens a new socket for each attempt and connects to socket_. The copy stops one byte short of
  // sun_path, so the zero-initialised address stays terminated. Tries every 20 ms for up to 10 s.
  bool wait_for_socket() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      socket_.copy(address.sun_path, sizeof address.sun_path - 1);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Polls with WNOHANG so the destructor can stop waiting and escalate to SIGKILL; a result of
  // true means the child has already been reaped.
  bool wait_exit(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::filesystem::path root_;
  std::string socket_;
  std::string why_not_;
  // Stays -1 until spawn succeeds; both the destructor and wait_exit act only on a positive value.
  pid_t pid_ = -1;
};

}  // namespace zarnu::testing
