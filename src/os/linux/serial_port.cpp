/*
 * Opens a serial device for exclusive raw use at a chosen baud rate, then reads and writes it
 * under a per-port timeout. open locks the device, sets termios and clears DTR and RTS before
 * wrapping the descriptor and timeout in a Handle. read waits with poll and sorts the outcome into
 * bytes, nothing, timeout, would-block or failure. write_all polls for room between short writes.
 * After close or a move the handle is null, and both calls report EBADF.
 */
#include "os/serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/os_error.hpp"
#include "os/linux/unique_fd.hpp"

namespace zarnu::os {

struct SerialPort::Handle {
  UniqueFd fd;
  std::chrono::milliseconds timeout;
};

namespace {

std::string system_message(int error) {
  char buffer[256] = {};
  // The GNU form of strerror_r returns a pointer to the message, which need not point into buffer.
  std::string text = strerror_r(error, buffer, sizeof buffer);
  auto first = text.find_first_not_of(" \t\r\n");
  auto last = text.find_last_not_of(" \t\r\n");
  // Leading and trailing whitespace is trimmed; an all-blank message becomes an empty string.
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Maps a numeric rate to its termios constant; a rate not listed, such as 14400, yields EINVAL,
// which open turns into its failure text.
std::expected<speed_t, int> speed_for(std::uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return std::unexpected(EINVAL);
  }
}

int poll_timeout(std::chrono::milliseconds timeout) { return static_cast<int>(timeout.count()); }

}  // namespace

Result<SerialPort> SerialPort::open(std::string_view device, std::uint32_t baud_rate,
                                                        std::chrono::milliseconds timeout) {
  const auto fail = [](int error) { return std::unexpected(system_message(error)); };
  if (device.empty()) return fail(ENOENT);
  // Non-blocking so that opening does not wait for a carrier and reads return at once; O_NOCTTY
  // keeps the device from becoming the controlling terminal.
  UniqueFd fd(::open(std::string(device).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fail(errno);
  // Like an unshared handle: a second opener of the same port is turned away.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  (void)::ioctl(fd.get(), TIOCEXCL);

  termios tio{};
  if (::tcgetattr(fd.get(), &tio) != 0) return fail(errno);
  auto speed = speed_for(baud_rate);
  if (!speed) return fail(speed.error());
  ::cfmakeraw(&tio);
  // Eight data bits, no parity, one stop bit and no hardware flow control, with the lines not
  // dropped on close; CLOCAL ignores modem status.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  // No software flow control and no translation of CR, NL or break, so each received byte arrives
  // unchanged.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
  // VMIN and VTIME of zero make read return whatever is waiting, possibly nothing; waiting is left
  // to poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0) return fail(errno);
  if (::tcsetattr(fd.get(), TCSANOW, &tio) != 0) return fail(errno);
  // A pseudo-terminal has no modem lines; only a real port can refuse this.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd.get(), TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) return fail(errno);
  return SerialPort(std::make_unique<Handle>(Handle{std::move(fd), timeout}));
}

SerialPort::SerialPort(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
SerialPort::SerialPort(SerialPort&&) noexcept = default;
SerialPort& SerialPort::operator=(SerialPort&&) noexcept = default;
SerialPort::~SerialPort() = default;

void SerialPort::close() { handle_.reset(); }

SerialRead SerialPort::read(std::span<std::uint8_t> buffer) {
  if (!handle_) return {SerialRead::Kind::Failed, 0, system_message(EBADF)};
  pollfd waiter{handle_->fd.get(), POLLIN, 0};
  // One poll of up to the timeout; a signal during the wait is reported as a timeout, so the
  // caller simply reads again.
  int ready = ::poll(&waiter, 1, poll_timeout(handle_->timeout));
  if (ready < 0) {
    if (errno == EINTR) return {SerialRead::Kind::TimedOut, 0, {}};
    return {SerialRead::Kind::Failed, 0, os_error_text(errno)};
  }
  if (ready == 0) return {SerialRead::Kind::TimedOut, 0, {}};
  ssize_t got = ::read(handle_->fd.get(), buffer.data(), buffer.size());
  if (got > 0) return {SerialRead::Kind::Bytes, static_cast<std::size_t>(got), {}};
  if (got == 0) {
    // A terminal whose device went away is hung up: it reads as empty for
    // ever instead of failing, so the hang-up counts as the failure.
    if (waiter.revents & (POLLHUP | POLLERR)) return {SerialRead::Kind::Failed, 0, os_error_text(EIO)};
    return {SerialRead::Kind::Nothing, 0, {}};
  }
  // A read that finds no data after poll said ready, or that a signal interrupts, becomes
  // WouldBlock.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {SerialRead::Kind::WouldBlock, 0, {}};
  return {SerialRead::Kind::Failed, 0, os_error_text(errno)};
}

Status SerialPort::write_all(std::span<const std::uint8_t> bytes) {
  if (!handle_) return std::unexpected(system_message(EBADF));
  while (!bytes.empty()) {
    ssize_t wrote = ::write(handle_->fd.get(), bytes.data(), bytes.size());
    if (wrote > 0) {
      // A short write moves the span forward and goes straight back to write.
      bytes = bytes.subspan(static_cast<std::size_t>(wrote));
      continue;
    }
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(os_error_text(errno));
    // When the output buffer is full, wait up to the timeout for room; the timeout starts afresh
    // after each wait, so a slow port that keeps taking bytes never times out as a whole.
    pollfd waiter{handle_->fd.get(), POLLOUT, 0};
    int ready = ::poll(&waiter, 1, poll_timeout(handle_->timeout));
    if (ready == 0) return std::unexpected(system_message(ETIMEDOUT));
    if (ready < 0 && errno != EINTR) return std::unexpected(os_error_text(errno));
  }
  return {};
}

}  // namespace zarnu::os
