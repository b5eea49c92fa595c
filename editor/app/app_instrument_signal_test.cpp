// The signal path on the real App: the still source's note and hold buttons dragged up move on
// from the value the run plays, the default note B-3 (48) before any note was played included;
// the frames view's Graph names the pitch steps in hex once hex data is turned on, and back.
#include "app/app_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"

#include "views/instrument/instrument_page.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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

// The signed numbers the frames view painted ("+12", "-0A"): the Graph's pitch values.
std::vector<std::string> signed_texts(Driver& d) {
  std::vector<std::string> out;
  const std::optional<ImRect> area =
      d.app().instrument_page ? d.app().instrument_page->frames_rect : std::nullopt;
  if (!area) return out;
  for (const deckwork::PaintRecord& r : d.log().items) {
    const ImVec2 c((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2);
    if (r.kind == deckwork::PaintRecord::Kind::Text && area->Contains(c) && r.text.size() >= 2 &&
        (r.text[0] == '+' || r.text[0] == '-'))
      out.push_back(r.text);
  }
  return out;
}

// "+12" written as the hex data shows it: "+0C".
std::string in_hex(const std::string& decimal) {
  char b[8];
  std::snprintf(b, sizeof b, "%c%02X", decimal[0], unsigned(std::stoi(decimal.substr(1))));
  return b;
}

TEST(FramesViewGraph, ThePitchValuesFollowTheHexDataSettingAsItChanges) {
  Driver d(std::nullopt, {1920, 1440});
  testing::SignalPathReset reset;
  // A pitch program of +12, +7 and -5 after its first cell, looping over the three.
  lib::edit_song("Test pitch", [](Song& s) {
    s = Song::new_song();
    Lane pitch;
    pitch.data = {0, 12, 7, uint8_t(-5)};
    pitch.start = 0, pitch.repeat = 1, pitch.end = 3, pitch.len = 4;
    s.lanes.push_back(pitch);
    s.instr_lanes[0][0] = uint16_t(s.lanes.size() - 1);
  });
  d.app().settings.hex_data = false;
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar);
  d.click_at(*d.app().toolbar->control("tb_frames"));
  d.app().tabs.layout.framesform = true;  // the Graph
  SignalHost& h = *d.app().signal_host;
  ASSERT_TRUE(d.frames_until([&] { return h.graph_last.has_value() && !h.still_rx && h.frames_cache; }))
      << h.still_error.value_or("");
  d.frames(2);
  const std::vector<std::string> decimal = signed_texts(d);
  ASSERT_FALSE(decimal.empty()) << "the Graph names the pitch it plays";
  std::vector<std::string> hex;
  for (const std::string& t : decimal) hex.push_back(in_hex(t));
  ASSERT_NE(hex, decimal);

  // Hex data turned on, then off again, with nothing else changed: the Graph follows each time.
  d.app().settings.hex_data = true;
  d.frames(3);
  EXPECT_EQ(signed_texts(d), hex);
  d.app().settings.hex_data = false;
  d.frames(3);
  EXPECT_EQ(signed_texts(d), decimal);
}

}  // namespace
}  // namespace app::instrument_review_signal_test
