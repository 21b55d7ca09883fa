/*
 * Tests how a second launch's argument list is handled by handle_second_instance. Each case checks
 * which events the fixture records and how many times the window is brought forward. A lone second
 * argument takes a pass-through path, while a scan over all arguments can hand the same link on
 * again, so some links arrive twice. The fixture calls listen() before every case.
 */
#include "app/deeplink/second_start.hpp"

#include "unit/app/deeplink/deep_link_fixture.hpp"

namespace zarnu {
namespace {

using testing::DeepLinkFixture;

class SecondStart : public DeepLinkFixture {
 protected:
  SecondStart() { listen(); }
  // Runs the second-instance handler on the fixture's app with the fixed third argument "/home/u",
  // so each test supplies only the argument list, program path first.
  void second_start(std::vector<std::string> args) { handle_second_instance(app, std::move(args), "/home/u"); }
};

TEST_F(SecondStart, ALoneCallLinkReachesThePanelOnce) {
  second_start({"/opt/zarnu/zarnu-tiv", "zarnu-tiv://call?phone=09121234567"});
  EXPECT_EQ(events(), std::vector<std::string>{caller_id(kN)});
}

// The two events differ only in the space: the first carries it as %20, the second as given. Each
// handoff brings the window forward once, so the focus count is 2.
TEST_F(SecondStart, ALoneOtherLinkIsHandedOnTwiceFirstAsTheParserWritesIt) {
  second_start({"/opt/zarnu/zarnu-tiv", "zarnu-tiv://open/a b"});
  EXPECT_EQ(events(), (std::vector<std::string>{deep_link("zarnu-tiv://open/a%20b"), deep_link("zarnu-tiv://open/a b")}));
  EXPECT_EQ(focus_count(), 2);
}

// The scan does not hand the upper-case link on as a link, so the pass-through's caller-id event
// is the only event.
TEST_F(SecondStart, ACapitalSchemeGoesOnlyThroughThePassThrough) {
  second_start({"/opt/zarnu/zarnu-tiv", "ZARNU-TIV://call?phone=09121234567"});
  EXPECT_EQ(events(), std::vector<std::string>{caller_id(kN)});
  EXPECT_EQ(focus_count(), 2);  // the call's bring-to-front, then the scan's
}

// With more than one argument after the program path, the pass-through is not taken, so there is
// one event and one focus.
TEST_F(SecondStart, ALinkAmongMoreArgumentsIsHandledOnceByTheScan) {
  second_start({"/opt/zarnu/zarnu-tiv", "zarnu-tiv://open/x", "--hidden"});
  EXPECT_EQ(events(), std::vector<std::string>{deep_link("zarnu-tiv://open/x")});
  EXPECT_EQ(focus_count(), 1);
}

TEST_F(SecondStart, WithoutALinkTheMainWindowComesBack) {
  // None of these lists holds a link of this scheme, not even the https URL, so each run gives no
  // event and one focus.
  for (auto args : {std::vector<std::string>{"/opt/zarnu/zarnu-tiv"},
                    std::vector<std::string>{"/opt/zarnu/zarnu-tiv", "--hidden"},
                    std::vector<std::string>{"/opt/zarnu/zarnu-tiv", "https://example.com/x"}}) {
    // Hiding the window first shows that the second start makes it visible again.
    ASSERT_TRUE(platform->hide_window("main"));
    second_start(args);
    EXPECT_TRUE(*platform->window_is_visible("main"));
  }
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(focus_count(), 3);
}

TEST_F(SecondStart, AForeignSchemeAloneIsNotPassedThrough) {
  // The program path itself carries the prefix, so the scan hands it on.
  second_start({"zarnu-tiv://open/self", "mailto:x@example.com"});
  // The mailto argument, alone in second position, is not handed on; only the program path, which
  // begins with the scheme, becomes an event.
  EXPECT_EQ(events(), std::vector<std::string>{deep_link("zarnu-tiv://open/self")});
}

}  // namespace
}  // namespace zarnu
