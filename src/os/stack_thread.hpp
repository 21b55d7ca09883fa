#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace zarnu::os {

// Runs `work` on a new thread with the given stack size and waits for it.
// Fails only when the thread cannot be started.
Status run_on_thread_with_stack(std::size_t stack_size, std::function<void()> work);

}  // namespace zarnu::os
