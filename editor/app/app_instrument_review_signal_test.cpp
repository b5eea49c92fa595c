// The still source's note and hold buttons on the real App: dragged up, each moves on from the
// value the run plays, the default note B-3 (48) before any note was played included.
#include "app/app_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace app::instrument_review_signal_test {
namespace {

using testing::Driver;
using testing::kSignalTitle;
using testing::TempConfig;

std::optional<ImVec2> centre_of(const Driver& d, const std::string& label) {
  const deckwork::PaintRecord* r = d.find(label);
  if (!r) return std::nullopt;
  return ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
}

TEST(SignalPathStillButtons, ANoteOrHoldDragMovesOnFromWhatTheRunPlays) {
  struct Case {
    const char* button;  // the label the button starts with
    bool note;
  };
  for (const Case& c : {Case{"note ---", true}, Case{"hold auto", false}}) {
    SCOPED_TRACE(c.button);
    TempConfig cfg;
    Driver d(cfg.dir());
    testing::SignalPathReset reset;
    d.frames(3);
    ASSERT_TRUE(testing::pick_signal_path(d));
    d.frame();
    ASSERT_NE(d.host().window(kSignalTitle), nullptr);
    const std::optional<ImVec2> still = centre_of(d, "still");
    ASSERT_TRUE(still);
    d.window_click(kSignalTitle, *still);
    SignalHost& h = *d.app().signal_host;
    ASSERT_TRUE(h.view.still);
    ASSERT_TRUE(d.frames_until([&] { return h.still_run && !still_is_behind(d.app(), 0); }))
        << h.still_error.value_or("");
    const uint32_t played = c.note ? h.still_run->note : h.still_run->hold;
    if (c.note) {
      ASSERT_EQ(played, 48u) << "no note played yet: the run plays the default note";
    }
    d.frames(2);
    const std::optional<ImVec2> at = centre_of(d, c.button);
    ASSERT_TRUE(at) << c.button;

    // Pressed and moved up 12 points a frame at a time: a quarter step a point, three steps up.
    d.window_move(kSignalTitle, *at);
    d.frame();
    d.window_button(kSignalTitle, true, *at);
    d.frame();
    for (int k = 1; k <= 6; ++k) {
      d.window_move(kSignalTitle, ImVec2(at->x, at->y - 2.0f * float(k)));
      d.frame();
    }
    const ImVec2 end(at->x, at->y - 12);
    d.window_button(kSignalTitle, false, end);
    d.frames(2);
    const uint32_t now = c.note ? h.view.note : h.view.hold.value_or(0);
    EXPECT_GT(now, played) << "the drag goes up from what the run plays";
    EXPECT_LE(now, played + 4);
  }
}

}  // namespace
}  // namespace app::instrument_review_signal_test
