/*
 * Tests how one start claims the single instance of app.test in a temporary folder and later
 * starts hand over to it. The first claim returns a SingleInstance. Each later claim succeeds with
 * a null result after sending its SecondStart (arguments and working folder) over the Unix socket
 * app.test.sock. The instance passes those hand-overs, on its listener thread, to the callback set
 * with on_second_start, which Received collects. Raw sockets and a lock file stand in for silent,
 * slow, foreign-user or crashed peers. The last two tests check single_instance_folder and the
 * encode/decode pair directly.
 */
#include "os/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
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
  // The callback captures this, so the Received must outlive every call. It runs on the listener
  // thread, hence the lock, and notify_all wakes any wait_for in progress.
  std::function<void(SecondStart)> handler() {
    return [this](SecondStart start) {
      std::lock_guard lock(mutex_);
      starts_.push_back(std::move(start));
      changed_.notify_all();
    };
  }
  // Waits at most 10 s and returns a copy of whatever arrived, which may be fewer than count on
  // timeout. The callers' size assertions then report it.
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

// A hand-over as the second start writes it: its size, then the message.
std::string framed(const SecondStart& start) {
  std::string payload = encode_second_start(start);
  std::string message;
  // The length prefix is the payload size's four low bytes, least significant first: a size of 300
  // (0x12C) gives 0x2C, 0x01, 0x00, 0x00.
  for (int shift = 0; shift < 32; shift += 8) message += static_cast<char>((payload.size() >> shift) & 0xff);
  return message + payload;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  // A failed claim is a test error, while a null result means this start ran as a second one and
  // handed its SecondStart over.
  std::unique_ptr<SingleInstance> claim(std::vector<std::string> args, std::string cwd = "/",
                                        std::chrono::milliseconds hand_over_limit = kHandOverLimit) {
    auto claimed = claim_single_instance(folder.path(), "app.test", SecondStart{std::move(args), std::move(cwd)},
                                         hand_over_limit);
    EXPECT_TRUE(claimed) << claimed.error();
    return claimed ? std::move(*claimed) : nullptr;
  }
  // memcpy copies the terminating NUL as well, so sun_path holds a complete C string for bind and
  // connect.
  sockaddr_un address() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (folder.path() / "app.test.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
  }
  // A client of the running instance that sends nothing by itself.
  int connect_quietly() const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un to = address();
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
    return fd;
  }
  testing::TempFolder folder;
};

// Open, as far as its peer is concerned: nothing to read and no end.
bool still_open(int fd) {
  char byte = 0;
  // MSG_DONTWAIT makes recv return at once. Only EAGAIN (no data, no end) counts as open, while a
  // return of 0 (peer closed) or a received byte counts as not open.
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

TEST_F(SingleInstanceTest, ASecondClaimHandsItsWholeArgumentListOver) {
  auto first = claim({"/usr/bin/app"});
  ASSERT_NE(first, nullptr);
  Received received;
  first->on_second_start(received.handler());

  // An empty argument and bytes that are not valid UTF-8 check that each argument comes through
  // byte for byte.
  const std::vector<std::string> args = {"/usr/bin/app", "zarnu-tiv://call?phone=1", "", "bytes \xff\xfe", "--hidden"};
  EXPECT_EQ(claim(args, "/home/someone/work"), nullptr);
  // Also passes an empty cwd; only this hand-over's arguments are checked.
  EXPECT_EQ(claim({"app"}, ""), nullptr);

  // The test expects the hand-overs in the order of the claims.
  auto starts = received.wait_for(2);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].args, args);
  EXPECT_EQ(starts[0].cwd, "/home/someone/work");
  EXPECT_EQ(starts[1].args, std::vector<std::string>{"app"});
}

// Both claims finish before any handler is set, so the instance must keep their hand-overs and
// deliver them, in order, once on_second_start is called.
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
    // bind creates the socket file, and closing without unlinking leaves it on disk with nobody
    // listening. The next claim must take it over and run as first.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at = address();
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ::close(fd);
  }
  auto next = claim({"app"});
  ASSERT_NE(next, nullptr);
  Received received;
  next->on_second_start(received.handler());
  EXPECT_EQ(claim({"app", "again"}), nullptr);
  EXPECT_EQ(received.wait_for(1).size(), 1u);
}

// Another holder of the lock file, with no socket at all: the claim still succeeds with a null
// result, so this start ends as a second one rather than becoming first.
TEST_F(SingleInstanceTest, AHeldLockWithoutListenerEndsTheSecondStartAllTheSame) {
  int lock = ::open((folder.path() / "app.test.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  // LOCK_NB makes the test fail at once instead of blocking if the lock is already taken.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(claim({"app"}), nullptr);
  ::close(lock);
}

TEST_F(SingleInstanceTest, HandOversFromAnotherUserAreRefused) {
  // Only root can switch the child to another uid with setuid.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto first = claim({"app"});
  ASSERT_NE(first, nullptr);
  Received received;
  first->on_second_start(received.handler());
  // Let the other user reach the socket, so that only the peer check stands.
  ::chmod(folder.path().c_str(), 0755);
  ::chmod((folder.path() / "app.test.sock").c_str(), 0777);

  // The message is well formed, so the only thing wrong with it is the identity of the peer that
  // sends it.
  const std::string message = framed({{"app", "zarnu-tiv://open/x"}, "/"});
  const sockaddr_un to = address();

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes: 2 setup failed, 1 acknowledged (wrong), 0 refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // gid is changed before uid, because after giving up root the setgid call would no longer be
    // allowed.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) ::_exit(2);
    // The listener may close on us before the write: that is a refusal, not a SIGPIPE.
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) ::_exit(0);
    char ack = 0;
    ::_exit(::read(fd, &ack, 1) == 1 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 0 means the child saw no acknowledgment byte, so the listener refused the hand-over.
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The listener goes on serving its own user.
  EXPECT_EQ(claim({"app", "mine"}), nullptr);
  // The refused hand-over never reached the handler: the only start received is this user's.
  auto starts = received.wait_for(1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args[1], "mine");
}

TEST_F(SingleInstanceTest, SilentConnectionsDelayNoRealSecondStart) {
  // A limit long enough that the silent ones cannot have been dropped yet.
  auto first = claim({"app"}, "/", 30s);
  ASSERT_NE(first, nullptr);
  Received received;
  first->on_second_start(received.handler());
  std::vector<int> silent;
  // Ten connections that never send. If the listener waited on them in turn, the real hand-over
  // would wait up to the 30 s limit and wait_for's 10 s would run out first.
  for (int i = 0; i < 10; ++i) silent.push_back(connect_quietly());

  EXPECT_EQ(claim({"app", "real"}), nullptr);
  auto starts = received.wait_for(1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args[1], "real");
  // Served while every silent one still had its time to run.
  for (int fd : silent) {
    // Each silent connection is still open, so the real start was served without dropping any of
    // them.
    EXPECT_TRUE(still_open(fd));
    ::close(fd);
  }
}

TEST_F(SingleInstanceTest, AHandOverThatTricklesInIsCutAtItsOneDeadline) {
  // A 300 ms limit on the whole hand-over, not on each read.
  auto first = claim({"app"}, "/", 300ms);
  ASSERT_NE(first, nullptr);
  Received received;
  first->on_second_start(received.handler());

  // A byte every 100 ms: each comes well within the limit, the whole never does.
  const std::string message = framed({{"app", "trickled"}, "/"});
  const int trickler = connect_quietly();
  std::size_t sent = 0;
  bool cut = false;
  while (!cut && sent < message.size()) {
    // Once the listener has closed, a one-byte send fails; MSG_NOSIGNAL turns the SIGPIPE into a
    // failed call.
    cut = ::send(trickler, &message[sent], 1, MSG_NOSIGNAL) != 1;
    if (!cut) ++sent;
    // Another second start meanwhile is not held up.
    if (sent == 2) {
      // This claim is made while the trickler's message is half read.
      EXPECT_EQ(claim({"app", "real"}), nullptr);
    }
    pollfd closed{trickler, POLLIN, 0};
    // poll waits up to 100 ms and reports readable once the peer closes. With bytes at about 0,
    // 100, 200 and 300 ms, the 300 ms deadline passes long before the framed message (at least its
    // 4-byte length plus the payload) is complete.
    if (!cut && ::poll(&closed, 1, 100) > 0) cut = !still_open(trickler);
  }
  ::close(trickler);
  EXPECT_TRUE(cut);
  // Fewer bytes than the whole message were accepted before the cut.
  EXPECT_LT(sent, message.size());
  auto starts = received.wait_for(1);
  ASSERT_EQ(starts.size(), 1u);
  // Only the real start arrives; the cut hand-over is never delivered.
  EXPECT_EQ(starts[0].args[1], "real");
}

TEST(SingleInstanceFolder, UsesAPrivateRuntimeFolderElseOneOfItsOwn) {
  testing::TempFolder runtime;
  ::chmod(runtime.path().c_str(), 0700);
  // Builds a lookup that answers only for XDG_RUNTIME_DIR, returning value there (which may be
  // empty), and nothing for every other name.
  auto env_with = [](std::optional<std::string> value) {
    return [value](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_RUNTIME_DIR") return value;
      return std::nullopt;
    };
  };
  // A runtime folder with mode 0700 is used as it is.
  EXPECT_EQ(single_instance_folder("app.test", env_with(runtime.path().string())), runtime.path());

  ::chmod(runtime.path().c_str(), 0755);
  // A runtime folder with mode 0755, a relative path and an unset variable each lead to the
  // fallback folder app.test-<euid>, created with mode 0700.
  for (auto value : {std::optional<std::string>(runtime.path().string()), std::optional<std::string>("relative"),
                     std::optional<std::string>()}) {
    auto folder = single_instance_folder("app.test", env_with(value));
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->filename(), "app.test-" + std::to_string(::geteuid()));
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Removed, so that the next case has to create it again.
    std::filesystem::remove_all(*folder);
  }
}

TEST(SecondStartWire, RoundTripsAndRefusesDamagedMessages) {
  // An empty argument and one with an embedded NUL check that arguments are length-delimited
  // rather than NUL-terminated.
  SecondStart start{{"a", "", std::string("\0b", 2)}, "/x"};
  auto encoded = encode_second_start(start);
  auto decoded = decode_second_start(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->args, start.args);
  EXPECT_EQ(decoded->cwd, start.cwd);
  // A message missing its last byte and one with a trailing byte are both refused, so the decoder
  // needs an exact fit.
  EXPECT_FALSE(decode_second_start(encoded.substr(0, encoded.size() - 1)));
  EXPECT_FALSE(decode_second_start(encoded + "x"));
  // A bare four-byte input, with nothing after it, is refused as well.
  EXPECT_FALSE(decode_second_start(std::string("\xff\xff\xff\x7f", 4)));
}

}  // namespace
}  // namespace zarnu::os
