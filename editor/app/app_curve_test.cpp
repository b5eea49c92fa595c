// The curve editor of the LANES panel on the real App: a pulse curve's dot dragged on the plot
// (one "Curve edit" step, the held note's pulse-width registers following the new curve), a
// row's number typed into the row table and walked with Tab, the loop handle dragged over the
// loop strip, the right-click menu's entries, and a filter curve's "Filter from row" submenu.
#include "app/curve_testing.h"
#include "app/instrument_testing.h"

#include "views/curve/curve_editor.h"

#include "sidcore/song/song_curve.h"
#include "ui/editor_prefs.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::drag_between;
using testing::last_step;

void ce_song(uint8_t slot, std::vector<CurveRow> rows, std::size_t loop) {
  testing::curve_song(slot, std::move(rows), loop);
}

Lane ce_lane(uint8_t slot) {
  return lib::with_song([&](const Song* s) { return s->lanes[s->instr_lanes[0][slot]]; });
}

curve::CurveEditorState& ce_state(Driver& d) { return d.app().instrument_page->lanes.curve; }

std::optional<ImRect> ce_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : ce_state(d).rects)
    if (n == name) return r;
  return std::nullopt;
}

std::optional<ImRect> ce_lanes_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == name) return r;
  return std::nullopt;
}

void ce_open_tab(Driver& d, std::string_view tab) {
  testing::open_page(d, 0);
  const std::optional<ImRect> r = ce_lanes_part(d, tab);
  ASSERT_TRUE(r) << tab;
  d.click_at(*r);
  d.frames(3);
}

// The screen point of frame f and value v on the plot as the last frame framed it.
ImVec2 ce_point(Driver& d, double f, double v) {
  const curve::CurveEditorState& s = ce_state(d);
  return ImVec2(float(s.graph.Min.x + (f - s.view_start) / s.view_frames * s.graph.GetWidth()),
                float(s.graph.Max.y - (v - s.lo) / double(s.hi - s.lo) * s.graph.GetHeight()));
}

// The value under a screen height, unrounded.
double ce_value_at(Driver& d, float y) {
  const curve::CurveEditorState& s = ce_state(d);
  return s.lo + double(s.hi - s.lo) * (s.graph.Max.y - y) / s.graph.GetHeight();
}

void ce_double_click(Driver& d, ImVec2 at) {
  testing::double_click_at(d, at);
  d.frame();
}

// The pulse widths voice 1 played, frame by frame, while `z` was held for `ms`.
std::vector<int> ce_held_pulse(Driver& d, int frames_wanted) {
  const testing::FrameTap tap;
  d.push_key_event(true, SDLK_z);
  d.frames_until([&] { return tap.frames().size() >= std::size_t(frames_wanted) + 40; }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  std::vector<int> out;
  for (const auto& f : tap.frames()) out.push_back(f[2] | (f[3] & 0x0F) << 8);
  return out;
}

bool ce_holds_run(const std::vector<int>& seen, const std::vector<int>& run) {
  return std::search(seen.begin(), seen.end(), run.begin(), run.end()) != seen.end();
}

TEST(CurveEditor, DraggingAPulseDotUpReshapesTheRampAndTheHeldNoteFollows) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
  ce_open_tab(d, "tab Pulse");
  ASSERT_TRUE(ce_part(d, "graph")) << "the curve editor stands in the Pulse tab";
  ASSERT_NE(d.find("Fit"), nullptr);
  ASSERT_NE(d.find("Absolute"), nullptr);
  EXPECT_NE(d.find("+32/frame"), nullptr) << "the row table shows the ramp's slope";
  EXPECT_NE(d.find("-> $600"), nullptr) << "and where it lands";

  // The ramp's end dot (frame 16, $600) dragged up by a quarter of the plot lands near the pointer.
  const ImVec2 from = ce_point(d, 16, 0x600);
  const float up = ce_state(d).graph.GetHeight() / 4;
  const double want = ce_value_at(d, from.y - up);
  const std::size_t steps = history().size();
  drag_between(d, from, ImVec2(from.x, from.y - up));
  const Lane l = ce_lane(2);
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_EQ(l.rows[0], CurveRow(CurveSet{0x400})) << "Absolute: the first dot stays";
  const CurveRamp ramp = std::get<CurveRamp>(l.rows[1]);
  EXPECT_EQ(ramp.n, 16) << "a drag up keeps the dot on its frame";
  const int landed = 0x400 + ramp.d * 16;
  EXPECT_GT(landed, 0x600);
  EXPECT_NEAR(landed, want, 64) << "the dot lands where it was let go, to the drag's quantum";
  EXPECT_EQ(last_step(), "Curve edit");
  EXPECT_EQ(history().size(), steps + 1) << "a drag is one step";
  EXPECT_NE(d.find("-> " + curve::value_text(CurveRange::for_slot(2), landed)), nullptr);

  // The held note's pulse width climbs by the new slope frame by frame to the new landing.
  const std::vector<int> seen = ce_held_pulse(d, 40);
  std::vector<int> climb;
  for (int k = 0; k <= 16; ++k) climb.push_back(0x400 + ramp.d * k);
  EXPECT_TRUE(ce_holds_run(seen, climb)) << "$D402/3 follow the curve frame by frame";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0x600), 0) << "the old landing is gone";

  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(std::get<CurveRamp>(ce_lane(2).rows[1]).d, 32);
}

TEST(CurveEditor, ClickingTheLineAddsADotAndDoubleClickingItRemovesIt) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
  ce_open_tab(d, "tab Pulse");
  // A click well above the line at frame 8 splits the ramp there.
  d.click_at(ce_point(d, 8, 0x5C0));
  d.frames(2);
  Lane l = ce_lane(2);
  ASSERT_EQ(l.rows.size(), 4u);
  EXPECT_EQ(l.rows[1], CurveRow(CurveRamp{32, 8}));
  EXPECT_EQ(l.rows[2], CurveRow(CurveRamp{32, 8}));
  EXPECT_EQ(last_step(), "Insert curve joint");
  d.frames(30);  // apart from the next click
  ce_double_click(d, ce_point(d, 8, 0x500));
  l = ce_lane(2);
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_EQ(l.rows[1], CurveRow(CurveRamp{32, 16}));
  EXPECT_EQ(last_step(), "Remove curve row");
}

TEST(CurveEditor, RemovingADotBetweenLongRampsJoinsTheLineWithStatusI02) {
  Driver d(std::nullopt, {1920, 1440});
  // Two ramps of 200 frames: the line without the dot between them runs 400 frames, longer
  // than a ramp holds, so a dot joins its two halves.
  ce_song(2, {CurveSet{0x100}, CurveRamp{2, 200}, CurveRamp{4, 200}, CurveRamp{0, 1}}, 3);
  ce_open_tab(d, "tab Pulse");
  ce_double_click(d, ce_point(d, 200, 0x100 + 400));
  EXPECT_EQ(last_step(), "Remove curve row");
  const Lane l = ce_lane(2);
  ASSERT_EQ(l.rows.size(), 4u) << "the line is two ramps again, joined by one dot";
  EXPECT_EQ(l.rows[1], CurveRow(CurveRamp{3, 200})) << "from $100 to $5b0 in 400 frames";
  EXPECT_EQ(l.rows[2], CurveRow(CurveRamp{3, 200}));
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::I02);
  EXPECT_EQ(d.app().status.message()->text,
            "The line is longer than a ramp holds (250 frames), so a dot on it joins its two halves.");
}

TEST(CurveEditor, ATypedRowGoesInAsOneStepAndTabWalksTheCells) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
  ce_open_tab(d, "tab Pulse");
  // The jump's value: "fff" typed over the opened "$400".
  std::optional<ImRect> cell = ce_part(d, "cell 0 2");
  ASSERT_TRUE(cell);
  ce_double_click(d, cell->GetCenter());
  ASSERT_TRUE(ce_state(d).edit) << "a double-click opens the field";
  EXPECT_EQ(ce_state(d).edit->opened, "$400");
  d.type("-$fff");  // the minus sign is not kept on a pulse value
  d.frame();
  EXPECT_EQ(ce_state(d).edit->text, "$fff");
  const std::size_t steps = history().size();
  d.key(SDLK_TAB);
  d.frames(2);
  EXPECT_EQ(ce_lane(2).rows[0], CurveRow(CurveSet{0xFFF}));
  EXPECT_EQ(last_step(), "Curve row edit");
  EXPECT_EQ(history().size(), steps + 1);
  // Tab went on to the ramp's slope; its frames next, typed 0: one frame.
  ASSERT_TRUE(ce_state(d).edit);
  EXPECT_EQ(ce_state(d).edit->cell, (curve::Cell{1, 2}));
  d.key(SDLK_TAB);
  d.frames(2);
  ASSERT_TRUE(ce_state(d).edit);
  EXPECT_EQ(ce_state(d).edit->cell, (curve::Cell{1, 3}));
  d.type("999");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_FALSE(ce_state(d).edit);
  EXPECT_EQ(std::get<CurveRamp>(ce_lane(2).rows[1]).n, 250) << "more than 250 frames is 250";
  // Opened and closed with Escape: nothing changes, no step.
  cell = ce_part(d, "cell 1 2");
  ASSERT_TRUE(cell);
  d.frames(30);
  ce_double_click(d, cell->GetCenter());
  ASSERT_TRUE(ce_state(d).edit);
  const std::size_t before = history().size();
  const Lane typed = ce_lane(2);
  d.type("+5");
  d.frame();
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(ce_state(d).edit);
  EXPECT_EQ(history().size(), before);
  EXPECT_EQ(ce_lane(2), typed);
}

TEST(CurveEditor, TheLoopHandleDraggedOverTheStripIsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{-32, 16}, CurveRamp{0, 1}}, 3);
  ce_open_tab(d, "tab Pulse");
  const std::optional<ImRect> handle = ce_part(d, "loop handle");
  const std::optional<ImRect> row1 = ce_part(d, "row 1");
  ASSERT_TRUE(handle && row1);
  const std::size_t steps = history().size();
  drag_between(d, handle->GetCenter(), ImVec2(row1->Min.x + 2, handle->GetCenter().y));
  EXPECT_EQ(ce_lane(2).repeat, 1);
  EXPECT_EQ(last_step(), "Set curve loop");
  EXPECT_EQ(history().size(), steps + 1);
}

// Right-click at `at`, then the entry's rectangle; none when the menu lacks it.
std::optional<ImRect> ce_menu_entry(Driver& d, ImVec2 at, std::string_view label) {
  d.click_at(at, SDL_BUTTON_RIGHT);
  d.frames(2);
  return ce_part(d, std::string("menu ") + std::string(label));
}

TEST(CurveEditor, TheMenuOffersWhatTheDotAllowsAndRunsItAsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
  ce_open_tab(d, "tab Pulse");
  // On the line inside the ramp: a dot and a jump, the hint beside "Add a dot".
  const ImVec2 line = ce_point(d, 8, 0x500);
  ASSERT_TRUE(ce_menu_entry(d, line, "Add a dot"));
  EXPECT_TRUE(ce_part(d, "hint Add a dot click"));
  EXPECT_TRUE(ce_part(d, "menu Add a jump to $500"));
  d.key(SDLK_ESCAPE);
  d.frames(2);
  // The first dot, a jump: no "Start with a jump"; its row in the table shows no hints.
  EXPECT_FALSE(ce_state(d).menu) << "Escape closes the menu";
  ASSERT_FALSE(ce_menu_entry(d, ce_point(d, 0, 0x400), "Start with a jump"));

  EXPECT_TRUE(ce_part(d, "menu Loop from here"));
  d.key(SDLK_ESCAPE);
  d.frames(2);
  // The ramp's end (the hold's start): no Hold and no Remove on a curve that holds there.
  EXPECT_FALSE(ce_menu_entry(d, ce_point(d, 16, 0x600), "Hold from here"));
  EXPECT_FALSE(ce_part(d, "menu Remove"));
  EXPECT_TRUE(ce_part(d, "menu Make it a jump"));
  // "Loop from here" on the first dot loops the whole curve.
  d.key(SDLK_ESCAPE);
  d.frames(2);
  const std::optional<ImRect> loop = ce_menu_entry(d, ce_point(d, 0, 0x400), "Loop from here");
  ASSERT_TRUE(loop);
  d.click_at(*loop);
  d.frames(2);
  EXPECT_EQ(ce_lane(2).repeat, 0);
  EXPECT_EQ(last_step(), "Set curve loop");
  // A row of the table opens the same dot's menu, without gesture hints.
  const std::optional<ImRect> row = ce_part(d, "table row 1");
  ASSERT_TRUE(row);
  d.click_at(row->GetCenter(), SDL_BUTTON_RIGHT);
  d.frames(2);
  ASSERT_TRUE(ce_part(d, "menu Hold from here"));
  EXPECT_FALSE(ce_part(d, "hint Remove double-click"));
  d.click_at(*ce_part(d, "menu Hold from here"));
  d.frames(2);
  EXPECT_EQ(last_step(), "Hold curve");
}

// A filter curve whose rows 2 to 4 carry the same control, its program on under the per-program rule.
void ce_filter_song() {
  ce_song(3, {CurveSet{0x200}, CurveRamp{64, 8}, CurveRamp{0, 4}, CurveSet{0x100}, CurveRamp{0, 1}}, 4);
  lib::edit_song("Test control", [](Song& s) {
    Lane& l = s.lanes[s.instr_lanes[0][3]];
    l.ctl = {0x31, 0x31, 0x31, 0x31, 0x72};
    l.routing = 0x01;
    s.params.filter_law = 3;
    s.instruments[0][15] |= 0x20;
  });
}

TEST(CurveEditor, TheFilterSubmenuSetsTheRunsPassBandAndTheCutoffFollows) {
  Driver d(std::nullopt, {1920, 1440});
  ce_filter_song();
  ce_open_tab(d, "tab Filter");
  ASSERT_TRUE(ce_part(d, "graph"));
  // Row 2 of the table: its run of equal controls is rows 2 to 4.
  const std::optional<ImRect> row = ce_part(d, "table row 1");
  ASSERT_TRUE(row);
  d.click_at(row->GetCenter(), SDL_BUTTON_RIGHT);
  d.frames(2);
  const std::optional<ImRect> sub = ce_part(d, "menu Filter from row 2");
  ASSERT_TRUE(sub) << "a filter curve's menu carries the submenu";
  d.move(sub->GetCenter());
  d.frames(4);
  const std::optional<ImRect> high = ce_part(d, "menu filter High");
  ASSERT_TRUE(high) << "the submenu opens on hover";
  d.click_at(*high);
  d.frames(3);
  EXPECT_EQ(ce_lane(3).ctl, (std::vector<uint8_t>{0x31, 0x35, 0x35, 0x35, 0x72})) << "rows 2 to 4 only";
  EXPECT_EQ(last_step(), "Filter from here");

  // The held note: the cutoff registers $D415/6 start on the jump's cutoff (stored $200, the value $2000, cutoff $100).
  const testing::FrameTap tap;
  d.push_key_event(true, SDLK_z);
  auto cutoff_seen = [&](int c11) {
    for (const auto& f : tap.frames())
      if ((f[0x15] & 7) + f[0x16] * 8 == c11) return true;
    return false;
  };
  const bool heard = d.frames_until([&] { return cutoff_seen(0x100) && cutoff_seen(0x100 + 16); }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  EXPECT_TRUE(heard) << "$D415/6 follow the curve: $100, then 2 steps a frame for 8 frames";
}


// The submenu's Resonance, one hex digit, typed: "c" sets C on the run's rows.
TEST(CurveEditor, TheFilterSubmenusResonanceTakesATypedHexDigit) {
  Driver d(std::nullopt, {1920, 1440});
  ce_filter_song();
  ce_open_tab(d, "tab Filter");
  const std::optional<ImRect> row = ce_part(d, "table row 1");
  ASSERT_TRUE(row);
  d.click_at(row->GetCenter(), SDL_BUTTON_RIGHT);
  d.frames(2);
  const std::optional<ImRect> sub = ce_part(d, "menu Filter from row 2");
  ASSERT_TRUE(sub);
  d.move(sub->GetCenter());
  d.frames(4);
  const std::optional<ImRect> res = ce_part(d, "menu filter resonance");
  ASSERT_TRUE(res) << "the submenu opens on hover";
  d.move(res->GetCenter());
  d.frame();
  ce_double_click(d, res->GetCenter());
  d.type("c");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(ce_lane(3).ctl, (std::vector<uint8_t>{0x31, 0xC1, 0xC1, 0xC1, 0x72})) << "rows 2 to 4 only";
  EXPECT_EQ(last_step(), "Resonance from here");
}


TEST(CurveEditor, PickedDotsGoTogetherWithDeleteAndARowDragIsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{32, 8}, CurveRamp{32, 8}, CurveRamp{-16, 8}, CurveRamp{0, 1}}, 4);
  ce_open_tab(d, "tab Pulse");
  // A click picks the dot at frame 8, Shift+click adds the one at frame 16.
  d.click_at(ce_point(d, 8, 0x500));
  d.frames(30);
  d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
  d.frame();
  d.click_at(ce_point(d, 16, 0x600));
  d.push_key_event(false, SDLK_LSHIFT, 0);
  d.frames(2);
  ASSERT_EQ(ce_state(d).pick.dots.size(), 2u);
  d.key(SDLK_DELETE);
  d.frames(2);
  Lane l = ce_lane(2);
  EXPECT_EQ(last_step(), "Remove curve dots");
  ASSERT_EQ(l.rows.size(), 3u) << "two dots gone, the line runs from $400 to the last ramp's end";
  EXPECT_TRUE(ce_state(d).pick.dots.empty());

  // The ramp's row dragged up in the table moves where it lands: one "Curve row edit".
  const std::optional<ImRect> row = ce_part(d, "table row 1");
  ASSERT_TRUE(row);
  const int before = 0x400 + std::get<CurveRamp>(l.rows[1]).d * std::get<CurveRamp>(l.rows[1]).n;
  const std::size_t steps = history().size();
  drag_between(d, ImVec2(row->Min.x + 140, row->GetCenter().y), ImVec2(row->Min.x + 140, row->GetCenter().y - 60));
  l = ce_lane(2);
  const int after = 0x400 + std::get<CurveRamp>(l.rows[1]).d * std::get<CurveRamp>(l.rows[1]).n;
  EXPECT_GT(after, before) << "dragged up, it lands higher";
  EXPECT_EQ(last_step(), "Curve row edit");
  EXPECT_EQ(history().size(), steps + 1);
  // The type glyph turns the ramp into a jump to where it landed.
  const std::optional<ImRect> type = ce_part(d, "type 1");
  ASSERT_TRUE(type);
  d.frames(30);
  d.click_at(type->GetCenter());
  d.frames(2);
  EXPECT_EQ(ce_lane(2).rows[1], CurveRow(CurveSet{uint16_t(after)}));
  EXPECT_EQ(last_step(), "Curve row type");
}

TEST(CurveEditor, TheFirstDotOfARampDraggedUpStartsOnAJumpAndRelativeDragsFollow) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveRamp{32, 16}, CurveRamp{0, 1}}, 1);
  ce_open_tab(d, "tab Pulse");
  // The curve goes on from the instrument's PW Start: its first frame is the Start plus a step.
  const int64_t start = lib::with_song([](const Song* s) { return s->curve_start_value(0, 2); });
  const ImVec2 first = ce_point(d, 0, double(start + 32));
  drag_between(d, first, ImVec2(first.x, first.y - 40));
  const std::vector<std::string> h = history();
  ASSERT_GE(h.size(), 2u);
  EXPECT_EQ(h[h.size() - 2], "Curve start value");
  EXPECT_EQ(h.back(), "Curve edit");
  const Lane l = ce_lane(2);
  ASSERT_TRUE(song::is_set(l.rows.front())) << "the curve starts on a jump";
  EXPECT_GT(std::get<CurveSet>(l.rows.front()).value, start + 32);

  // Relative: the ramp's end dragged sideways lengthens it, the dots after it come along.
  d.app().editor_txt.prefs.curve_relative = true;
  d.frames(30);
  const Lane was = ce_lane(2);
  const std::size_t ramp = was.rows.size() - 2;
  const uint8_t n = std::get<CurveRamp>(was.rows[ramp]).n;
  // The ramp's end is the hold's dot, a frame before the curve's last.
  const std::vector<int32_t> values = song::curve_trace(was.rows, CurveRange::for_slot(2), 0).values;
  const double end = double(values.size() - 2);
  const int64_t v = values[values.size() - 2];
  const ImVec2 at = ce_point(d, end, double(v));
  drag_between(d, at, ImVec2(at.x + (ce_point(d, end + 4, 0).x - at.x), at.y));
  EXPECT_EQ(std::get<CurveRamp>(ce_lane(2).rows[ramp]).n, n + 4) << "four frames longer";
  EXPECT_EQ(last_step(), "Curve edit");
  d.app().editor_txt.prefs.curve_relative = false;
}


TEST(CurveEditor, RestingOnARowOfTheStripClosesUpOnItUntilThePointerLeaves) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{32, 40}, CurveRamp{-8, 40}, CurveRamp{0, 1}}, 3);
  ce_open_tab(d, "tab Pulse");
  const float fitted = ce_state(d).view_frames;
  const std::optional<ImRect> row = ce_part(d, "row 2");
  ASSERT_TRUE(row);
  d.move(row->GetCenter());
  d.frames_for(500);
  ASSERT_NE(d.find("close-up: row 3"), nullptr) << "the close-up opens after the pointer rests";
  // Row 3 runs 40 frames from frame 41: a margin of 20 frames either side.
  EXPECT_FLOAT_EQ(ce_state(d).view_start, 21) << "its own start";
  EXPECT_FLOAT_EQ(ce_state(d).view_frames, 80);
  EXPECT_NE(ce_state(d).view_frames, fitted);
  // Escape closes it; the pointer must leave the strip before another opens.
  d.key(SDLK_ESCAPE);
  d.frames_for(500);
  EXPECT_EQ(d.find("close-up: row 3"), nullptr);
  EXPECT_EQ(ce_state(d).close_up.state, curve::CloseUp::None);
  // Again on the strip, then away from the plot: it closes 0.35 s later.
  d.move(ImVec2(row->GetCenter().x, row->GetCenter().y - 200));
  d.frames(3);
  d.move(row->GetCenter());
  d.frames_for(500);
  ASSERT_NE(d.find("close-up: row 3"), nullptr);
  d.move(ImVec2(10, 10));
  d.frames_for(700);
  EXPECT_EQ(d.find("close-up: row 3"), nullptr);
  EXPECT_FLOAT_EQ(ce_state(d).view_frames, fitted) << "the fitted view again";
}

// A close-up still open when the Instrument tab gives way to another is no longer on screen:
// Escape then does what it does with nothing open and closes the tab in front.
TEST(CurveEditor, ACloseUpLeftBehindByAClosedTabTakesNoEscape) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{32, 40}, CurveRamp{-8, 40}, CurveRamp{0, 1}}, 3);
  ce_open_tab(d, "tab Pulse");
  const std::optional<ImRect> row = ce_part(d, "row 2");
  ASSERT_TRUE(row);
  d.move(row->GetCenter());
  d.frames_for(500);
  ASSERT_NE(d.find("close-up: row 3"), nullptr) << "the close-up opens";
  d.app().open_tab(kTabSettings);
  d.frames(2);
  ASSERT_EQ(d.app().tabs.left_tab, kTabSettings) << "another tab in front";
  ASSERT_EQ(d.find("close-up: row 3"), nullptr) << "the close-up is not on screen";
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_NE(d.app().tabs.left_tab, kTabSettings) << "Escape closes the tab in front";
}

TEST(CurveEditor, TheUsersViewSurvivesAnAuditionOfAnotherCurve) {
  Driver d(std::nullopt, {1920, 1440});
  ce_song(2, {CurveSet{0x400}, CurveRamp{8, 60}, CurveRamp{-8, 60}, CurveRamp{0, 1}}, 3);
  uint16_t other = 0;
  lib::edit_song("Test other curve", [&](Song& s) {
    other = s.new_curve(2).second;
    s.lanes[other].rows = {CurveSet{0x100}, CurveRamp{64, 10}, CurveRamp{0, 1}};
    song::normalize_curve(s.lanes[other], 2);
  });
  ce_open_tab(d, "tab Pulse");
  const std::optional<ImRect> full = ce_part(d, "Full");
  ASSERT_TRUE(full);
  d.click_at(*full);
  d.frames(2);
  EXPECT_EQ(ce_state(d).view.fit, curve::ViewFit::Full);
  EXPECT_EQ(ce_state(d).lo, 0);
  EXPECT_EQ(ce_state(d).hi, 4095) << "Full: the whole pulse range up the side";
  // Another curve auditioned in the slot is drawn fitted to itself ...
  lib::audition_song([&](Song& s) { s.instr_lanes[0][2] = other; });
  d.frames(3);
  EXPECT_EQ(ce_state(d).view.fit, curve::ViewFit::Fit);
  EXPECT_LT(ce_state(d).hi, 4095);
  // ... and the user's view comes back with the instrument's own curve.
  lib::end_audition();
  d.frames(3);
  EXPECT_EQ(ce_state(d).view.fit, curve::ViewFit::Full);
  EXPECT_EQ(ce_state(d).hi, 4095);
}

}  // namespace
}  // namespace app
