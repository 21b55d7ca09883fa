/*
 * Drives the serial caller-id reader end to end over a socat pseudo-terminal pair: SetUp starts
 * the modem and a main window on a fake platform, a test starts the reader on the app side, and
 * answer_modem opens the other side and checks the command the reader sends first. Tests then
 * write modem lines and read the numbers back from the events the reader posted to the fake
 * platform, waiting for a marker number so that all earlier input is known to be handled. Captured
 * log lines show how often the port was opened and which failures were reported. TearDown retires
 * the reader and waits for its worker to end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "callerid/caller_id_workers.hpp"
#include "support/socat_modem.hpp"
#include "os/serial_port.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/eventually.hpp"
#include "unit/callerid/worker_probe.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;

using testing::eventually;

class SerialModemReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::SocatModem::available()) GTEST_SKIP() << "socat is not installed";
    ASSERT_TRUE(modem.start());
    WindowParams main;
    main.label = "main";
    ASSERT_TRUE(platform->create_window(main));
  }
  void TearDown() override {
    // Restarting with default settings retires the reader a test started, and the probe waits
    // until its worker has ended, so no reader thread outlives the fixture's members.
    start_caller_id(app, CallerIdSettings{});
    EXPECT_TRUE(probe.wait_for_end());
  }

  CallerIdSettings serial_section() {
    CallerIdSettings section;
    section.source = "serial";
    section.serial_port = modem.app_side();
    section.baud_rate = 9600;
    section.bring_to_front = false;
    return section;
  }
  CallerIdWorkerOptions options() {
    CallerIdWorkerOptions o;
    // The pause before the next open after a failed open or read; kept short so the reopen and
    // restart tests finish quickly.
    o.reopen_pause = 300ms;
    return o;
  }
  // The probe wraps the options so it can later report when this reader's worker has ended.
  void start_reader() { start_caller_id(app, serial_section(), probe.options(options())); }

  // Opens the modem's end and reads what the program sent there first.
  void answer_modem() {
    // The 100 ms read time-out lets each poll in eventually return even when nothing has arrived
    // yet.
    auto port = os::SerialPort::open(modem.modem_side(), 9600, 100ms);
    ASSERT_TRUE(port.has_value()) << port.error();
    modem_port = std::make_unique<os::SerialPort>(std::move(*port));
    std::string received;
    ASSERT_TRUE(eventually([&] {
      std::uint8_t buffer[64];
      auto read = modem_port->read(buffer);
      if (read.kind == os::SerialRead::Kind::Bytes) received.append(reinterpret_cast<char*>(buffer), read.count);
      // 10 is the length of "AT+VCID=1\r": nine characters plus the carriage return.
      return received.size() >= 10;
    })) << received;
    EXPECT_EQ(received, "AT+VCID=1\r");
  }
  void send(std::string_view text) {
    ASSERT_TRUE(modem_port->write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  }
  std::vector<std::string> numbers() {
    // The reader's thread appends events concurrently, so the list is read under the platform's
    // mutex.
    std::lock_guard lock(platform->mutex);
    std::vector<std::string> out;
    for (const auto& e : platform->events) {
      EXPECT_EQ(e.payload["source"], "serial");
      out.push_back(e.payload["number"]);
    }
    return out;
  }
  // Waits for the marker number, which proves everything sent before it was read.
  std::vector<std::string> numbers_through(const std::string& marker) {
    EXPECT_TRUE(eventually([&] {
      auto got = numbers();
      // Events arrive in the order lines were read, so seeing the marker last means every earlier
      // line has been processed.
      return !got.empty() && got.back() == marker;
    }));
    return numbers();
  }
  std::size_t listening_lines() {
    // Counts exact matches of the info line, which is logged once per successful open of the port.
    return log.count(kLogCallerId, "INFO", "caller id: listening on " + modem.app_side() + " @ 9600");
  }

  // Members are built in declaration order: folder before the modem that uses its path, and
  // platform before the app built from it.
  testing::TempFolder folder;
  testing::SocatModem modem{folder.path()};
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  AppHandle app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
  testing::LogCapture log;
  testing::WorkerProbe probe;
  std::unique_ptr<os::SerialPort> modem_port;
};

TEST_F(SerialModemReader, DeliversTheNumberLineOnlyAndSkipsDateTimeAndRing) {
  start_reader();
  answer_modem();
  EXPECT_EQ(listening_lines(), 1u);
  // RING, the DATE and TIME lines and empty lines produce no events; of this text only the NMBR
  // line gives a number.
  send("\r\nRING\r\n\r\nDATE=1216\r\nTIME=1030\r\nNMBR=09121234567\r\n\r\nRING\r\nRING\r\n");
  // This line ends with a lone carriage return, which must be enough to end it.
  send("NMBR=02188881234\r");
  EXPECT_EQ(numbers_through("02188881234"), (std::vector<std::string>{"09121234567", "02188881234"}));
  // The same number again within 20 s is a repeat; another one is not.
  send("NMBR=02188881234\nNMBR=09351112233\n");
  EXPECT_EQ(numbers_through("09351112233"), (std::vector<std::string>{"09121234567", "02188881234", "09351112233"}));
}

TEST_F(SerialModemReader, WaitsForTheLineEndOfALineSplitAcrossReads) {
  start_reader();
  answer_modem();
  send("NMBR=0912");
  // The reader gets time to take the first bytes alone; no event may appear while the line has no
  // end.
  std::this_thread::sleep_for(300ms);  // the reader takes the first half on its own
  EXPECT_TRUE(numbers().empty());
  send("1234567\r\n");
  EXPECT_EQ(numbers_through("09121234567"), (std::vector<std::string>{"09121234567"}));
}

TEST_F(SerialModemReader, DropsALineLongerThan512BytesWhole) {
  start_reader();
  answer_modem();
  // Noise in front of a number: no number is read out of the first 512 bytes.
  send(std::string(505, '~') + "09120000007\r\n");
  // 5 + 507 + 11 + 77 = 600 bytes: the number inside is dropped with the rest of the line.
  send("NMBR=" + std::string(507, 'x') + "09121234567" + std::string(77, 'y') + "\r\n");
  send("NMBR=02188881234\r\n");
  EXPECT_EQ(numbers_through("02188881234"), (std::vector<std::string>{"02188881234"}));
}

TEST_F(SerialModemReader, ReopensTheModemWhenItComesBack) {
  start_reader();
  answer_modem();
  // Closing our end and stopping socat make the reader's read fail, and then its opens fail with
  // the missing path until the modem starts again.
  modem_port.reset();
  modem.stop();
  ASSERT_TRUE(eventually([&] {
    for (const auto& line : log.lines()) {
      if (line.find("[WARN] caller id: " + modem.app_side() + " read failed: ") != std::string::npos) return true;
    }
    return false;
  }));
  ASSERT_TRUE(eventually([&] {
    for (const auto& line : log.lines()) {
      if (line.find("[WARN] caller id: cannot open " + modem.app_side() + ": No such file or directory") != std::string::npos) return true;
    }
    return false;
  }));
  ASSERT_TRUE(modem.start());
  answer_modem();
  // One listening line from the first open and one from the reopen.
  EXPECT_EQ(listening_lines(), 2u);
  send("NMBR=09121234567\r\n");
  EXPECT_EQ(numbers_through("09121234567"), (std::vector<std::string>{"09121234567"}));
}

TEST_F(SerialModemReader, ARestartWithTheSameSectionHandsThePortToTheNewReader) {
  start_reader();
  answer_modem();
  // The copy, taken before the restart, is what waits for the first reader's end while the
  // fixture's probe goes to the new reader.
  testing::WorkerProbe old = probe;
  start_reader();  // the new reader may first find the port still held
  EXPECT_TRUE(old.wait_for_end());  // closed within a read time-out, then the pause
  ASSERT_TRUE(eventually([&] { return listening_lines() == 2; }));
  std::string at;
  // modem_port stays open across the restart, so the new reader's init command arrives on the same
  // end.
  ASSERT_TRUE(eventually([&] {
    std::uint8_t buffer[64];
    auto read = modem_port->read(buffer);
    if (read.kind == os::SerialRead::Kind::Bytes) at.append(reinterpret_cast<char*>(buffer), read.count);
    return at.size() >= 10;
  }));
  EXPECT_EQ(at, "AT+VCID=1\r");
  send("NMBR=09121234567\r\n");
  EXPECT_EQ(numbers_through("09121234567"), (std::vector<std::string>{"09121234567"}));
}

// Needs no socat: an empty port path cannot be opened, and fast_options keeps the retries close
// together until three warnings are seen.
TEST(SerialModemReaderPort, AMissingPortIsRetriedUntilRetired) {
  auto app = std::make_shared<App>(std::make_shared<FakePlatform>(), nullptr, std::vector<std::string>{});
  testing::LogCapture log;
  testing::WorkerProbe probe;
  CallerIdSettings section;
  section.source = "serial";
  section.serial_port = "";
  auto options = testing::WorkerProbe::fast_options();
  start_caller_id(app, section, probe.options(options));
  ASSERT_TRUE(eventually([&] { return log.count(kLogCallerId, "WARN", "caller id: cannot open : No such file or directory") >= 3; }));
  start_caller_id(app, CallerIdSettings{});
  EXPECT_TRUE(probe.wait_for_end());
}

}  // namespace
}  // namespace zarnu
