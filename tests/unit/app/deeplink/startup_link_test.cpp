#include "app/deeplink/startup_link.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "os/url_scheme.hpp"
#include "unit/app/deeplink/deep_link_fixture.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using namespace std::chrono_literals;
using testing::DeepLinkFixture;

TEST_F(DeepLinkFixture, StartupLinkIsHandledAfterItsWait) {
  std::vector<std::chrono::milliseconds> waits;
  deliver_startup_link(app, "zarnu-tiv://call?phone=09121234567",
                       [&](std::chrono::milliseconds wait) {
                         waits.push_back(wait);
                         EXPECT_TRUE(events().empty());
                       });
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{4000ms});
  EXPECT_EQ(events(), std::vector<std::string>{caller_id(kN)});
}

// Points the XDG homes at a temporary tree for the life of the object.
class XdgHomes {
 public:
  explicit XdgHomes(const std::filesystem::path& root) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  ~XdgHomes() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class StartDeepLinks : public DeepLinkFixture {
 protected:
  void start_with(std::vector<std::string> args) {
    auto context = std::make_shared<AppContext>();
    context->config = app_config();
    app = std::make_shared<App>(platform, context, std::move(args));
    register_last_call(*app);
  }
  testing::TempFolder root;
  XdgHomes homes{root.path()};
};

TEST_F(StartDeepLinks, ListensRegistersAndHandsTheFirstLinkToAThread) {
  start_with({"/opt/zarnu/zarnu-tiv", "--hidden", "zarnu-tiv://open/first", "zarnu-tiv://open/second"});
  std::promise<std::chrono::milliseconds> waited;
  ASSERT_TRUE(start_deep_links(app, [&](std::chrono::milliseconds wait) { waited.set_value(wait); }));
  auto wait = waited.get_future();
  ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(wait.get(), 4000ms);
  for (int i = 0; i < 1000 && events().empty(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(events(), std::vector<std::string>{deep_link("zarnu-tiv://open/first")});

  // Subscribed: the pass-through of a second start reaches handle_deep_link.
  raise_new_link(*app, {"zarnu-tiv://open/raised"});
  EXPECT_EQ(events().back(), deep_link("zarnu-tiv://open/raised"));

  auto entry = testing::read_file(root.path() / "data/applications/app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop");
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/zarnu-tiv;\n"), std::string::npos);
  EXPECT_NE(testing::read_file(root.path() / "config/mimeapps.list")
                .find("x-scheme-handler/zarnu-tiv=app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop\n"),
            std::string::npos);
}

TEST_F(StartDeepLinks, NoLinkArgumentStartsNoThread) {
  start_with({"/opt/zarnu/zarnu-tiv", "ZARNU-TIV://call?phone=09121234567"});
  bool slept = false;
  ASSERT_TRUE(start_deep_links(app, [&](std::chrono::milliseconds) { slept = true; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(slept);
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace zarnu
