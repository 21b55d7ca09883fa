/*
 * Runs a job on a new thread created with a chosen stack size and waits for it to finish. A
 * failing pthread call's code becomes its system message as the error.
 */
#include "os/stack_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace zarnu::os {

Status run_on_thread_with_stack(std::size_t stack_size, std::function<void()> work) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(std::string(std::strerror(error)));
  // Destroys the attributes on every return from here on, including the failing ones below.
  struct AttributesGuard {
    pthread_attr_t* attributes;
    ~AttributesGuard() { pthread_attr_destroy(attributes); }
  } guard{&attributes};
  if (int error = pthread_attr_setstacksize(&attributes, stack_size); error != 0)
    return std::unexpected(std::string(std::strerror(error)));
  pthread_t thread;
  auto entry = [](void* job) -> void* {
    (*static_cast<std::function<void()>*>(job))();
    return nullptr;
  };
  // The captureless lambda converts to the plain function pointer pthread_create takes. Passing
  // &work is sound because the join below waits for the thread before work goes out of scope.
  if (int error = pthread_create(&thread, &attributes, entry, &work); error != 0)
    return std::unexpected(std::string(std::strerror(error)));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace zarnu::os
