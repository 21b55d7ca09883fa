/*
 * Implements the stop-aware wait and the lifetimes of Worker and WorkerSlot. A Worker's thread
 * sets a shared done flag after its body returns; `running()` reads that flag without touching the
 * thread, and WorkerSlot uses it to tell retired workers that still run from those it can join at
 * once.
 */
#include "platform/workers.hpp"

#include <atomic>

namespace zarnu {

bool wait_unless_stopped(const std::stop_token& stop, std::chrono::nanoseconds duration) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate is never true, so the wait ends only when the time runs out or a stop is
  // requested; the local mutex exists only because the wait needs a lock.
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

Worker::Worker(std::function<void(std::stop_token)> body) : done_(std::make_shared<std::atomic<bool>>(false)) {
  // The flag is held through a shared pointer, so it outlives a move of the Worker and the thread
  // never refers to the Worker object.
  thread_ = std::jthread([body = std::move(body), done = done_](std::stop_token stop) {
    body(stop);
    done->store(true);
  });
}

Worker& Worker::operator=(Worker&& other) noexcept {
  if (this != &other) {
    // The thread held so far is stopped and joined before the other's is taken over, so it is not
    // left running unowned.
    let_go();
    done_ = std::move(other.done_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void Worker::let_go() noexcept {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  // A thread cannot join itself (join would throw), so on its own thread it is detached instead.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void WorkerSlot::replace(Worker next) {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    current_.request_stop();
    retired_.push_back(std::move(current_));
    current_ = std::move(next);
    for (auto it = retired_.begin(); it != retired_.end();) {
      if (it->running()) {
        ++it;
      } else {
        auto done = it++;
        // Splicing moves the node without destroying it; the finished workers are destroyed, and
        // so joined, when `finished` goes out of scope after the lock is released.
        finished.splice(finished.end(), retired_, done);
      }
    }
  }
  // Joined outside the lock; these have ended already, so the join is short.
}

std::size_t WorkerSlot::running() const {
  std::lock_guard lock(mutex_);
  std::size_t count = current_.running() ? 1 : 0;
  for (const auto& worker : retired_) count += worker.running() ? 1 : 0;
  return count;
}

}  // namespace zarnu
