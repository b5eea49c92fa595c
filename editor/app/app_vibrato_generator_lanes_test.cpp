// A Generator knob of the VIBRATO panel turned in the real App: the knobs write the Vibrato
// curve, and the LANES panel shows what they wrote, its Vibrato tab opened over the tab that
// was open.
#include "app/app_testing.h"
#include "app/instrument_testing.h"

#include "views/instrument/instrument_page.h"

#include "deckwork/controls/knob.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_panel.h"

#include <gtest/gtest.h>

namespace app {
namespace vibrato_generator_lanes_in_app {

using testing::Driver;
using testing::history;
using testing::last_step;

// The centre of the knob whose label is painted with this text (the face stands over it).
std::optional<ImVec2> generator_knob(const Driver& d, std::string_view label, float diameter = 42) {
  const auto all = d.find_all(label);
  if (all.empty()) return std::nullopt;
  const float hl = 5 + deckwork::knob::label_size(diameter);
  return ImVec2((all[0]->a.x + all[0]->b.x) / 2, (all[0]->a.y + all[0]->b.y) / 2 - hl / 2 - diameter / 2);
}

Lane vibrato_lane() {
  return lib::with_song([](const Song* s) { return s->lanes[s->instr_lanes[0][4]]; });
}

TEST(VibratoGeneratorLanes, AGeneratorKnobOpensTheVibratoTabOnTheCurveItWrites) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("Test generator", [](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    while (s.names.size() > 1) s.delete_instrument(s.names.size() - 1);
    s.instr_vibrato[0] = {0x88, 88, 0};
    s.instr_vibgen[0] = {0, 0, 0, 0, 0};
  });
  testing::open_page(d, 0);
  // VIBRATO and LANES alone, the Generator picked (its first use writes the curve).
  d.app().tabs.layout.folds = uint8_t(0x7F & ~(1u << instrument::kVibrato) & ~(1u << instrument::kLanes));
  d.frames(2);
  ASSERT_TRUE(d.click("Generator"));
  d.frames(2);
  ASSERT_EQ(last_step(), "Vibrato: generator");
  instrument::LanesState& lanes = d.app().instrument_page->lanes;
  // The Waveform tab in front.
  for (const auto& [n, r] : lanes.rects)
    if (n == "tab Waveform") d.click_at(r.GetCenter());
  d.frames(2);
  ASSERT_EQ(lanes.open_slot, 1);
  const int drawn = lanes.curve.drawn_frame;
  const std::vector<CurveRow> before = vibrato_lane().rows;

  // The Depth knob dragged up: one "Vibrato" step, a new curve, the Vibrato tab open on it.
  const std::optional<ImVec2> depth = generator_knob(d, "Depth");
  ASSERT_TRUE(depth);
  const std::size_t steps = history().size();
  testing::drag(d, *depth, -40, 5, [] {});
  d.frames(2);
  const lib::VibratoSettings v = lib::vibrato_settings(0);
  EXPECT_GT(v.vibgen[1], 27) << "the Generator's Depth went up";
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "Vibrato");
  EXPECT_NE(vibrato_lane().rows, before) << "the knobs wrote the curve";
  EXPECT_EQ(lanes.open_slot, 4) << "the Vibrato tab shows it";
  EXPECT_GT(lanes.curve.drawn_frame, drawn) << "the curve editor draws the written curve";
  bool graph = false;
  for (const auto& [n, r] : lanes.curve.rects) graph |= n == "graph";
  EXPECT_TRUE(graph);
}

}  // namespace vibrato_generator_lanes_in_app
}  // namespace app
