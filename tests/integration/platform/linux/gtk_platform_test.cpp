// The GTK backend on a private Xvfb: window operations called from another
// thread are carried to the main thread and answer there; the loop ends with
// the code it was asked for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/desktop_backend.hpp"

namespace zarnu {
namespace {

class GtkBackend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Xvfb picks a free display itself and reports it on a pipe, so tests that
    // run side by side never race for the same number.
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid > 0 && !number.empty()) {
      xvfb_ = pid;
      display_ = ":" + number;
    } else if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (xvfb_ > 0) {
      setenv("DISPLAY", display_.c_str(), 1);
      setenv("NO_AT_BRIDGE", "1", 1);
      setenv("GDK_BACKEND", "x11", 1);
    }
  }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }
  void SetUp() override {
    if (xvfb_ <= 0) GTEST_SKIP() << "Xvfb could not be started";
  }

  static inline pid_t xvfb_ = -1;
  static inline std::string display_;
};

WindowParams hidden_window(std::string label) {
  WindowParams params;
  params.label = std::move(label);
  params.url = "index.html";
  params.title = "test";
  params.inner_size = PhysicalSize{800, 600};
  params.visible = false;
  return params;
}

TEST_F(GtkBackend, WindowOperationsFromAnyThread) {
  auto created = create_desktop_backend([](std::string_view) { return std::optional<std::string>("<p>x</p>"); });
  ASSERT_TRUE(created) << created.error();
  auto platform = *created;
  std::thread worker;
  bool setup_ran = false;

  int code = platform->run_event_loop(
      [&]() -> Status {
        setup_ran = true;
        EXPECT_TRUE(platform->on_main_thread());
        // On the main thread everything runs inline.
        EXPECT_TRUE(platform->create_window(hidden_window("main")));
        EXPECT_EQ(platform->create_window(hidden_window("main")).error(),
                  "a window with the label `main` already exists");
        EXPECT_EQ(platform->window_is_visible("main").value_or(true), false);
        worker = std::thread([platform] {
          EXPECT_FALSE(platform->on_main_thread());
          EXPECT_TRUE(platform->has_window("main"));
          EXPECT_FALSE(platform->has_window("display"));
          EXPECT_TRUE(platform->show_window("main"));
          EXPECT_EQ(platform->window_is_visible("main").value_or(false), true);
          EXPECT_TRUE(platform->set_window_position("main", {40, 50}));
          EXPECT_TRUE(platform->set_window_size("main", {1000, 700}));
          EXPECT_TRUE(platform->unminimize_window("main"));
          EXPECT_TRUE(platform->focus_window("main"));
          auto monitors = platform->available_monitors();
          ASSERT_TRUE(monitors);
          ASSERT_FALSE(monitors->empty());
          EXPECT_EQ(monitors->front().size.width, 1600u);
          EXPECT_TRUE(platform->hide_window("main"));
          EXPECT_EQ(platform->window_is_visible("main").value_or(true), false);
          EXPECT_EQ(platform->hide_window("nowhere").error(), "window not found: nowhere");
          EXPECT_FALSE(platform->window_is_focused("nowhere"));
          EXPECT_TRUE(platform->emit_event("caller-id", Json{{"number", "1"}}));
          EXPECT_TRUE(platform->destroy_window("main"));
          EXPECT_FALSE(platform->has_window("main"));
          platform->exit(3);
        });
        return {};
      },
      [](const std::string& error) { ADD_FAILURE() << error; });
  worker.join();
  EXPECT_TRUE(setup_ran);
  EXPECT_EQ(code, 3);
  // With the loop gone, a call from another thread fails instead of waiting forever.
  std::thread late([platform] { EXPECT_FALSE(platform->show_window("main")); });
  late.join();
}

}  // namespace
}  // namespace zarnu
