#include "platform/tasks.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "base/log.hpp"

namespace zarnu {

namespace {

constexpr int kWorkerThreads = 2;
// An idle blocking thread waits this long for more work before it ends.
constexpr std::chrono::seconds kBlockingIdle{10};

// The run time lives until the process ends and is never torn down: its
// threads are detached, and a task may still be waiting (an update loop sleeps
// for hours) when the process exits, so there is nothing to join.
template <class T>
class Immortal {
 public:
  Immortal() { new (storage_) T(); }
  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

class BlockingPool {
 public:
  void submit(std::move_only_function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    // Idle threads count down only once they wake, so compare with every job
    // still queued, not just this one.
    if (jobs_.size() <= idle_) {
      ready_.notify_one();
      return;
    }
    lock.unlock();
    std::thread([this] { serve(); }).detach();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      while (jobs_.empty()) {
        ++idle_;
        bool woken = ready_.wait_for(lock, kBlockingIdle, [this] { return !jobs_.empty(); });
        --idle_;
        if (!woken) return;
      }
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::move_only_function<void()>> jobs_;
  std::size_t idle_ = 0;
};

class Runtime {
 public:
  Runtime() : guard_(boost::asio::make_work_guard(context_)) {
    for (int i = 0; i < kWorkerThreads; ++i) {
      std::thread([this] { context_.run(); }).detach();
    }
  }
  boost::asio::any_io_executor executor() { return context_.get_executor(); }
  BlockingPool& blocking() { return blocking_; }

 private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  BlockingPool blocking_;
};

Runtime& runtime() {
  static Immortal<Runtime> instance;
  return instance.get();
}

}  // namespace

boost::asio::any_io_executor task_executor() { return runtime().executor(); }

void spawn_async_task(boost::asio::awaitable<void> task) { spawn_async_task(runtime().executor(), std::move(task)); }

void spawn_async_task(boost::asio::any_io_executor executor, boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(std::move(executor), std::move(task), [](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      log_message(LogLevel::Error, kLogLib, std::string("async task failed: ") + e.what());
    } catch (...) {
      log_message(LogLevel::Error, kLogLib, "async task failed");
    }
  });
}

namespace detail {
void submit_blocking_job(std::move_only_function<void()> job) { runtime().blocking().submit(std::move(job)); }
}  // namespace detail

}  // namespace zarnu
