#pragma once
#include <glib.h>

#include <atomic>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "base/result.hpp"

namespace zarnu::gtk {

// Carries work to the thread that runs the GLib main loop. Work posted from
// that thread itself runs inline when a result is wanted, so the loop never
// waits for itself.
class MainThread {
 public:
  MainThread() : id_(std::this_thread::get_id()) {}

  bool is_current() const { return std::this_thread::get_id() == id_; }

  // Once the loop has ended nothing would run posted work; callers that wait
  // for a result get an error instead of hanging.
  void set_loop_running(bool running) { loop_running_.store(running); }
  bool loop_running() const { return loop_running_.load(); }

  void post(std::function<void()> job) const {
    auto owned = std::make_unique<std::function<void()>>(std::move(job));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        owned.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // Runs `work` on the main thread and hands its result back. `work` returns a
  // Result<T>.
  template <class F>
  auto call(F&& work) const -> std::invoke_result_t<F> {
    using Result = std::invoke_result_t<F>;
    if (is_current()) return work();
    if (!loop_running()) return Result(std::unexpect, std::string("the event loop is not running"));
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    post([promise, work = std::forward<F>(work)]() mutable { promise->set_value(work()); });
    return future.get();
  }

 private:
  std::thread::id id_;
  std::atomic<bool> loop_running_{false};
};

}  // namespace zarnu::gtk
