/*
 * Tests handing a later start's arguments and working folder to the instance that claimed the name
 * first, and that a claim ends with its holder. The first claim gets a non-null handle; later
 * claims get null while it lives.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "os/single_instance.hpp"
#include "support/eventually.hpp"

namespace zarnu::os {
namespace {

// The hand-overs that reached the running instance, in their order.
struct Received {
  // The callback and the test both reach starts under this mutex, so the callback may run on
  // another thread.
  std::mutex mutex;
  std::vector<SecondStart> starts;
  std::size_t count() {
    std::lock_guard lock(mutex);
    return starts.size();
  }
};

std::string unique_name(const char* what) {
  // The process id keeps the names of concurrent test processes apart.
  return std::string("zarnu-test-") + what + "-" + std::to_string(::GetCurrentProcessId());
}

TEST(WindowsSingleInstance, ASecondStartHandsItsArgumentsToTheFirst) {
  const std::string name = unique_name("handover");
  auto folder = single_instance_folder(name);
  ASSERT_TRUE(folder.has_value()) << folder.error();
  auto first = claim_single_instance(*folder, name, {{"C:\\zarnu-tiv.exe"}, "C:\\"});
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_NE(*first, nullptr);

  // Handed over before anyone listens: kept, then delivered in order.
  const SecondStart early{{"C:\\zarnu-tiv.exe", "--hidden"}, "C:\\early"};
  const SecondStart late{{"C:\\zarnu-tiv.exe", "zarnu-tiv://call?phone=09121234567", "رسید"}, "C:\\کار"};
  auto second = claim_single_instance(*folder, name, early);
  ASSERT_TRUE(second.has_value()) << second.error();
  // Null means this start was handed to the first instance instead of claiming the name.
  EXPECT_EQ(*second, nullptr);

  Received received;
  (*first)->on_second_start([&](SecondStart start) {
    std::lock_guard lock(received.mutex);
    received.starts.push_back(std::move(start));
  });
  auto third = claim_single_instance(*folder, name, late);
  ASSERT_TRUE(third.has_value()) << third.error();
  EXPECT_EQ(*third, nullptr);

  // Polls until both starts arrived; the lock below then holds while they are read.
  ASSERT_TRUE(testing::eventually([&] { return received.count() == 2; }));
  std::lock_guard lock(received.mutex);
  EXPECT_EQ(received.starts[0].args, early.args);
  EXPECT_EQ(received.starts[0].cwd, early.cwd);
  EXPECT_EQ(received.starts[1].args, late.args);
  EXPECT_EQ(received.starts[1].cwd, late.cwd);
}

TEST(WindowsSingleInstance, TheNextStartAfterTheFirstEndedRunsItself) {
  const std::string name = unique_name("again");
  auto folder = single_instance_folder(name);
  ASSERT_TRUE(folder.has_value());
  {
    auto first = claim_single_instance(*folder, name, {{"a"}, ""});
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_NE(*first, nullptr);
  }
  auto next = claim_single_instance(*folder, name, {{"b"}, ""});
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_NE(*next, nullptr);
}

}  // namespace
}  // namespace zarnu::os
