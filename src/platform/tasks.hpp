#pragma once
// The shared async run time: coroutine tasks on worker threads, and a pool of
// threads for blocking work that a task awaits without holding up the workers.
// Include this header, not Boost's, for boost::asio::awaitable: Boost 1.74's
// awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zarnu {

// Starts `task` on the run time (created on first use, alive until the process
// ends) and returns at once. An exception that escapes a task is logged.
void spawn_async_task(boost::asio::awaitable<void> task);

// The same on `executor`, which runs on the run time's threads (a strand of
// task_executor(), say, so that the task's steps never run at once).
void spawn_async_task(boost::asio::any_io_executor executor, boost::asio::awaitable<void> task);

// The executor of the run time's worker threads, for timers and the like.
boost::asio::any_io_executor task_executor();

namespace detail {
// Runs `job` on a thread of the blocking pool. The pool grows when every
// thread is busy, so a long wait never blocks another job.
void submit_blocking_job(std::move_only_function<void()> job);
}  // namespace detail

namespace detail {
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> await_blocking_job(std::unique_ptr<F> work) {
  using Result = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<Result>) {
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::exception_ptr)>(
        [](auto handler, std::unique_ptr<F> job) {
          submit_blocking_job([handler = std::move(handler), job = std::move(job)]() mutable {
            std::exception_ptr error;
            try {
              (*job)();
            } catch (...) {
              error = std::current_exception();
            }
            auto executor = boost::asio::get_associated_executor(handler);
            boost::asio::post(executor, [handler = std::move(handler), error = std::move(error)]() mutable { std::move(handler)(error); });
          });
        },
        boost::asio::use_awaitable, std::move(work));
  } else {
    auto result = co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                void(std::exception_ptr, std::optional<Result>)>(
        [](auto handler, std::unique_ptr<F> job) {
          submit_blocking_job([handler = std::move(handler), job = std::move(job)]() mutable {
            std::exception_ptr error;
            std::optional<Result> value;
            try {
              value.emplace((*job)());
            } catch (...) {
              error = std::current_exception();
            }
            auto executor = boost::asio::get_associated_executor(handler);
            boost::asio::post(executor, [handler = std::move(handler), error = std::move(error), value = std::move(value)]() mutable {
              std::move(handler)(error, std::move(value));
            });
          });
        },
        boost::asio::use_awaitable, std::move(work));
    co_return std::move(*result);
  }
}
}  // namespace detail

// Runs `job` on the blocking pool and resumes the awaiting task with its result
// on the task's own executor. An exception thrown by `job` is rethrown to the
// awaiting task.
//
// With g++ 12, make a job that captures values a named local and move it in:
//   auto send = [bytes = std::move(bytes)] { ... };
//   auto sent = co_await run_blocking_job(std::move(send));
// A lambda with captures written inside the co_await expression itself is
// copied into the coroutine frame without its move constructor, and a short
// string it captured then points at the old place.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking_job(F job) {
  return detail::await_blocking_job(std::make_unique<F>(std::move(job)));
}

}  // namespace zarnu
