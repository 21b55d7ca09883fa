#include "os/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "support/temp_folder.hpp"

namespace zarnu::os {
namespace {

using namespace std::chrono_literals;

// Collects hand-overs from the listener thread.
class Received {
 public:
  std::function<void(SecondStart)> handler() {
    return [this](SecondStart start) {
      std::lock_guard lock(mutex_);
      starts_.push_back(std::move(start));
      changed_.notify_all();
    };
  }
  std::vector<SecondStart> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return starts_.size() >= count; });
    return starts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SecondStart> starts_;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  std::unique_ptr<SingleInstance> claim(std::vector<std::string> args, std::string cwd = "/") {
    auto claimed = claim_single_instance(folder.path(), "app.test", SecondStart{std::move(args), std::move(cwd)});
    EXPECT_TRUE(claimed) << claimed.error();
    return claimed ? std::move(*claimed) : nullptr;
  }
  testing::TempFolder folder;
};

TEST_F(SingleInstanceTest, ASecondClaimHandsItsWholeArgumentListOver) {
  auto first = claim({"/usr/bin/app"});
  ASSERT_NE(first, nullptr);
  Received received;
  first->on_second_start(received.handler());

  const std::vector<std::string> args = {"/usr/bin/app", "zarnu-tiv://call?phone=1", "", "bytes \xff\xfe", "--hidden"};
  EXPECT_EQ(claim(args, "/home/someone/work"), nullptr);
  EXPECT_EQ(claim({"app"}, ""), nullptr);

  auto starts = received.wait_for(2);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].args, args);
  EXPECT_EQ(starts[0].cwd, "/home/someone/work");
  EXPECT_EQ(starts[1].args, std::vector<std::string>{"app"});
}

TEST_F(SingleInstanceTest, HandOversBeforeTheHandlerWaitForIt) {
  auto first = claim({"app"});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(claim({"app", "one"}), nullptr);
  EXPECT_EQ(claim({"app", "two"}), nullptr);
  Received received;
  first->on_second_start(received.handler());
  auto starts = received.wait_for(2);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].args[1], "one");
  EXPECT_EQ(starts[1].args[1], "two");
}

TEST_F(SingleInstanceTest, TheNextStartAfterTheFirstEndsRunsAsFirst) {
  auto first = claim({"app"});
  ASSERT_NE(first, nullptr);
  first.reset();
  // A socket file left behind, as by a process that was killed.
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (folder.path() / "app.test.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  auto next = claim({"app"});
  ASSERT_NE(next, nullptr);
  Received received;
  next->on_second_start(received.handler());
  EXPECT_EQ(claim({"app", "again"}), nullptr);
  EXPECT_EQ(received.wait_for(1).size(), 1u);
}

TEST_F(SingleInstanceTest, AHeldLockWithoutListenerEndsTheSecondStartAllTheSame) {
  int lock = ::open((folder.path() / "app.test.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(claim({"app"}), nullptr);
  ::close(lock);
}

TEST_F(SingleInstanceTest, HandOversFromAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto first = claim({"app"});
  ASSERT_NE(first, nullptr);
  Received received;
  first->on_second_start(received.handler());
  // Let the other user reach the socket, so that only the peer check stands.
  ::chmod(folder.path().c_str(), 0755);
  ::chmod((folder.path() / "app.test.sock").c_str(), 0777);

  std::string payload = encode_second_start({{"app", "zarnu-tiv://open/x"}, "/"});
  std::string message;
  for (int shift = 0; shift < 32; shift += 8) message += static_cast<char>((payload.size() >> shift) & 0xff);
  message += payload;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (folder.path() / "app.test.sock").string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes: 2 setup failed, 1 acknowledged (wrong), 0 refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(2);
    // The listener may close on us before the write: that is a refusal, not a SIGPIPE.
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) ::_exit(0);
    char ack = 0;
    ::_exit(::read(fd, &ack, 1) == 1 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The listener goes on serving its own user.
  EXPECT_EQ(claim({"app", "mine"}), nullptr);
  auto starts = received.wait_for(1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args[1], "mine");
}

TEST(SingleInstanceFolder, UsesAPrivateRuntimeFolderElseOneOfItsOwn) {
  testing::TempFolder runtime;
  ::chmod(runtime.path().c_str(), 0700);
  auto env_with = [](std::optional<std::string> value) {
    return [value](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_RUNTIME_DIR") return value;
      return std::nullopt;
    };
  };
  EXPECT_EQ(single_instance_folder("app.test", env_with(runtime.path().string())), runtime.path());

  ::chmod(runtime.path().c_str(), 0755);
  for (auto value : {std::optional<std::string>(runtime.path().string()), std::optional<std::string>("relative"),
                     std::optional<std::string>()}) {
    auto folder = single_instance_folder("app.test", env_with(value));
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->filename(), "app.test-" + std::to_string(::geteuid()));
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::filesystem::remove_all(*folder);
  }
}

TEST(SecondStartWire, RoundTripsAndRefusesDamagedMessages) {
  SecondStart start{{"a", "", std::string("\0b", 2)}, "/x"};
  auto encoded = encode_second_start(start);
  auto decoded = decode_second_start(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->args, start.args);
  EXPECT_EQ(decoded->cwd, start.cwd);
  EXPECT_FALSE(decode_second_start(encoded.substr(0, encoded.size() - 1)));
  EXPECT_FALSE(decode_second_start(encoded + "x"));
  EXPECT_FALSE(decode_second_start(std::string("\xff\xff\xff\x7f", 4)));
}

}  // namespace
}  // namespace zarnu::os
