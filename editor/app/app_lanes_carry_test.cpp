// The waveform program's first-frame column for a Carry instrument in the real App: the byte
// comes from the note before, so only its Gate cell can be clicked (gate on $FF, off $FE); the
// other seven are dead dashes whose hover text says why, and a click on one changes nothing.
#include "app/app_testing.h"
#include "app/instrument_testing.h"

#include "views/instrument/instrument_page.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_lanes.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace app {
namespace lanes_carry_in_app {

using testing::Driver;
using testing::history;
using testing::last_step;

constexpr const char* kRows[8] = {"Noise", "Pulse", "Sawtooth", "Triangle", "Test", "Ring", "Sync", "Gate"};

std::optional<ImRect> lane_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == name) return r;
  return std::nullopt;
}

// Instrument 0 alone, with a four-step waveform program and the first-frame byte `fw`.
void carry_song(uint8_t fw) {
  lib::edit_song("Test carry", [&](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    while (s.names.size() > 1) s.delete_instrument(s.names.size() - 1);
    Lane wave;
    wave.data = {0x41, 0x41, 0x41, 0x40};
    wave.start = 0, wave.repeat = 0, wave.end = 3, wave.len = 4;
    s.lanes.push_back(wave);
    s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
    s.instr_fw[0] = fw;
  });
}

void open_waveform(Driver& d) {
  testing::open_page(d, 0);
  const std::optional<ImRect> tab = lane_part(d, "tab Waveform");
  ASSERT_TRUE(tab);
  d.click_at(*tab);
  d.frames(2);
}

// Whether the last frame drew a dash across the cell's middle, 4 in from either side.
bool dash_across(Driver& d, const ImRect& cell) {
  const float y = cell.GetCenter().y;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Line))
    if (r->a.y == y && r->b.y == y && r->a.x == cell.Min.x + 4 && r->b.x == cell.Max.x - 4) return true;
  return false;
}

bool tooltip_shown(Driver& d) {
  for (ImGuiWindow* w : d.ui().context()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden) return true;
  return false;
}

TEST(LanesCarry, OnlyTheGateCellOfACarriedFirstFrameIsLive) {
  Driver d(std::nullopt, {1920, 1440});
  carry_song(0xFF);
  open_waveform(d);
  ASSERT_TRUE(lane_part(d, "first box")) << "a Carry instrument shows the first-frame column";
  for (const char* row : kRows) {
    SCOPED_TRACE(row);
    const std::optional<ImRect> cell = lane_part(d, std::string("first ") + row);
    ASSERT_TRUE(cell);
    const bool gate = std::string_view(row) == "Gate";
    EXPECT_EQ(dash_across(d, *cell), !gate) << "a carried bit is a dead dash; the gate is a cell";
    // The pointer resting on it: a dead cell says why it is dead; the Gate cell has no text.
    d.move(cell->GetCenter());
    d.frames(40);
    EXPECT_EQ(tooltip_shown(d), !gate);
    if (gate) continue;
    const std::size_t steps = history().size();
    d.click_at(cell->GetCenter());
    d.frames(2);
    EXPECT_EQ(lib::first_frame(0), 0xFF) << "the first frame still carries";
    EXPECT_EQ(history().size(), steps) << "nothing recorded";
  }
  // The Gate cell switches the carried gate: off ($FE), then on again ($FF), a step each.
  const ImRect gate = *lane_part(d, "first Gate");
  d.frames(30);
  d.click_at(gate.GetCenter());
  d.frames(2);
  EXPECT_EQ(lib::first_frame(0), 0xFE);
  EXPECT_EQ(last_step(), "First frame");
  d.frames(30);
  d.click_at(gate.GetCenter());
  d.frames(2);
  EXPECT_EQ(lib::first_frame(0), 0xFF);
  EXPECT_EQ(last_step(), "First frame");
}

// An instrument's own first-frame byte keeps every cell live: $7F with Noise clicked is $FF.
TEST(LanesCarry, AnOwnFirstFrameHasNoDeadCells) {
  Driver d(std::nullopt, {1920, 1440});
  carry_song(0x7F);
  open_waveform(d);
  for (const char* row : kRows) {
    SCOPED_TRACE(row);
    const std::optional<ImRect> cell = lane_part(d, std::string("first ") + row);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(dash_across(d, *cell));
  }
  d.click_at(lane_part(d, "first Noise")->GetCenter());
  d.frames(2);
  EXPECT_EQ(lib::first_frame(0), 0xFF) << "Own $7F with Noise set becomes Carry";
  EXPECT_EQ(last_step(), "First frame");
}

}  // namespace lanes_carry_in_app
}  // namespace app
