#include "os/single_instance.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "os/hand_over_queue.hpp"
#include "os/os_error.hpp"
#include "os/private_folder.hpp"
#include "os/windows/unique_handle.hpp"
#include "os/windows/user_sid.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

using namespace std::chrono_literals;

constexpr int kConnectTries = 40;
constexpr auto kConnectPause = 25ms;
constexpr DWORD kAckWaitMs = 10'000;
constexpr std::uint32_t kMaxMessage = 8 * 1024 * 1024;
constexpr char kAck = 1;

std::unexpected<std::string> failure(DWORD code) { return std::unexpected(os_error_text(static_cast<int>(code))); }

// The lock and the pipe are named after the user, and the pipe also after
// the session, since pipe names are machine-wide while "Local\" names are
// the session's own.
struct Names {
  std::wstring mutex;
  std::wstring pipe;
};

Result<Names> names_for(std::string_view name) {
  auto user = current_user_sid();
  auto user_text = user ? sid_text(*user) : std::nullopt;
  if (!user_text) return failure(ERROR_ACCESS_DENIED);
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return failure(::GetLastError());
  const std::wstring base = to_wide(name) + L"-" + *user_text;
  return Names{L"Local\\" + base, L"\\\\.\\pipe\\" + base + L"-" + std::to_wstring(session)};
}

// One overlapped transfer on a pipe, waited for at most `timeout_ms`; a
// transfer that does not finish in time is cancelled.
bool transfer(HANDLE pipe, bool reading, char* data, DWORD size, DWORD timeout_ms) {
  while (size > 0) {
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD done = 0;
    BOOL ok = reading ? ::ReadFile(pipe, data, size, nullptr, &overlapped)
                      : ::WriteFile(pipe, data, size, nullptr, &overlapped);
    if (!ok && ::GetLastError() != ERROR_IO_PENDING) return false;
    if (::WaitForSingleObject(event.get(), timeout_ms) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe, &overlapped);
      ::GetOverlappedResult(pipe, &overlapped, &done, TRUE);
      return false;
    }
    if (!::GetOverlappedResult(pipe, &overlapped, &done, FALSE) || done == 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

std::string framed(std::string_view payload) {
  std::string out;
  const auto size = static_cast<std::uint32_t>(payload.size());
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((size >> shift) & 0xff);
  out += payload;
  return out;
}

void hand_over(const std::wstring& pipe_name, const SecondStart& self) {
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kConnectPause);
    // Identification only: the running instance may learn who we are, not act as us.
    UniqueHandle pipe(::CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe) continue;
    // Arguments may carry links; they go to no other user's process.
    ULONG server = 0;
    if (!::GetNamedPipeServerProcessId(pipe.get(), &server) || !process_runs_as_current_user(server)) return;
    std::string message = framed(encode_second_start(self));
    if (!transfer(pipe.get(), false, message.data(), static_cast<DWORD>(message.size()), kAckWaitMs)) return;
    char ack = 0;
    transfer(pipe.get(), true, &ack, 1, kAckWaitMs);
    return;
  }
}

}  // namespace

class SingleInstance::Listener {
 public:
  Listener(UniqueHandle lock, UniqueHandle pipe, UniqueHandle stop, std::chrono::milliseconds limit)
      : lock_(std::move(lock)), pipe_(std::move(pipe)), stop_(std::move(stop)), limit_(limit) {}

  ~Listener() {
    if (thread_.joinable()) {
      ::SetEvent(stop_.get());
      thread_.join();
    }
  }

  Status start() {
    try {
      thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error& error) {
      return std::unexpected(std::string(error.what()));
    }
    return {};
  }

  void set_handler(std::function<void(SecondStart)> handler) { queue_.set_handler(std::move(handler)); }

 private:
  void serve() {
    UniqueHandle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!connected) return;
    while (true) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = connected.get();
      ::ResetEvent(connected.get());
      bool ready = false;
      if (::ConnectNamedPipe(pipe_.get(), &overlapped)) {
        ready = true;
      } else if (::GetLastError() == ERROR_PIPE_CONNECTED) {
        ready = true;
      } else if (::GetLastError() != ERROR_IO_PENDING) {
        return;
      }
      if (!ready) {
        HANDLE waits[2] = {connected.get(), stop_.get()};
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0) {
          ::CancelIoEx(pipe_.get(), &overlapped);
          DWORD ignored = 0;
          ::GetOverlappedResult(pipe_.get(), &overlapped, &ignored, TRUE);
          return;
        }
        DWORD ignored = 0;
        if (!::GetOverlappedResult(pipe_.get(), &overlapped, &ignored, FALSE)) {
          ::DisconnectNamedPipe(pipe_.get());
          continue;
        }
      }
      take_one();
      ::DisconnectNamedPipe(pipe_.get());
    }
  }

  // One hand-over, from its connection to its last byte, within the limit:
  // the pipe has a single instance, so a peer that stalls holds up the next.
  void take_one() {
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    const auto time_left = [deadline] {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
    };
    ULONG client = 0;
    if (!::GetNamedPipeClientProcessId(pipe_.get(), &client) || !process_runs_as_current_user(client)) {
      log_message(LogLevel::Warn, kLogLib, "single instance: refused a hand-over from another user");
      return;
    }
    char header[4];
    if (!transfer(pipe_.get(), true, header, sizeof header, time_left())) return;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= std::uint32_t{static_cast<unsigned char>(header[i])} << (8 * i);
    if (size > kMaxMessage) return;
    std::string payload(size, '\0');
    if (size > 0 && !transfer(pipe_.get(), true, payload.data(), size, time_left())) return;
    auto start = decode_second_start(payload);
    if (!start) return;
    char ack = kAck;
    transfer(pipe_.get(), false, &ack, 1, time_left());
    // The peer has its answer before the pipe is cut.
    ::FlushFileBuffers(pipe_.get());
    queue_.deliver(std::move(*start));
  }


  UniqueHandle lock_;
  UniqueHandle pipe_;
  UniqueHandle stop_;
  std::chrono::milliseconds limit_;
  HandOverQueue queue_;
  std::thread thread_;
};

SingleInstance::SingleInstance(std::unique_ptr<Listener> listener) : listener_(std::move(listener)) {}
SingleInstance::~SingleInstance() = default;

void SingleInstance::on_second_start(std::function<void(SecondStart)> handler) {
  listener_->set_handler(std::move(handler));
}

// Windows keeps the lock and the pipe in the kernel's namespaces, so no folder
// is made; the temporary folder is named only to fill the interface.
Result<std::filesystem::path> single_instance_folder(std::string_view, const EnvLookup& env) {
  return temp_folder(env);
}

Result<std::unique_ptr<SingleInstance>> claim_single_instance(const std::filesystem::path&, std::string_view name,
                                                             const SecondStart& self,
                                                             std::chrono::milliseconds hand_over_limit) {
  auto names = names_for(name);
  if (!names) return std::unexpected(names.error());
  OwnerOnlySecurity security;
  if (!security) return failure(ERROR_ACCESS_DENIED);

  // Whoever holds the named lock is the running instance; the system lets it
  // go when that process ends, however it ends.
  UniqueHandle lock(::CreateMutexW(security.attributes(), FALSE, names->mutex.c_str()));
  if (!lock) return failure(::GetLastError());
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    hand_over(names->pipe, self);
    return nullptr;
  }

  // The first instance of the pipe: a program that took the name before us
  // makes the claim fail instead of receiving our hand-overs.
  UniqueHandle pipe(::CreateNamedPipeW(names->pipe.c_str(),
                                       PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                       4096, 4096, 0, security.attributes()));
  if (!pipe) return failure(::GetLastError());
  UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop) return failure(::GetLastError());
  auto listener = std::make_unique<SingleInstance::Listener>(std::move(lock), std::move(pipe), std::move(stop),
                                                             hand_over_limit);
  if (auto started = listener->start(); !started) return std::unexpected(started.error());
  return std::make_unique<SingleInstance>(std::move(listener));
}

}  // namespace zarnu::os
