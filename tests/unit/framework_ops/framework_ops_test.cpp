/*
 * Tests framework_ops, which answers built-in window, webview, monitor, app identity and path
 * queries named as a prefix and an operation joined by a colon. The FrameworkOps fixture builds an
 * App over a FakePlatform with one window labelled main and two monitors. Its call helper wraps an
 * operation name and JSON arguments in a CommandCall from that window. serve returns a Result
 * holding the JSON answer or an error text. dispatch_framework_operation instead reports whether
 * it took the call and sends the answer through the call's responder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "manifest/app_context.hpp"
#include "framework_ops/framework_ops.hpp"
#include "platform/fake/fake_platform.hpp"

namespace zarnu {
namespace {

// Each test gets a fresh platform and app. platform_ is set by its default member initialiser
// before the constructor body runs, so the body can already hand it to App and create the window.
class FrameworkOps : public ::testing::Test {
 protected:
  FrameworkOps() {
    auto context = std::make_shared<AppContext>();
    context->config = app_config();
    app_ = std::make_shared<App>(platform_, context, std::vector<std::string>{});
    WindowParams main;
    main.label = "main";
    main.title = "Zarnu Tiv";
    main.inner_size = PhysicalSize{1200, 800};
    main.position = PhysicalPosition{100, 50};
    EXPECT_TRUE(platform_->create_window(main));
    // The second monitor has no name and a scale factor of 2, which lets the monitor tests check a
    // null name and a scale other than one. It begins at x 1920, where the first one ends.
    platform_->monitors = {
        Monitor{"left", {0, 0}, {1920, 1080}, 1.0},
        Monitor{std::nullopt, {1920, 0}, {1280, 1024}, 2.0},
    };
    // Index into monitors of the primary one; a monitor test resets it to check the no-primary
    // answer.
    platform_->primary_index = 0;
  }

  // The page URL and app are filled in for every call. A test can pass another window label to act
  // as a different calling window.
  CommandCall call(std::string name, Json args = Json::object(), std::string window = "main") {
    CommandCall made;
    made.name = std::move(name);
    made.body = std::move(args);
    made.window_label = std::move(window);
    made.page_url = "zarnu-app://localhost/index.html";
    made.app = app_;
    return made;
  }

  Result<Json> serve(std::string name, Json args = Json::object()) {
    return framework_ops::serve(call(std::move(name), std::move(args)));
  }

  std::shared_ptr<testing::FakePlatform> platform_ = std::make_shared<testing::FakePlatform>();
  AppHandle app_;
};

// Without a label argument, each query answers for the calling window, main. A label names another
// window, and an unknown label or a label that is not a string is an error whose text names the
// argument and the command.
TEST_F(FrameworkOps, AnswersWindowQueriesOfTheCallingOrTheNamedWindow) {
  EXPECT_EQ(serve("window:title").value(), "Zarnu Tiv");
  EXPECT_EQ(serve("window:inner_size").value(), (Json{{"width", 1200}, {"height", 800}}));
  EXPECT_EQ(serve("window:outer_position").value(), (Json{{"x", 100}, {"y", 50}}));
  EXPECT_EQ(serve("window:is_visible").value(), true);
  EXPECT_EQ(serve("window:is_maximized").value(), false);
  EXPECT_EQ(serve("window:is_decorated").value(), true);
  EXPECT_EQ(serve("window:get_all_windows").value(), Json::array({"main"}));
  EXPECT_EQ(serve("webview:webview_size").value(), (Json{{"width", 1200}, {"height", 800}}));
  EXPECT_EQ(serve("webview:get_all_webviews").value(),
            Json::array({Json{{"label", "main"}, {"windowLabel", "main"}}}));

  EXPECT_EQ(serve("window:is_visible", {{"label", "display"}}).error(), "window not found: display");
  EXPECT_EQ(serve("window:title", {{"label", 5}}).error(),
            "invalid args `label` for command `window:title`: invalid type: integer `5`, "
            "expected a string");
}

// Each toggle returns null and flips the maximised state, starting from not maximised.
TEST_F(FrameworkOps, TogglesMaximised) {
  EXPECT_EQ(serve("window:titlebar_toggle_maximize").value(), nullptr);
  EXPECT_EQ(serve("window:is_maximized").value(), true);
  EXPECT_EQ(serve("window:titlebar_toggle_maximize").value(), nullptr);
  EXPECT_EQ(serve("window:is_maximized").value(), false);
}

// Monitors are serialised with name, position, size and scale factor, the unnamed one with a null
// name. The current monitor is the one holding the window at 100,50. A point at x 2000 with
// fractional y lies in the second monitor's span of 1920 to 3200, while x -1 lies in none and
// answers null. A missing y is an argument error.
TEST_F(FrameworkOps, AnswersMonitorQueries) {
  const Json left = {{"name", "left"},
                     {"position", {{"x", 0}, {"y", 0}}},
                     {"size", {{"width", 1920}, {"height", 1080}}},
                     {"scaleFactor", 1.0}};
  const Json right = {{"name", nullptr},
                      {"position", {{"x", 1920}, {"y", 0}}},
                      {"size", {{"width", 1280}, {"height", 1024}}},
                      {"scaleFactor", 2.0}};
  EXPECT_EQ(serve("window:available_monitors").value(), Json::array({left, right}));
  EXPECT_EQ(serve("window:primary_monitor").value(), left);
  EXPECT_EQ(serve("window:current_monitor").value(), left);
  EXPECT_EQ(serve("window:monitor_from_point", {{"x", 2000}, {"y", 10.5}}).value(), right);
  EXPECT_EQ(serve("window:monitor_from_point", {{"x", -1}, {"y", 0}}).value(), nullptr);
  EXPECT_EQ(serve("window:monitor_from_point", {{"x", 1}}).error(),
            "invalid args `y` for command `window:monitor_from_point`: command "
            "window:monitor_from_point missing required key y");
  platform_->primary_index.reset();
  EXPECT_EQ(serve("window:primary_monitor").value(), nullptr);
}

// Identity answers come from the app's build-time configuration.
TEST_F(FrameworkOps, AnswersApplicationIdentity) {
  EXPECT_EQ(serve("app:name").value(), "Zarnu Tiv");
  EXPECT_EQ(serve("app:version").value(), "1.0.0");
  EXPECT_EQ(serve("app:identifier").value(), "app.zarnu.tiv.desktop");
  EXPECT_EQ(serve("app:supports_multiple_windows").value(), true);
}

// join resolves .. against earlier parts and restarts at an absolute part. normalize drops dot
// parts, doubled slashes and a trailing slash. extname returns only the last extension without its
// dot, and basename strips a given ext.
TEST_F(FrameworkOps, ComputesPaths) {
  struct Case {
    const char* operation;
    Json args;
    Json result;
  };
  const Case cases[] = {
      {"path:join", {{"paths", {"a", "b/", "../c.txt"}}}, "a/c.txt"},
      {"path:join", {{"paths", {"a", "/abs"}}}, "/abs"},
      {"path:normalize", {{"path", "/a/./b//../c/"}}, "/a/c"},
      {"path:dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"path:extname", {{"path", "/a/b/c.tar.gz"}}, "gz"},
      {"path:basename", {{"path", "/a/b/c.txt"}}, "c.txt"},
      {"path:basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, "c"},
      {"path:is_absolute", {{"path", "/a"}}, true},
      {"path:is_absolute", {{"path", "a/b"}}, false},
  };
  for (const Case& c : cases) {
    auto answer = serve(c.operation, c.args);
    ASSERT_TRUE(answer.has_value()) << c.operation << ": " << answer.error();
    EXPECT_EQ(*answer, c.result) << c.operation << " " << c.args.dump();
  }
  // A path without an extension is an error rather than an empty string, and a string where a list
  // is expected gives the type error.
  EXPECT_EQ(serve("path:extname", {{"path", "/a/b"}}).error(), "path /a/b has no extension");
  EXPECT_EQ(serve("path:join", {{"paths", "a"}}).error(),
            "invalid args `paths` for command `path:join`: invalid type: string \"a\", expected a "
            "sequence");
  // resolve depends on the current directory, so only its absolute start and its last part are
  // checked.
  auto resolved = serve("path:resolve", {{"paths", {"x"}}});
  ASSERT_TRUE(resolved.has_value());
  EXPECT_TRUE(resolved->get<std::string>().starts_with("/"));
  EXPECT_TRUE(resolved->get<std::string>().ends_with("/x"));

  // A bytes body carries no keys, so an operation needing an argument fails with a message naming
  // the key and the payload kind.
  CommandCall bytes = call("path:normalize");
  bytes.body = std::vector<std::uint8_t>{1, 2};
  EXPECT_EQ(framework_ops::serve(bytes).error(),
            "invalid args `path` for command `path:normalize`: command path:normalize expected a "
            "value for key path but the IPC call used a bytes payload");
}

// Each of these operations still answers, with an error naming the operation, rather than being
// left unanswered.
TEST_F(FrameworkOps, SaysWhatThisPlatformCannotServe) {
  for (const char* operation : {"menu:popup", "tray:new", "image:size", "resources:close",
                                "window:theme", "window:cursor_position", "window:is_closable",
                                "webview:toggle_devtools", "app:framework_version"}) {
    EXPECT_EQ(serve(operation).error(), std::string(operation) + " is not supported on this platform");
  }
}

// dispatch returns true for each operation it answers, even with an error, and calls the responder
// then. The listed other names return false and never reach the responder: names without a prefix,
// a mutating window operation, an unknown operation and a bare prefix.
TEST_F(FrameworkOps, DispatchesOnlyGrantableOperations) {
  std::optional<CommandReply> reply;
  auto answering = [&](std::string name) {
    CommandCall made = call(std::move(name));
    made.responder = Responder([&](CommandReply answer) { reply = std::move(answer); });
    return made;
  };
  EXPECT_TRUE(framework_ops::dispatch_framework_operation(answering("window:inner_size")));
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->json, R"({"width":1200,"height":800})");

  reply.reset();
  EXPECT_TRUE(framework_ops::dispatch_framework_operation(answering("menu:popup")));
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, R"("menu:popup is not supported on this platform")");

  reply.reset();
  for (const char* other : {"app_info", "event:listen", "window:set_size", "process:exit",
                            "window:nonsense", "window"}) {
    EXPECT_FALSE(framework_ops::dispatch_framework_operation(answering(other))) << other;
  }
  EXPECT_FALSE(reply.has_value());
}

}  // namespace
}  // namespace zarnu
