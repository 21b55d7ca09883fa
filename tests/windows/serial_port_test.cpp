#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/os_error.hpp"
#include "os/serial_port.hpp"
#include "windows/host_program.hpp"

namespace zarnu::os {
namespace {

using zarnu::testing::host_file_exists;
using zarnu::testing::run_host_shell;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A pseudo-terminal pair that plays a modem, made by socat on the host and
// put into the prefix as COM41 (the program's side) and COM42 (the modem's).
class WineModem : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !host_file_exists("/usr/bin/socat")) GTEST_SKIP() << "no socat";
    devices_ = std::string(prefix) + "/dosdevices";
    pid_file_ = devices_ + "/zarnu-modem-" + std::to_string(::GetCurrentProcessId()) + ".pid";
    ASSERT_TRUE(run_host_shell("{ socat pty,raw,echo=0,link=" + devices_ + "/com41 pty,raw,echo=0,link=" + devices_ +
                               "/com42 </dev/null >/dev/null 2>&1 & echo $! >" + pid_file_ +
                               "; }; for i in $(seq 200); do [ -e " + devices_ + "/com42 ] && break; sleep 0.025; done; [ -e " +
                               devices_ + "/com41 ] && [ -e " + devices_ + "/com42 ]"));
    started_ = true;
  }
  void TearDown() override {
    if (started_) run_host_shell("kill $(cat " + pid_file_ + "); rm -f " + pid_file_ + " " + devices_ + "/com41 " + devices_ + "/com42");
  }

  // The modem's side, as a plain handle: it reads what the program wrote.
  static std::string modem_reads(std::size_t count) {
    HANDLE modem = ::CreateFileW(L"\\\\.\\COM42", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (modem == INVALID_HANDLE_VALUE) return "cannot open COM42";
    std::string got(count, '\0');
    DWORD read = 0;
    std::size_t done = 0;
    while (done < count && ::ReadFile(modem, got.data() + done, static_cast<DWORD>(count - done), &read, nullptr) && read > 0)
      done += read;
    ::CloseHandle(modem);
    got.resize(done);
    return got;
  }

  static bool modem_writes(std::string_view text) {
    HANDLE modem = ::CreateFileW(L"\\\\.\\COM42", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (modem == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(modem, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    ::CloseHandle(modem);
    return ok;
  }

  std::string devices_;
  std::string pid_file_;
  bool started_ = false;
};

TEST_F(WineModem, WritesAndReadsRawBytesAndHoldsThePortAlone) {
  auto port = SerialPort::open("COM41", 9600, std::chrono::milliseconds(200));
  ASSERT_TRUE(port.has_value()) << port.error();
  ASSERT_TRUE(port->write_all(bytes_of("AT+VCID=1\r")).has_value());
  EXPECT_EQ(modem_reads(10), "AT+VCID=1\r");

  // Nothing there yet: the read gives up after the time-out.
  std::vector<std::uint8_t> buffer(256);
  EXPECT_EQ(port->read(buffer).kind, SerialRead::Kind::TimedOut);

  const std::string line("NMBR = 09121234567\r\n\x00\xff", 22);
  ASSERT_TRUE(modem_writes(line));
  std::string got;
  for (int i = 0; i < 20 && got.size() < line.size(); ++i) {
    auto read = port->read(buffer);
    ASSERT_NE(read.kind, SerialRead::Kind::Failed) << read.error;
    if (read.kind == SerialRead::Kind::Bytes) got.append(reinterpret_cast<char*>(buffer.data()), read.count);
  }
  EXPECT_EQ(got, line);

  // (Windows holds a port for one opener only; Wine does not, so that is not
  // tested here.) Closed, it opens again.
  port->close();
  auto after = SerialPort::open("COM41", 9600);
  EXPECT_TRUE(after.has_value()) << after.error();
}

// The system's message for a code, without the code.
std::string message_of(DWORD code) {
  std::string text = os_error_text(static_cast<int>(code));
  return text.erase(text.rfind(" (os error"));
}

TEST(WindowsSerialPort, AMissingPortGivesTheSystemsMessageAlone) {
  // COM13 is written as a device path of its own, COM12 gets the prefix.
  for (const char* name : {"COM12", "\\\\.\\COM13"}) {
    auto port = SerialPort::open(name, 9600);
    ASSERT_FALSE(port.has_value()) << name;
    EXPECT_EQ(port.error(), message_of(ERROR_FILE_NOT_FOUND)) << name;
  }
  auto unnamed = SerialPort::open("", 9600);
  ASSERT_FALSE(unnamed.has_value());
  EXPECT_FALSE(unnamed.error().empty());
  EXPECT_EQ(unnamed.error().find("(os error"), std::string::npos) << unnamed.error();
}

}  // namespace
}  // namespace zarnu::os
