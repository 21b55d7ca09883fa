/*
 * Integration tests that run the printing module's queue listing and raw job submission against a
 * private spooler, and listing against a local HTTP server that refuses every request. The fixture
 * points the CUPS client library at the private spooler's socket before each test and restores the
 * library's default server choice afterwards. Two helpers read the expected results from the
 * spooler itself: lpstat gives the queue order and cupsGetJobs2 gives the recorded jobs. The code
 * under test is therefore checked against the spooler's own view.
 */
#include <cups/cups.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "support/private_cupsd.hpp"
#include "support/tcp_sink.hpp"
#include "printing/print_job.hpp"
#include "printing/printer_list.hpp"
#include "unit/printing/printer_entry_print.hpp"

namespace zarnu::printing {

namespace {

using zarnu::testing::PrivateCupsd;
using zarnu::testing::TcpSink;

class SpoolerPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    // A non-empty why_not() is the reason the private spooler cannot run, so the test is skipped
    // rather than failed.
    if (!cupsd_.why_not().empty()) GTEST_SKIP() << cupsd_.why_not();
    // This thread may have asked another spooler before.
    cupsSetServer(cupsd_.socket_path().c_str());
  }
  // Passing nullptr restores the library's default server choice, so a later test on this thread
  // does not reach this fixture's spooler.
  void TearDown() override { cupsSetServer(nullptr); }

  PrivateCupsd cupsd_;
};

// Title and document format of one job as the spooler recorded it.
struct JobSeen {
  std::string title;
  std::string format;
};

// The queue names in the order the spooler's own client tool lists them.
std::vector<std::string> names_from_lpstat() {
  std::vector<std::string> names;
  // pclose is the deleter, so the pipe is closed and lpstat reaped on every return path; if popen
  // fails the list comes back empty, and the caller's size check catches that.
  std::unique_ptr<FILE, int (*)(FILE*)> out(::popen("lpstat -e", "r"), ::pclose);
  if (!out) return names;
  char line[512];
  while (std::fgets(line, sizeof line, out.get())) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.push_back(name);
  }
  return names;
}

// CUPS_WHICHJOBS_ALL includes finished jobs, so a job already delivered to its device still
// counts; cupsFreeJobs releases the array the call allocated.
std::vector<JobSeen> jobs_of(const char* queue) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
  std::vector<JobSeen> seen;
  for (int i = 0; i < count; ++i) seen.push_back({jobs[i].title, jobs[i].format});
  cupsFreeJobs(count, jobs);
  return seen;
}

TEST_F(SpoolerPrint, ListsTheQueuesInSpoolerOrderWithTheDefaultMarked) {
  ASSERT_TRUE(cupsd_.add_raw_queue("Kitchen", 9));
  ASSERT_TRUE(cupsd_.add_raw_queue("رسید", 9));
  ASSERT_TRUE(cupsd_.add_raw_queue("Counter", 9));
  auto listed = list_printers();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(listed->size(), 3u);
  // With no default set yet, no entry may be marked.
  for (const auto& entry : *listed) EXPECT_FALSE(entry.is_default) << entry.name << " without a default";

  ASSERT_TRUE(cupsd_.run({"lpadmin", "-d", "Kitchen"}));
  listed = list_printers();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  std::vector<PrinterEntry> expected;
  // The expected list keeps lpstat's order and marks only Kitchen, so comparing whole vectors
  // checks both the order and the default flag.
  for (const auto& name : names_from_lpstat()) expected.push_back({name, name == "Kitchen"});
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(*listed, expected);
}

TEST_F(SpoolerPrint, ListsNothingWithoutQueuesOrWithoutASpooler) {
  auto listed = list_printers();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_TRUE(listed->empty());

  // A socket path nothing listens on: an unreachable spooler also gives an empty list, not an
  // error.
  const std::string gone = cupsd_.socket_path() + ".gone";
  cupsSetServer(gone.c_str());
  listed = list_printers();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_TRUE(listed->empty());
}

// A spooler that answers every request with "403 Forbidden".
class RefusingSpooler {
 public:
  RefusingSpooler() {
    if (!listener_.ok()) return;
    // The 50 ms poll timeout lets the loop notice the stop request that the jthread's destructor
    // sends before joining.
    server_ = std::jthread([fd = listener_.fd()](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        std::string request;
        char buffer[4096];
        // Reads only up to the blank line that ends the request head; any body is ignored, since
        // the answer is always the same.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::read(peer, buffer, sizeof buffer);
          if (n <= 0) break;
          request.append(buffer, static_cast<std::size_t>(n));
        }
        // Content-Length 0 and Connection: close keep the client from waiting for a body or
        // reusing the connection.
        constexpr std::string_view answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(peer, answer.data(), answer.size());
        ::close(peer);
      }
    });
  }
  bool ok() const { return listener_.ok(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(listener_.port()); }

 private:
  // Declared before server_, so the listener exists before the thread captures its descriptor and
  // is destroyed only after that thread is joined.
  zarnu::testing::LoopbackListener listener_;
  std::jthread server_;
};

TEST(SpoolerRefusingItsList, ListingFailsWithTheFixedText) {
  RefusingSpooler spooler;
  ASSERT_TRUE(spooler.ok());
  cupsSetServer(spooler.address().c_str());
  auto listed = list_printers();
  // Restored before any assertion, so a failing check cannot leave this thread pointed at the
  // refusing server.
  cupsSetServer(nullptr);
  ASSERT_FALSE(listed.has_value());
  // Unlike an unreachable spooler, a refused request is an error with a fixed text.
  EXPECT_EQ(listed.error(), "فهرست چاپگرها خوانده نشد");
}

TEST_F(SpoolerPrint, SendsTheBytesUnchangedAsOneRawJob) {
  TcpSink sink;
  ASSERT_TRUE(sink.ok());
  ASSERT_TRUE(cupsd_.add_raw_queue("Counter", sink.port()));
  // The bytes include NUL, 0xFF and a line feed, so any filtering or text conversion on the way
  // shows up as a difference.
  std::vector<std::uint8_t> bytes{0x1B, 0x40, 0x00, 0xFF, 0x0A, 0x00, 0x1D, 0x56, 0x41, 0xFF};
  // The product is truncated to one byte; for example i = 20 gives 260, stored as 4.
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 13));

  auto result = run_raw_print_job("Counter", bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  auto received = sink.take();
  // The sink saw the connection close, so every byte the spooler would send has arrived.
  EXPECT_TRUE(received.closed);
  EXPECT_EQ(received.bytes, bytes);

  const auto jobs = jobs_of("Counter");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "Zarnu receipt");
  EXPECT_EQ(jobs[0].format, CUPS_FORMAT_RAW);
}

TEST_F(SpoolerPrint, NamesAPrinterThatCannotBeOpened) {
  ASSERT_TRUE(cupsd_.add_raw_queue("Counter", 9));
  ASSERT_TRUE(cupsd_.run({"lpadmin", "-d", "Counter"}));
  const std::vector<std::uint8_t> bytes{'x'};
  // Only the lower-case prefix is a network address; this one is a queue name.
  // An empty name never falls back to the default printer.
  for (std::string name : {"Nope", "counter-2", "TCP://127.0.0.1:9100", "چاپگر", ""}) {
    auto result = run_raw_print_job(name, bytes);
    ASSERT_FALSE(result.has_value()) << name;
    // The error text embeds the name exactly as given, including the empty name.
    EXPECT_EQ(result.error(), "چاپگر «" + name + "» باز نشد");
  }
  // Counter is the default queue, yet none of the failed names produced a job on it.
  EXPECT_TRUE(jobs_of("Counter").empty());
}

}  // namespace
}  // namespace zarnu::printing
