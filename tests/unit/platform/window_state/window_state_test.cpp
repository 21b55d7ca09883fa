/*
 * Tests saving and restoring window geometry. parse_window_states and window_states_to_text
 * convert a map from window name to state into JSON text and back. Parsing drops bad records and
 * the "display" window, and yields an empty map for text it cannot read as a whole. plan_restore
 * turns a saved state into a size, an optional position and a maximize flag for the connected
 * monitors. WindowStateKeeper loads a file, answers window_created with a plan, records
 * window_placed and window_maximized updates, and writes every known state back on save.
 */
#include "platform/window_state/window_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace zarnu {
namespace {

// Builds a monitor whose rectangle starts at (x, y) and spans width by height pixels.
Monitor monitor_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  Monitor monitor;
  monitor.position = {x, y};
  monitor.size = {width, height};
  return monitor;
}

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    // A random number in the name gives each instance its own folder under the system temp
    // directory.
    path_ = std::filesystem::temp_directory_path() / ("zarnu-window-state-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  // Deletes the folder and everything the test wrote into it.
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WindowStateFile, RoundTripsAndSkipsWhatItCannotUse) {
  // Fields are width, height, x, y and maximized, in that order, as the JSON below shows; a
  // negative x must survive the round trip.
  SavedWindowStates states{{"main", {1000, 700, -20, 30, true}}, {"other", {640, 480, 0, 0, false}}};
  EXPECT_EQ(parse_window_states(window_states_to_text(states)), states);

  // Empty text, non-JSON text and a JSON array all give an empty map instead of an error.
  EXPECT_TRUE(parse_window_states("").empty());
  EXPECT_TRUE(parse_window_states("not json").empty());
  EXPECT_TRUE(parse_window_states("[1,2]").empty());
  // A bad record goes alone; "display" is never restored.
  auto mixed = parse_window_states(
      R"({"main":{"width":800,"height":600,"x":1,"y":2,"maximized":false},)"
      R"("bad":{"width":-1,"height":600,"x":1,"y":2,"maximized":false},)"
      R"("display":{"width":800,"height":600,"x":1,"y":2,"maximized":false}})");
  // Only main remains, because bad has a negative width and display is skipped by name.
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_EQ(mixed.at("main"), (SavedWindowState{800, 600, 1, 2, false}));

  // A file nested beyond any real one, with a record after the deep value,
  // is unreadable as a whole rather than the end of the process.
  std::string deep = R"({"main":{"width":800,"height":600,"x":1,"y":2,"maximized":false},"x":)";
  // Adds 100,000 nested brackets, so the whole text must fail to parse and the valid main record
  // before the brackets is not kept either.
  deep += std::string(100'000, '[') + std::string(100'000, ']');
  deep += R"(,"other":{"width":800,"height":600,"x":1,"y":2,"maximized":false}})";
  EXPECT_TRUE(parse_window_states(deep).empty());
}

TEST(WindowStateRestore, PositionOnlyWhenACornerIsOnAConnectedMonitor) {
  std::vector<Monitor> monitors{monitor_at(0, 0, 1600, 1000), monitor_at(1600, 0, 1280, 1024)};
  struct Case {
    const char* what;
    SavedWindowState saved;
    bool position_applied;
  };
  // The corner test uses the last pixel: with x = -799 and width 800, the right column is -799 +
  // 800 - 1 = 0, which lies on the first monitor, while -800 gives -1. Position 2880 is 1600 +
  // 1280, one column past the second monitor, and y = 1024 is one row below the taller monitor.
  const Case cases[] = {
      {"inside the first monitor", {800, 600, 100, 100, false}, true},
      {"on the second monitor", {800, 600, 2000, 100, false}, true},
      {"only the bottom-right corner on a monitor", {800, 600, -799, -599, false}, true},
      {"one pixel short of every monitor", {800, 600, -800, -600, false}, false},
      {"right of every monitor", {800, 600, 2880, 0, false}, false},
      {"below every monitor", {800, 600, 0, 1024, false}, false},
  };
  for (const auto& c : cases) {
    auto plan = plan_restore(c.saved, monitors);
    EXPECT_EQ(plan.position.has_value(), c.position_applied) << c.what;
    // The saved size is used whether or not the position is.
    EXPECT_EQ(plan.size.width, c.saved.width) << c.what;
    EXPECT_EQ(plan.size.height, c.saved.height) << c.what;
  }
  // With no monitor there is nowhere to place the window, so the plan has no position.
  EXPECT_FALSE(plan_restore({800, 600, 100, 100, false}, {}).position) << "no monitor at all";
  // A saved maximized flag becomes maximize in the plan.
  EXPECT_TRUE(plan_restore({800, 600, 100, 100, true}, monitors).maximize);
}

TEST(WindowStateKeeper, RestoresSavedWindowsAndRecordsNewOnes) {
  TempFolder folder;
  auto file = folder.path() / ".window-state.json";
  std::ofstream(file) << R"({"main":{"width":1000,"height":700,"x":5000,"y":5000,"maximized":true},)"
                      << R"("empty":{"width":0,"height":0,"x":0,"y":0,"maximized":false}})";
  WindowStateKeeper keeper(file);
  std::vector<Monitor> monitors{monitor_at(0, 0, 1600, 1000)};
  SavedWindowState centred{1280, 820, 160, 90, false};

  // The plan takes the saved size and maximize flag but drops the off-monitor position, and the
  // recorded state keeps the centred x and y passed in, 160 and 90.
  auto plan = keeper.window_created("main", centred, monitors);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->size.width, 1000u);
  EXPECT_FALSE(plan->position) << "a saved position off every monitor keeps the centred one";
  EXPECT_TRUE(plan->maximize);
  EXPECT_EQ(keeper.state_of("main"), (SavedWindowState{1000, 700, 160, 90, true}));

  // An all-zero record yields no plan, and the keeper records the default it was given instead.
  EXPECT_FALSE(keeper.window_created("empty", centred, monitors)) << "an all-default state is no state";
  EXPECT_EQ(keeper.state_of("empty"), centred);
  // display gets neither a plan nor a recorded state, and its later placement is ignored.
  EXPECT_FALSE(keeper.window_created("display", centred, monitors));
  EXPECT_FALSE(keeper.state_of("display"));

  // These updates overwrite main's record, so save writes the latest values instead of those read
  // from the file.
  keeper.window_maximized("main", false);
  keeper.window_placed("main", {10, 20}, {900, 650});
  keeper.window_placed("display", {10, 20}, {900, 650});
  ASSERT_TRUE(keeper.save());
  auto saved = parse_window_states(read_file(file));
  EXPECT_EQ(saved.at("main"), (SavedWindowState{900, 650, 10, 20, false}));
  EXPECT_EQ(saved.at("empty"), centred);
  EXPECT_FALSE(saved.contains("display"));
}

TEST(WindowStateKeeper, KeepsStatesOfWindowsNotOpenedThisRunAndCreatesTheFolder) {
  TempFolder folder;
  auto file = folder.path() / "data" / ".window-state.json";
  {
    WindowStateKeeper first(file);
    // With no file yet and no monitors there is no plan, but the given defaults are still recorded
    // as each window's state.
    first.window_created("main", {800, 600, 1, 2, false}, {});
    first.window_created("other", {640, 480, 3, 4, false}, {});
    ASSERT_TRUE(first.save());
  }
  WindowStateKeeper second(file);
  // The second keeper reads the file the first one wrote, which is why other is still known below.
  second.window_created("main", {1280, 820, 0, 0, false}, {monitor_at(0, 0, 1600, 1000)});
  second.window_placed("main", {7, 8}, {1100, 700});
  ASSERT_TRUE(second.save());
  auto saved = parse_window_states(read_file(file));
  EXPECT_EQ(saved.at("main"), (SavedWindowState{1100, 700, 7, 8, false}));
  // other was not created in the second run, but its record from the file is written back
  // unchanged, inside the data folder that the first save created.
  EXPECT_EQ(saved.at("other"), (SavedWindowState{640, 480, 3, 4, false}));

  // A keeper built with nullopt has no file path, so save returns false.
  EXPECT_FALSE(WindowStateKeeper(std::nullopt).save()) << "no data folder, nothing written";
}

}  // namespace
}  // namespace zarnu
