#pragma once
#include <condition_variable>
#include <stop_token>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/fake/fake_platform.hpp"

namespace zarnu::testing {

// The in-memory desktop with a main thread of its own, as a real backend has:
// jobs posted from other threads wait their turn there, so every post is a
// trip that can be counted, held and let go. Window operations stay in memory.
class MainLoopPlatform : public FakePlatform {
 public:
  MainLoopPlatform() : loop_([this](std::stop_token stop) { run(stop); }) {}

  void post_to_main(std::function<void()> job) override {
    std::lock_guard lock(jobs_mutex_);
    jobs_.push_back(std::move(job));
    ++trips_;
    wake_.notify_all();
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == loop_.get_id(); }

  // While held, posted jobs wait.
  void hold() {
    std::lock_guard lock(jobs_mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(jobs_mutex_);
    held_ = false;
    wake_.notify_all();
  }
  std::size_t trips() {
    std::lock_guard lock(jobs_mutex_);
    return trips_;
  }
  std::size_t waiting() {
    std::lock_guard lock(jobs_mutex_);
    return jobs_.size();
  }

 private:
  void run(std::stop_token stop) {
    std::unique_lock lock(jobs_mutex_);
    while (!stop.stop_requested()) {
      if (!wake_.wait(lock, stop, [&] { return !held_ && !jobs_.empty(); })) break;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
  }

  std::mutex jobs_mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t trips_ = 0;
  bool held_ = false;
  std::jthread loop_;  // last: it stops and ends before the rest goes
};

}  // namespace zarnu::testing
