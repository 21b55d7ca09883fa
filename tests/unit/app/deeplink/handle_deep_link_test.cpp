/*
 * Tests handle_deep_link and its helpers on DeepLinkFixture. A parameterised suite feeds links
 * that are either call links, delivered as a caller-id event for kN, or anything else, handed to
 * the panel as a deep-link event; both paths show the main window and focus it once. Further tests
 * cover how the number is decoded and what happens with no main window. They also cover repair of
 * invalid UTF-8, picking the link among program arguments, and all-or-nothing parsing of open-url
 * payloads.
 */
#include "app/deeplink/deep_link.hpp"

#include "unit/app/deeplink/deep_link_fixture.hpp"

namespace zarnu {
namespace {

using testing::DeepLinkFixture;

struct LinkCase {
  std::string link;
  bool delivered;  // as a call of kN; otherwise "deep-link" with the text as received
  friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.link; }
};

class HandleDeepLink : public DeepLinkFixture, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(HandleDeepLink, DeliversCallLinksAndHandsTheRestToThePanel) {
  const auto& [link, delivered] = GetParam();
  handle_deep_link(app, link);
  if (delivered) {
    EXPECT_EQ(events(), std::vector<std::string>{caller_id(kN)});
  } else {
    EXPECT_EQ(events(), std::vector<std::string>{deep_link(link)});
  }
  // Either road brings the hidden window forward (a call through bringToFront).
  EXPECT_EQ(focus_count(), 1);
  EXPECT_TRUE(*platform->window_is_visible("main"));
}

// A call link takes its number from phone or number in the query, skipping empty pairs, or from
// the path. Scheme case is ignored, and a "+" or %20 blank inside the number still yields kN.
// Conflicting sources, no number, "CALL" in capitals, a missing "//" and other schemes all go to
// the panel.
INSTANTIATE_TEST_SUITE_P(
    Links, HandleDeepLink,
    ::testing::Values(LinkCase{"zarnu-tiv://call?phone=09121234567", true},
                      LinkCase{"zarnu-tiv://call?number=09121234567", true},
                      LinkCase{"zarnu-tiv://call?x=1&&number=09121234567&phone=abc", true},
                      LinkCase{"zarnu-tiv://call/09121234567/", true},
                      LinkCase{"zarnu-tiv://call//09121234567", true},
                      LinkCase{"ZARNU-TIV://call?phone=09121234567", true},
                      LinkCase{"zarnu-tiv://call?phone=0912+123%204567", true},
                      LinkCase{"zarnu-tiv://call?number=abc&phone=09121234567", false},
                      LinkCase{"zarnu-tiv://call/09121234567?phone=abc", false},
                      LinkCase{"zarnu-tiv://call", false},
                      LinkCase{"zarnu-tiv://CALL?phone=09121234567", false},
                      LinkCase{"zarnu-tiv://", false},
                      LinkCase{"zarnu-tiv:call?phone=09121234567", false},
                      LinkCase{"https://call?phone=09121234567", false},
                      LinkCase{"zarnu-tiv://open/orders/12?tab=a b", false},
                      LinkCase{"not a link at all", false}));

TEST_F(DeepLinkFixture, PhoneValuesAreFormDecoded) {
  // Query values are form-decoded but path segments are not; an empty path gives an empty number,
  // and a host other than call gives nullopt.
  EXPECT_EQ(call_link_number_text("zarnu-tiv://call?phone=%2B98+912"), "+98 912");
  EXPECT_EQ(call_link_number_text("zarnu-tiv://call/%2B98/"), "%2B98");
  EXPECT_EQ(call_link_number_text("zarnu-tiv://call///"), "");
  EXPECT_EQ(call_link_number_text("zarnu-tiv://calls?phone=1"), std::nullopt);
}

TEST_F(DeepLinkFixture, WithoutMainWindowOnlyCallsGetThrough) {
  ASSERT_TRUE(platform->destroy_window("main"));
  // With no main window the panel hears nothing, yet the call link below is still stored in
  // LastCall.
  handle_deep_link(app, "zarnu-tiv://open/x");
  EXPECT_TRUE(events().empty());
  handle_deep_link(app, "zarnu-tiv://call?phone=09121234567");
  EXPECT_TRUE(events().empty());
  auto last = app->state().try_get<LastCall>();
  // LastCall is shared state, so its mutex is held while reading the stored call.
  std::lock_guard lock(last->mutex);
  ASSERT_TRUE(last->call);
  EXPECT_EQ(last->call->number, kN);
}

TEST_F(DeepLinkFixture, TextThatIsNotUtf8ReachesThePanelAsValidText) {
  handle_deep_link(app, "zarnu-tiv://open/\xff");
  // The invalid byte is replaced by the UTF-8 form of U+FFFD.
  EXPECT_EQ(events(), std::vector<std::string>{deep_link("zarnu-tiv://open/\xef\xbf\xbd")});
}

TEST_F(DeepLinkFixture, FindsTheFirstArgumentWithTheExactPrefix) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(find_link_argument(Args{"prog", "--hidden", "zarnu-tiv://a", "zarnu-tiv://b"}), "zarnu-tiv://a");
  EXPECT_EQ(find_link_argument(Args{"prog", "zarnu-tiv://"}), "zarnu-tiv://");
  EXPECT_EQ(find_link_argument(Args{"prog", "ZARNU-TIV://call?phone=1", "zarnu-tiv:/", "x"}), std::nullopt);
  EXPECT_EQ(find_link_argument(Args{"zarnu-tiv://first"}), "zarnu-tiv://first");
}

TEST_F(DeepLinkFixture, OpenUrlPayloadsAreTakenWholeOrNotAtAll) {
  struct Case {
    std::string payload;
    std::vector<std::string> expected;
  };
  // Each URL is normalised, with blanks encoded, the host lowercased and "/" added to a bare
  // origin. Surrounding whitespace is allowed, but one bad or non-string element, trailing text,
  // an object, a bare string or invalid UTF-8 drops the whole payload.
  std::vector<Case> cases = {
      {R"(["zarnu-tiv://open/a b", "https://Example.com"])",
       {deep_link("zarnu-tiv://open/a%20b"), deep_link("https://example.com/")}},
      {R"( ["zarnu-tiv://x"] )", {deep_link("zarnu-tiv://x")}},
      {R"(["zarnu-tiv://x", "no url"])", {}},
      {R"(["zarnu-tiv://x", 1])", {}},
      {R"(["zarnu-tiv://x"] trailing)", {}},
      {R"({"url": "zarnu-tiv://x"})", {}},
      {R"("zarnu-tiv://x")", {}},
      {"[\"zarnu-tiv://x\xff\"]", {}},
  };
  for (const auto& [payload, expected] : cases) {
    // Cleared so each case is judged only on its own events.
    platform->events.clear();
    handle_open_url_event(app, payload);
    EXPECT_EQ(events(), expected) << payload;
  }
}

}  // namespace
}  // namespace zarnu
