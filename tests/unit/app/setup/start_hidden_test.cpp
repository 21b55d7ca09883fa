/*
 * Tests decide_hidden_start, which decides whether a start is hidden from an optional marker path
 * and the argument list. The marker hides one start and is removed each time it is seen, even when
 * --hidden would hide anyway. The argument must match --hidden byte for byte, in any position, the
 * program path included.
 */
#include "app/setup/start_hidden.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace zarnu {
namespace {

class StartHidden : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / ("zarnu-start-hidden-" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
    marker_ = folder_ / "start-hidden";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Writes one byte so the marker exists as a regular file.
  void place_marker() { std::ofstream(marker_).put('x'); }

  std::filesystem::path folder_;
  std::filesystem::path marker_;
};

TEST_F(StartHidden, TheMarkerHidesOneStartAndIsAlwaysDeleted) {
  place_marker();
  EXPECT_TRUE(decide_hidden_start(marker_, {"/usr/bin/zarnu-tiv"}));
  EXPECT_FALSE(std::filesystem::exists(marker_));
  // The marker is gone by now, so only the arguments decide this call.
  EXPECT_FALSE(decide_hidden_start(marker_, {"/usr/bin/zarnu-tiv"})) << "the start after it is visible";

  place_marker();
  EXPECT_TRUE(decide_hidden_start(marker_, {"/usr/bin/zarnu-tiv", "--hidden"}));
  EXPECT_FALSE(std::filesystem::exists(marker_));
}

TEST_F(StartHidden, OnlyTheExactArgumentHides) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  const Case cases[] = {
      {{"zarnu-tiv", "--hidden"}, true},
      {{"zarnu-tiv", "zarnu-tiv://call?phone=1", "--hidden", "x"}, true},
      {{"--hidden"}, true},  // the program path counts too
      {{"zarnu-tiv", "--HIDDEN"}, false},
      {{"zarnu-tiv", "--Hidden"}, false},
      {{"zarnu-tiv", "--hidden=1"}, false},
      {{"zarnu-tiv", "--hidden "}, false},
      {{"zarnu-tiv", "-hidden"}, false},
      {{"zarnu-tiv", std::string("--hidden\0", 9)}, false},
      {{"zarnu-tiv", "\xff\xfe--hidden"}, false},
      {{"zarnu-tiv"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_hidden_start(marker_, c.args), c.hidden) << testing::PrintToString(c.args);
    // With no marker path the arguments alone decide, and the answers are the same.
    EXPECT_EQ(decide_hidden_start(std::nullopt, c.args), c.hidden) << "without a data folder";
  }
}

TEST_F(StartHidden, AMarkerThatCannotBeDeletedStillHides) {
  // remove() fails on a non-empty folder, yet the start still counts as hidden.
  std::filesystem::create_directories(marker_ / "inside");  // a non-empty folder: remove() fails
  EXPECT_TRUE(decide_hidden_start(marker_, {"zarnu-tiv"}));
}

}  // namespace
}  // namespace zarnu
