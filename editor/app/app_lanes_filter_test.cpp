// The filter control of a filter program in the LANES panel on the real App: the FILTER CTL
// header under a filter table adds and removes it, the Resonance bars set the steps' resonance
// (one step a drag, one step a drawn line) and the held note's filter registers follow; the
// Routing row's V buttons route voices under the per-program rule only; a filter curve's Pass
// band row sets a band or the resonance on every row at once.
#include "app/instrument_testing.h"

#include "sidcore/store/lib_lanes.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::drag_between;
using testing::last_step;

// One instrument playing a gated pulse and a three-step filter table with no filter control,
// its filter program on, routing voice 1 with bit 3 set; the song under `law`.
void filter_song(uint8_t law) {
  lib::edit_song("Test filter lanes", [&](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    while (s.names.size() > 1) s.delete_instrument(s.names.size() - 1);
    s.params.filter_law = law;
    s.params.filter_voice = 2;
    Lane wave;
    wave.data = {0x41};
    wave.start = 0, wave.repeat = 0, wave.end = 0, wave.len = 1;
    s.lanes.push_back(wave);
    s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
    Lane filt;
    filt.data = {0x40, 0x60, 0x80};
    filt.start = 0, filt.repeat = 0, filt.end = 2, filt.len = 3;
    filt.routing = 0x09;
    s.lanes.push_back(filt);
    s.instr_lanes[0][3] = uint16_t(s.lanes.size() - 1);
    s.instruments[0][15] |= 0x20;
    s.instr_fw[0] = 0;
  });
}

Lane filter_lane() {
  return lib::with_song([&](const Song* s) { return s->lanes[s->instr_lanes[0][3]]; });
}

std::optional<ImRect> filter_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == name) return r;
  return std::nullopt;
}

void open_filter_tab(Driver& d) {
  testing::open_page(d, 0);
  const std::optional<ImRect> tab = filter_part(d, "tab Filter");
  ASSERT_TRUE(tab);
  d.click_at(*tab);
  d.frames(2);
}

TEST(LanesFilter, TheTableHeaderAddsTheControlAndTheResonanceBarsReachTheChip) {
  Driver d(std::nullopt, {1920, 1440});
  filter_song(3);
  open_filter_tab(d);
  ASSERT_NE(d.find("FILTER CTL"), nullptr);
  ASSERT_NE(d.find("+  add filter control"), nullptr) << "a table with no filter control offers one";
  EXPECT_FALSE(filter_part(d, "resonance")) << "no Resonance bars without a filter control";
  d.click_at(*filter_part(d, "filter ctl"));
  d.frames(2);
  EXPECT_EQ(filter_lane().ctl, (std::vector<uint8_t>{1, 1, 1})) << "low pass, resonance 0 on every step";
  EXPECT_EQ(filter_lane().routing, 0x09) << "routing untouched";
  EXPECT_EQ(last_step(), "Add filter control");
  ASSERT_NE(d.find("remove"), nullptr);

  // Bar 2 dragged past the top stores 15 in the high nibble; its low pass bit stays.
  const std::optional<ImRect> bars = filter_part(d, "resonance");
  ASSERT_TRUE(bars) << "the Resonance bars under the grid";
  const std::size_t steps = history().size();
  const float x = bars->Min.x + bars->GetWidth() * 5 / 6;
  drag_between(d, ImVec2(x, bars->Max.y - 2), ImVec2(x, bars->Min.y - 40));
  EXPECT_EQ(filter_lane().ctl, (std::vector<uint8_t>{0x01, 0x01, 0xF1}));
  EXPECT_EQ(last_step(), "Resonance");
  EXPECT_EQ(history().size(), steps + 1) << "a drag is one step";
  // Dragged below the bottom: 0 again.
  drag_between(d, ImVec2(x, bars->Min.y + 2), ImVec2(x, bars->Max.y + 40));
  EXPECT_EQ(filter_lane().ctl[2], 0x01);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(filter_lane().ctl[2], 0xF1);

  // The held note: $D417 takes resonance F over the lane's routing byte ($09: voice 1 and the
  // external input bit), $D418 low pass, at step 3.
  const testing::FrameTap tap;
  d.push_key_event(true, SDLK_z);
  auto seen = [&](uint8_t res_filt, uint8_t mode) {
    for (const auto& f : tap.frames())
      if (f[0x17] == res_filt && (f[0x18] & 0x70) == mode) return true;
    return false;
  };
  const bool heard = d.frames_until([&] { return seen(0xF9, 0x10); }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  EXPECT_TRUE(heard) << "resonance F, voice 1 into the filter, low pass";
  EXPECT_TRUE(seen(0x09, 0x10)) << "and resonance 0 on the other steps";

  // Remove: the control is gone, the routing stays.
  d.click_at(*filter_part(d, "filter ctl"));
  d.frames(2);
  EXPECT_TRUE(filter_lane().ctl.empty());
  EXPECT_EQ(filter_lane().routing, 0x09);
  EXPECT_EQ(last_step(), "Remove filter control");
  EXPECT_FALSE(filter_part(d, "resonance"));
}

TEST(LanesFilter, ALineDrawnOverTheResonanceBarsIsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  filter_song(3);
  lib::edit_song("Test control", [](Song& s) { s.lanes[s.instr_lanes[0][3]].ctl = {0x02, 0x02, 0x02}; });
  open_filter_tab(d);
  const std::optional<ImRect> bars = filter_part(d, "resonance");
  ASSERT_TRUE(bars);
  const std::size_t steps = history().size();
  // A right-button drag draws the bar grid's straight line from the first bar to the last.
  drag_between(d, ImVec2(bars->Min.x + 4, bars->Max.y - 2), ImVec2(bars->Max.x - 4, bars->Min.y + 1), SDL_BUTTON_RIGHT);
  const Lane l = filter_lane();
  EXPECT_EQ(l.ctl[0] & 0x0F, 0x02);
  EXPECT_EQ(l.ctl[2], 0xF2) << "the line ends at the top, band pass kept";
  EXPECT_EQ(last_step(), "Draw resonance line");
  EXPECT_EQ(history().size(), steps + 1);
}

TEST(LanesFilter, TheRoutingButtonsRouteUnderThePerProgramRuleOnly) {
  Driver d(std::nullopt, {1920, 1440});
  filter_song(3);
  lib::edit_song("Test control", [](Song& s) { s.lanes[s.instr_lanes[0][3]].ctl = {1, 1, 1}; });
  open_filter_tab(d);
  ASSERT_TRUE(filter_part(d, "route V1"));
  EXPECT_FALSE(filter_part(d, "curve filter ctl")) << "a table's add/remove stands under its grid";
  EXPECT_FALSE(filter_part(d, "band Low")) << "no Pass band row for a table";
  d.click_at(*filter_part(d, "route V3"));
  d.frames(2);
  EXPECT_EQ(filter_lane().routing, 0x0D) << "voices 1 and 3, bit 3 kept";
  EXPECT_EQ(last_step(), "Filter routing");
  // The owner-voice rule: the buttons are dimmed and change nothing.
  lib::edit_song("Test rule", [](Song& s) { s.params.filter_law = 1; });
  d.frames(2);
  const std::size_t steps = history().size();
  d.click_at(*filter_part(d, "route V2"));
  d.frames(2);
  EXPECT_EQ(filter_lane().routing, 0x0D);
  EXPECT_EQ(history().size(), steps);
}

TEST(LanesFilter, ACurvesPassBandRowSetsEveryRowAtOnce) {
  Driver d(std::nullopt, {1920, 1440});
  filter_song(3);
  std::size_t rows = 0;
  lib::edit_song("Test curve", [&](Song& s) {
    s.add_slot_curve(0, 3);
    Lane& l = s.lanes[s.instr_lanes[0][3]];
    rows = l.rows.size();
    l.ctl.assign(rows, 0x72);
    l.ctl[0] = 0x31;
  });
  ASSERT_GE(rows, 2u);
  open_filter_tab(d);
  ASSERT_TRUE(filter_part(d, "band Low")) << "a curve's Pass band row";
  ASSERT_TRUE(filter_part(d, "curve filter ctl"));
  ASSERT_NE(d.find("mixed"), nullptr) << "resonances 3 and 7";
  // Low, half lit, switches low pass on for every row; the other bits stay.
  d.click_at(*filter_part(d, "band Low"));
  d.frames(2);
  std::vector<uint8_t> want(rows, 0x73);
  want[0] = 0x31;
  EXPECT_EQ(filter_lane().ctl, want);
  EXPECT_EQ(last_step(), "Filter pass band");
  // Now lit on every row: a second click switches it off everywhere.
  d.click_at(*filter_part(d, "band Low"));
  d.frames(2);
  want.assign(rows, 0x72);
  want[0] = 0x30;
  EXPECT_EQ(filter_lane().ctl, want);

  // The resonance dragged 20 points right goes from 3 to 5 on every row: one step.
  const std::optional<ImRect> res = filter_part(d, "curve resonance");
  ASSERT_TRUE(res);
  const std::size_t steps = history().size();
  drag_between(d, res->GetCenter(), ImVec2(res->GetCenter().x + 20, res->GetCenter().y));
  for (uint8_t c : filter_lane().ctl) EXPECT_EQ(c >> 4, 5);
  EXPECT_EQ(filter_lane().ctl[1] & 0x0F, 0x02);
  EXPECT_EQ(last_step(), "Resonance");
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(d.find("mixed"), nullptr);

  // Remove and add back: low pass, resonance 0 on every row.
  d.click_at(*filter_part(d, "curve filter ctl"));
  d.frames(2);
  EXPECT_TRUE(filter_lane().ctl.empty());
  EXPECT_EQ(last_step(), "Remove filter control");
  ASSERT_NE(d.find("+ filter control"), nullptr);
  d.click_at(*filter_part(d, "curve filter ctl"));
  d.frames(2);
  EXPECT_EQ(filter_lane().ctl, std::vector<uint8_t>(rows, 1));
  EXPECT_EQ(last_step(), "Add filter control");
  // V3 routes voice 3 too; the held note's $D417 takes the curve's routing, $D418 its low pass.
  const uint8_t routed = uint8_t(filter_lane().routing | 4);
  d.click_at(*filter_part(d, "route V3"));
  d.frames(2);
  EXPECT_EQ(filter_lane().routing, routed);
  EXPECT_EQ(last_step(), "Filter routing");
  {
    const testing::FrameTap tap;
    d.push_key_event(true, SDLK_z);
    const bool heard = d.frames_until(
        [&] {
          for (const auto& f : tap.frames())
            if (f[0x17] == routed && (f[0x18] & 0x70) == 0x10) return true;
          return false;
        },
        20000);
    d.push_key_event(false, SDLK_z);
    d.frames(2);
    EXPECT_TRUE(heard) << "resonance 0, the curve's routing, low pass";
  }
  // Under another rule the curve's add/remove button is not shown.
  lib::edit_song("Test rule", [](Song& s) { s.params.filter_law = 2; });
  d.frames(2);
  EXPECT_FALSE(filter_part(d, "curve filter ctl"));
}

// A filter curve's Resonance, one hex digit, typed: "B" sets B on every row in one step.
TEST(LanesFilter, ACurvesResonanceTakesATypedHexDigit) {
  Driver d(std::nullopt, {1920, 1440});
  filter_song(3);
  lib::edit_song("Test curve", [&](Song& s) {
    s.add_slot_curve(0, 3);
    Lane& l = s.lanes[s.instr_lanes[0][3]];
    l.ctl.assign(l.rows.size(), 0x31);
  });
  open_filter_tab(d);
  const std::optional<ImRect> res = filter_part(d, "curve resonance");
  ASSERT_TRUE(res);
  const std::size_t steps = history().size();
  d.move(res->GetCenter());
  d.frame();
  testing::double_click_at(d, res->GetCenter());
  d.frame();
  d.type("B");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  const Lane l = filter_lane();
  ASSERT_FALSE(l.ctl.empty());
  for (uint8_t c : l.ctl) EXPECT_EQ(c, 0xB1);
  EXPECT_EQ(last_step(), "Resonance");
  EXPECT_EQ(history().size(), steps + 1);
}

}  // namespace
}  // namespace app
