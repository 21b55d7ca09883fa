#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "os/folders.hpp"

namespace zarnu::os {

// What a second start hands to the running process.
struct SecondStart {
  std::vector<std::string> args;  // element 0 is the program path it was started with
  std::string cwd;
};

// The running (first) process's end: a listening socket that accepts
// hand-overs only from processes of the same user.
class SingleInstance {
 public:
  class Listener;
  explicit SingleInstance(std::unique_ptr<Listener> listener);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Hand-overs reach `handler` on the listener's own thread, in the order they
  // came; those that came before a handler was set are delivered to it first.
  void on_second_start(std::function<void(SecondStart)> handler);

 private:
  std::unique_ptr<Listener> listener_;
};

// The folder for the socket: $XDG_RUNTIME_DIR when it is a folder of this
// user's, else a private folder of ours in the temporary folder.
Result<std::filesystem::path> single_instance_folder(std::string_view name,
                                                                         const EnvLookup& env = process_env);

// How long the running instance gives one second start, from its connection
// to its last byte, before it drops it.
inline constexpr std::chrono::milliseconds kHandOverLimit{2000};

// Becomes the running instance (a SingleInstance), or hands `self` to the one
// that runs and gives back nullptr; the caller then ends. When the lock is held
// but no listener answers within about a second, `self` is dropped and nullptr
// is returned all the same. `name` names the lock and socket files in `folder`.
// The running instance serves hand-overs side by side, each within
// `hand_over_limit`, so a stalled one delays no other.
Result<std::unique_ptr<SingleInstance>> claim_single_instance(
    const std::filesystem::path& folder, std::string_view name, const SecondStart& self,
    std::chrono::milliseconds hand_over_limit = kHandOverLimit);

// The wire form of a hand-over; exposed for tests.
std::string encode_second_start(const SecondStart& start);
Result<SecondStart> decode_second_start(std::string_view bytes);

}  // namespace zarnu::os
