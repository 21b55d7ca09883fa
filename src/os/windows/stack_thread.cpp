#include "os/stack_thread.hpp"

#include <windows.h>

#include "os/os_error.hpp"
#include "os/windows/unique_handle.hpp"

namespace zarnu::os {

Status run_on_thread_with_stack(std::size_t stack_size, std::function<void()> work) {
  auto entry = [](void* job) -> DWORD {
    (*static_cast<std::function<void()>*>(job))();
    return 0;
  };
  // The size is what the thread may grow to, not what it takes at once.
  UniqueHandle thread(::CreateThread(nullptr, stack_size, entry, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return std::unexpected(os_error_text(static_cast<int>(::GetLastError())));
  ::WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

}  // namespace zarnu::os
