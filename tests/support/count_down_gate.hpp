#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zarnu::testing {

// std::latch's count-down and wait, on a mutex and a condition variable.
// The cross toolchain's std::latch waits through the library's atomic wait,
// which under Wine now and then misses its wake-up and hangs for good; tests
// that also run on Windows use this instead.
class CountDownGate {
 public:
  explicit CountDownGate(std::ptrdiff_t count) : count_(count) {}
  CountDownGate(const CountDownGate&) = delete;
  CountDownGate& operator=(const CountDownGate&) = delete;

  void count_down() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) open_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    open_.wait(lock, [this] { return count_ <= 0; });
  }
  void arrive_and_wait() {
    count_down();
    wait();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  std::ptrdiff_t count_;
};

}  // namespace zarnu::testing
