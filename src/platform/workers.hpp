#pragma once
// Long-lived background work, one owner each.
//
// The threading rule of the program:
// - The main thread runs the window event loop and everything the toolkit
//   calls: set-up, window and tray handlers, page calls and most commands.
//   Window operations from any other thread are carried there by the
//   platform (post_to_main, or a blocking call that waits for the answer).
// - Short jobs run on the task run time (platform/tasks.hpp): coroutine
//   tasks on its worker threads, blocking work on its growing pool.
// - A long-lived worker (the caller-ID reader or listener, the delayed
//   start-up link, the second display's start-up wait, the update loop's
//   sleeper) is a `Worker`: a thread whose owner can ask it to stop and that
//   is joined when its owner goes. A worker polls its stop token between
//   waits; nobody else touches what it was started with.
// - Shared state lives in records of the app's state registry, each under a
//   mutex of its own; no lock is held while another is taken.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace zarnu {

// Waits `duration`, or less when `stop` is requested first. True when the
// whole time passed.
bool wait_unless_stopped(const std::stop_token& stop, std::chrono::nanoseconds duration);

// One thread running `body(stop_token)`. The destructor requests the stop and
// joins, so a worker never outlives its owner. The one exception is an owner
// that goes on the worker's own thread (the worker dropped the last handle to
// what owns it): that thread cannot wait for itself, so it is let go to finish
// its body alone, and the body must then touch nothing the owner held.
class Worker {
 public:
  Worker() = default;
  explicit Worker(std::function<void(std::stop_token)> body);
  Worker(Worker&& other) noexcept = default;
  Worker& operator=(Worker&& other) noexcept;
  ~Worker() { let_go(); }

  void request_stop() { thread_.request_stop(); }
  bool running() const { return done_ && !done_->load(); }

 private:
  // Stops and joins the thread, or detaches it when called on that thread.
  void let_go() noexcept;

  std::shared_ptr<std::atomic<bool>> done_;
  std::jthread thread_;
};

// The one current worker of a kind, and the retired ones that still finish
// their current wait. Replacing the current worker asks it to stop without
// waiting for it; finished retired workers are joined on the next change.
class WorkerSlot {
 public:
  WorkerSlot() = default;
  WorkerSlot(const WorkerSlot&) = delete;
  WorkerSlot& operator=(const WorkerSlot&) = delete;

  // Retires the current worker (if any) and makes `next` current; an empty
  // `next` only retires.
  void replace(Worker next);
  // Retires the current worker.
  void retire() { replace(Worker{}); }
  // How many workers, current or retired, still run.
  std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  Worker current_;
  std::list<Worker> retired_;
};

}  // namespace zarnu
