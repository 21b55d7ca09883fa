#include "os/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "os/linux/unique_fd.hpp"
#include "os/hand_over_queue.hpp"
#include "os/os_error.hpp"
#include "os/private_folder.hpp"

namespace zarnu::os {

namespace {

using namespace std::chrono_literals;

constexpr int kConnectTries = 40;
constexpr auto kConnectPause = 25ms;
constexpr int kAckWaitMs = 10'000;
constexpr std::uint32_t kMaxMessage = 8 * 1024 * 1024;
constexpr char kAck = 1;
// Hand-overs served at once; more wait in the backlog for a free place.
constexpr std::size_t kMaxClients = 32;

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) return std::unexpected("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool same_user_peer(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

// Waits for `fd` to become readable (or writable) within `timeout_ms`.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd one{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&one, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool read_exactly(int fd, char* out, std::size_t size, int timeout_ms) {
  while (size > 0) {
    if (!wait_for(fd, POLLIN, timeout_ms)) return false;
    ssize_t got = ::read(fd, out, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string framed(std::string_view payload) {
  std::string out;
  auto size = static_cast<std::uint32_t>(payload.size());
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((size >> shift) & 0xff);
  out += payload;
  return out;
}

// The second start's side: finds the listener, checks that it is ours, and
// hands over. Every outcome ends the second start.
void hand_over(const sockaddr_un& address, const SecondStart& self) {
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kConnectPause);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) continue;
    // Arguments may carry links; they go to no other user's process.
    if (!same_user_peer(fd.get())) return;
    // A running instance that stops reading holds this start no longer than its answer may take.
    const timeval limit{kAckWaitMs / 1000, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (!write_all(fd.get(), framed(encode_second_start(self)))) return;
    char ack = 0;
    read_exactly(fd.get(), &ack, 1, kAckWaitMs);
    return;
  }
}

}  // namespace

class SingleInstance::Listener {
 public:
  Listener(UniqueFd lock, UniqueFd socket, UniqueFd stop, std::filesystem::path socket_path,
           std::chrono::milliseconds hand_over_limit)
      : lock_(std::move(lock)),
        socket_(std::move(socket)),
        stop_(std::move(stop)),
        socket_path_(std::move(socket_path)),
        hand_over_limit_(hand_over_limit) {}

  ~Listener() {
    if (thread_.joinable()) {
      std::uint64_t one = 1;
      [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof(one));
      thread_.join();
    }
    ::unlink(socket_path_.c_str());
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
  using Clock = std::chrono::steady_clock;

  // One connection whose hand-over has not come whole yet. It has one
  // deadline for all of it, however it trickles in.
  struct Client {
    UniqueFd fd;
    Clock::time_point deadline;
    std::string received;  // the size header, then the payload
  };

  // Every client is served side by side, so one that stalls holds up no one:
  // it is dropped at its deadline while the others go on.
  void serve() {
    std::vector<Client> clients;
    while (true) {
      const auto now = Clock::now();
      std::erase_if(clients, [&](const Client& client) { return client.deadline <= now; });

      std::vector<pollfd> fds;
      fds.push_back({stop_.get(), POLLIN, 0});
      // A full house leaves new connections in the backlog until a place is free.
      const bool accepting = clients.size() < kMaxClients;
      fds.push_back({accepting ? socket_.get() : -1, POLLIN, 0});
      int timeout_ms = -1;
      for (const auto& client : clients) {
        fds.push_back({client.fd.get(), POLLIN, 0});
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(client.deadline - now).count();
        timeout_ms = timeout_ms < 0 ? static_cast<int>(left) : std::min(timeout_ms, static_cast<int>(left));
      }
      if (::poll(fds.data(), fds.size(), timeout_ms) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents != 0) return;

      std::vector<Client> going_on;
      for (std::size_t i = 0; i < clients.size(); ++i) {
        if (fds[i + 2].revents == 0 || take_more(clients[i])) going_on.push_back(std::move(clients[i]));
      }
      clients = std::move(going_on);

      if (fds[1].revents & POLLIN) {
        UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client) continue;
        if (!same_user_peer(client.get())) {
          log_message(LogLevel::Warn, kLogLib, "single instance: refused a hand-over from another user");
          continue;
        }
        clients.push_back({std::move(client), Clock::now() + hand_over_limit_, {}});
      }
    }
  }

  // Reads what the client has sent so far; false once it is done with, whole
  // or broken.
  bool take_more(Client& client) {
    char buffer[65536];
    for (;;) {
      const std::size_t wanted = wanted_bytes(client.received);
      if (wanted == 0) return false;  // an announced size above the limit
      const ssize_t got = ::read(client.fd.get(), buffer, std::min(sizeof buffer, wanted - client.received.size()));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (got <= 0) return false;
      client.received.append(buffer, static_cast<std::size_t>(got));
      if (client.received.size() < 4 || client.received.size() < wanted_bytes(client.received)) continue;
      auto start = decode_second_start(std::string_view(client.received).substr(4));
      if (!start) return false;
      // The second start waits for this byte before it ends; a full buffer
      // on its side is its own loss.
      [[maybe_unused]] auto acked = ::send(client.fd.get(), &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      queue_.deliver(std::move(*start));
      return false;
    }
  }

  // The whole message's length once its header is in (header included); the
  // header's own length before; 0 for a size above the limit.
  static std::size_t wanted_bytes(std::string_view received) {
    if (received.size() < 4) return 4;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= std::uint32_t{static_cast<unsigned char>(received[i])} << (8 * i);
    if (size > kMaxMessage) return 0;
    return 4 + std::size_t{size};
  }


  UniqueFd lock_;
  UniqueFd socket_;
  UniqueFd stop_;
  std::filesystem::path socket_path_;
  std::chrono::milliseconds hand_over_limit_;
  HandOverQueue queue_;
  std::thread thread_;
};

SingleInstance::SingleInstance(std::unique_ptr<Listener> listener) : listener_(std::move(listener)) {}
SingleInstance::~SingleInstance() = default;

void SingleInstance::on_second_start(std::function<void(SecondStart)> handler) {
  listener_->set_handler(std::move(handler));
}

Result<std::filesystem::path> single_instance_folder(std::string_view name,
                                                                         const EnvLookup& env) {
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/') {
    struct stat info {};
    if (::lstat(runtime->c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) == 0) {
      return std::filesystem::path(*runtime);
    }
  }
  return private_folder_in(temp_folder(), std::string(name) + "-" + std::to_string(::geteuid()));
}

Result<std::unique_ptr<SingleInstance>> claim_single_instance(const std::filesystem::path& folder,
                                                              std::string_view name, const SecondStart& self,
                                                              std::chrono::milliseconds hand_over_limit) {
  const auto socket_path = folder / (std::string(name) + ".sock");
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());

  // Whoever holds the lock is the running instance; the kernel lets it go when
  // that process ends, however it ends.
  const auto lock_path = folder / (std::string(name) + ".lock");
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(os_error_text(errno));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(os_error_text(errno));
    hand_over(*address, self);
    return nullptr;
  }

  // A socket file left by an instance that died is in the way.
  if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error_text(errno));
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(os_error_text(errno));
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
      ::listen(socket.get(), 16) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  if (!stop) return std::unexpected(os_error_text(errno));
  auto listener = std::make_unique<SingleInstance::Listener>(std::move(lock), std::move(socket), std::move(stop),
                                                             socket_path, hand_over_limit);
  if (auto started = listener->start(); !started) return std::unexpected(started.error());
  return std::make_unique<SingleInstance>(std::move(listener));
}

}  // namespace zarnu::os
