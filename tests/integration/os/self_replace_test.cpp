// Replacing the program's file and starting it again in place of the process,
// on the real file system and with real processes.
#include "os/self_replace.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.hpp"

namespace zarnu::os {
namespace {

namespace fs = std::filesystem;

// The user id the child takes when the tests run as root, so that the permission check of the
// folder applies to it.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child process and returns what it wrote to its pipe.
std::string in_child(const std::function<std::string()>& body) {
  // The child runs body and writes its result to the pipe; the parent reads until end of file,
  // which comes only once every write end is closed, so it also waits out a program the child
  // became by exec.
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const std::string said = body();
    // _exit skips atexit handlers and static destructors, so the forked child does not run
    // test-framework or fixture cleanup.
    [[maybe_unused]] auto written = ::write(pipe_ends[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string said;
  char chunk[256];
  for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) said.append(chunk, got);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

class SelfReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program gets a folder of its own, so the directory counts below see nothing but it.
    app_ = folder_.path() / "app" / "zarnu-tiv";
    fs::create_directory(app_.parent_path());
    testing::write_file(app_, "#!/bin/sh\necho old\n");
    fs::permissions(app_, fs::perms(0755));
    package_ = folder_.path() / "package";
    testing::write_file(package_, "#!/bin/sh\necho new\n");
    // The package's 0644 differs from the program's 0755, so the mode after replacing shows which
    // one was kept.
    fs::permissions(package_, fs::perms(0644));
  }

  testing::TempFolder folder_;
  fs::path app_;
  fs::path package_;
};

TEST_F(SelfReplace, PutsThePackageInPlaceWithTheProgramsMode) {
  struct stat before {};
  ASSERT_EQ(::stat(app_.c_str(), &before), 0);
  auto replaced = replace_executable(app_, package_);
  ASSERT_TRUE(replaced) << replaced.error();

  EXPECT_EQ(testing::read_file(app_), "#!/bin/sh\necho new\n");
  struct stat after {};
  ASSERT_EQ(::stat(app_.c_str(), &after), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type.
  EXPECT_EQ(after.st_mode & 07777, 0755u) << "the program keeps its mode, not the package's";
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name; the running one was never written into";
  EXPECT_EQ(std::distance(fs::directory_iterator(app_.parent_path()), fs::directory_iterator{}), 1)
      << "no temporary file is left beside the program";
}

TEST_F(SelfReplace, AFolderThatCannotBeWrittenLeavesTheProgramAlone) {
  // Root writes anywhere, so the attempt is made as another user then.
  const bool as_root = ::geteuid() == 0;
  fs::permissions(app_.parent_path(), fs::perms(0755));
  if (!as_root) fs::permissions(app_.parent_path(), fs::perms(0555));
  // The outer folder gets 0755 so the other user can still reach the program's folder.
  fs::permissions(folder_.path(), fs::perms(0755));
  const std::string error = in_child([&]() -> std::string {
    if (as_root && ::setuid(kNobody) != 0) return "cannot become another user";
    auto replaced = replace_executable(app_, package_);
    return replaced ? "replaced" : replaced.error();
  });
  // Write access is restored so the temporary folder can be removed afterwards.
  fs::permissions(app_.parent_path(), fs::perms(0755));
  EXPECT_EQ(error, "Permission denied (os error 13)");
  EXPECT_EQ(testing::read_file(app_), "#!/bin/sh\necho old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(app_.parent_path()), fs::directory_iterator{}), 1);
}

TEST_F(SelfReplace, TheRestartedProgramGetsTheArgumentsAndNoneOfOurDescriptors) {
  const fs::path out = folder_.path() / "out";
  // The new program: says what it was started with and which of the given
  // descriptors it still holds.
  testing::write_file(app_,
                      "#!/bin/sh\n"
                      "echo \"$0|$*\" > '" + out.string() + "'\n"
                      "for fd in $FDS; do [ -e /proc/$$/fd/$fd ] && echo \"open $fd\" >> '" + out.string() + "'; done\n"
                      "exit 0\n");
  const std::string said = in_child([&]() -> std::string {
    // Descriptors of every kind the program holds, none marked close-on-exec.
    const int file = ::open(app_.c_str(), O_RDONLY);
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    int pipe_ends[2];
    [[maybe_unused]] int piped = ::pipe(pipe_ends);
    const std::string fds = std::to_string(file) + " " + std::to_string(pair[0]) + " " + std::to_string(pair[1]) +
                            " " + std::to_string(pipe_ends[0]) + " " + std::to_string(pipe_ends[1]);
    ::setenv("FDS", fds.c_str(), 1);
    auto restarted = restart_process(app_, {"zarnu-tiv", "--hidden", "zarnu-tiv://call?phone=1"});
    return restarted ? "returned" : restarted.error();
  });
  // An empty result means the child never got back to writing into the pipe, so exec replaced it.
  EXPECT_EQ(said, "") << "the process became the new program";
  // A script's $0 is its path, whatever name it was started under.
  EXPECT_EQ(testing::read_file(out), app_.string() + "|--hidden zarnu-tiv://call?phone=1\n")
      << "no descriptor of ours is open in the new program";
}

TEST_F(SelfReplace, AProgramThatCannotStartIsAnError) {
  const std::string said = in_child([&]() -> std::string {
    // A path that does not exist makes restart_process return, and the child reports its error
    // text through the pipe.
    auto restarted = restart_process(folder_.path() / "gone", {"gone"});
    return restarted ? "returned" : restarted.error();
  });
  EXPECT_EQ(said, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zarnu::os
