#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "notify/chime.hpp"
#include "os/sound_output.hpp"
#include "support/eventually.hpp"
#include "support/temp_folder.hpp"

extern char** environ;

namespace zarnu {
namespace {

// A PulseAudio daemon with one null sink, in a private runtime folder, and a
// recording of that sink's monitor. The process's PULSE_SERVER points at it
// (ctest runs each test in a process of its own).
class NullSink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder.path() / "home");
    std::filesystem::create_directories(folder.path() / "runtime");
    std::filesystem::permissions(folder.path() / "runtime", std::filesystem::perms::owner_all);
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    env.push_back("HOME=" + (folder.path() / "home").string());
    env.push_back("XDG_RUNTIME_DIR=" + (folder.path() / "runtime").string());
    env.push_back("PULSE_SERVER=" + server());
    daemon = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "-L",
                    "module-null-sink sink_name=testsink", "-L", "module-native-protocol-unix"},
                   env, "/dev/null");
    ASSERT_GT(daemon, 0) << "pulseaudio could not be started";
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(folder.path() / "runtime/pulse/native"); }));
    recorder = spawn({"parec", "--device=testsink.monitor", "--format=s16le", "--rate=48000", "--channels=1", "--raw"},
                     env, recording().string());
    ASSERT_GT(recorder, 0);
    ASSERT_TRUE(testing::eventually([&] {
      return std::filesystem::exists(recording()) && std::filesystem::file_size(recording()) > 0;
    }));
    setenv("PULSE_SERVER", server().c_str(), 1);
  }

  void TearDown() override {
    for (pid_t pid : {recorder, daemon}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

  std::string server() const { return "unix:" + (folder.path() / "runtime/pulse/native").string(); }
  std::filesystem::path recording() const { return folder.path() / "sink.raw"; }

  // How many recorded samples are louder than a quarter of the chime's amplitude.
  std::size_t loud_samples() {
    std::ifstream in(recording(), std::ios::binary);
    std::size_t loud = 0;
    std::int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) loud += std::abs(sample) > 1500 ? 1 : 0;
    return loud;
  }

  static pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> vars;
    for (const auto& var : env) vars.push_back(const_cast<char*>(var.c_str()));
    vars.push_back(nullptr);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
  }

  testing::TempFolder folder;
  pid_t daemon = -1;
  pid_t recorder = -1;
};

TEST_F(NullSink, OverlappingSoundsEachPlayToTheEndOnTheirOwnStream) {
  const std::vector<float> chime = chime_samples();
  Status first, second;
  std::thread a([&] { first = os::play_sound(chime, kChimeSampleRate); });
  std::thread b([&] { second = os::play_sound(chime, kChimeSampleRate); });
  a.join();
  b.join();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  // Once more on the kept library, after both streams were closed.
  ASSERT_TRUE(os::play_sound(chime, kChimeSampleRate));
  // The two overlapping chimes may partly cancel each other in the mix; the
  // last one, alone, is heard whole: most of its 19,200 samples are loud.
  EXPECT_TRUE(testing::eventually([&] { return loud_samples() > 19200 * 2 / 3; }))
      << "loud samples: " << loud_samples();
}

}  // namespace
}  // namespace zarnu
