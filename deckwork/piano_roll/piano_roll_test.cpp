#include "deckwork/piano_roll/piano_roll.h"

#include "deckwork/headless.h"
#include "deckwork/piano_roll/fan.h"
#include "deckwork/lane/clip_lane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace piano_roll {
namespace {

// What the roll drew, one entry a call.
struct Op {
  std::string kind;
  ImVec2 a, b;
  Color32 colour;
  std::string text;
  float width = 0;
  ImVec2 clip_min{0, 0}, clip_max{0, 0};  // the clip a text was drawn within
};

class Recorder : public Canvas {
 public:
  std::vector<Op> ops;
  ImVec2 clip_min{0, 0}, clip_max{0, 0};
  // When set, every character measures this wide and a line 9 px high (the toolkit's fonts else).
  std::optional<float> glyph_width;
  void clip(ImVec2 a, ImVec2 b) override { clip_min = a, clip_max = b; }
  ImVec2 measure(std::string_view s, deckwork::FontId f) override {
    return glyph_width ? ImVec2(*glyph_width * float(s.size()), 9) : Canvas::measure(s, f);
  }
  void rect_filled(ImVec2 a, ImVec2 b, deckwork::Rounding, Color32 c) override {
    ops.push_back({"fill", a, b, c, {}, 0});
  }
  void rect_stroke(ImVec2 a, ImVec2 b, deckwork::Rounding, float w, Color32 c) override {
    ops.push_back({"stroke", a, b, c, {}, w});
  }
  void line(ImVec2 a, ImVec2 b, float w, Color32 c) override { ops.push_back({"line", a, b, c, {}, w}); }
  void polyline(std::span<const ImVec2> p, float w, Color32 c, bool closed) override {
    ops.push_back({closed ? "closed" : "path", p.empty() ? ImVec2() : p[0],
                   p.empty() ? ImVec2() : p.back(), c, {}, w});
  }
  void convex_fill(std::span<const ImVec2> p, Color32 c) override {
    ops.push_back({"convex", p[0], p.back(), c, {}, 0});
  }
  void circle_filled(ImVec2 ctr, float r, Color32 c) override {
    ops.push_back({"circle", ctr, ImVec2(r, r), c, {}, 0});
  }
  void mesh(std::span<const deckwork::MeshVertex>, std::span<const uint32_t>) override {
    ops.push_back({"mesh", {}, {}, {}, {}, 0});
  }
  void text(ImVec2 pos, deckwork::Anchor, std::string_view s, deckwork::FontId, Color32 c) override {
    ops.push_back({"text", pos, pos, c, std::string(s), 0, clip_min, clip_max});
  }
  size_t count_text(std::string_view s) const {
    size_t n = 0;
    for (const Op& o : ops) n += o.kind == "text" && o.text == s;
    return n;
  }
};

const RollStyle kStyle = RollStyle::from_theme(deckwork::THEMES[0].theme);

RollNote note(uint64_t id, double len, int32_t pitch) {
  RollNote n;
  n.id = id;
  n.start = double(id);
  n.len = len;
  n.pitch = pitch;
  n.colour = Color32::rgb(200, 120, 40);
  n.label = "C4 01";
  return n;
}

// A test bench: a headless toolkit and one clip, shown once a frame.
struct Bench {
  deckwork::Headless h;
  PianoRoll roll;
  std::vector<RollNote> notes;
  std::vector<LaneMark> marks;
  std::vector<uint64_t> gate_offs, gate_ons;
  BendOverlay bends;
  RollContext context;
  double clip_len = 64, origin = 0;
  Recorder rec;
  std::function<void()> before_show;

  std::vector<RollEvent> frame() {
    h.begin();
    if (before_show) before_show();
    RollFrame f{notes, clip_len, std::nullopt, origin, marks, gate_offs, gate_ons, &bends, &context};
    rec.ops.clear();
    auto ev = PianoRoll::show(h.ui(), roll, kStyle, f, &rec);
    h.end();
    return ev;
  }
  // Screen point of a clip tick and a pitch row's middle, with the current view.
  ImVec2 at(double tick, double pitch) const {
    const float gl = roll.grid_rect.Min.x, gt = roll.grid_rect.Min.y;
    return {float((tick - roll.scroll_tick) * roll.px_per_tick + gl),
            float((roll.top_pitch - pitch) * roll.row_height + gt + roll.row_height / 2)};
  }
  void press(ImVec2 p) {
    h.move(p.x, p.y);
    h.button(true, p.x, p.y);
  }
  void release(ImVec2 p) {
    h.move(p.x, p.y);
    h.button(false, p.x, p.y);
  }
  // A click at p: pressed for a frame, then released; gives the events of the release frame.
  std::vector<RollEvent> click(ImVec2 p) {
    press(p);
    frame();
    release(p);
    return frame();
  }
  // Moves the held or free pointer to p and shows a frame there.
  void move_to(ImVec2 p) {
    h.move(p.x, p.y);
    frame();
  }
  // Presses, releases and presses again at p, a frame after each, and keeps the button held.
  void double_press(ImVec2 p) {
    click(p);
    press(p);
    frame();
  }
  // A scribble: Shift held, a double press at `from`, dragged to `to` and released there. Gives
  // the scribbles of the release frame.
  std::vector<ev::Scribble> scribble(ImVec2 from, ImVec2 to) {
    h.key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    double_press(from);
    EXPECT_TRUE(roll.scribble) << "Shift and a double press opened no scribble";
    move_to(to);
    release(to);
    std::vector<ev::Scribble> out;
    for (const RollEvent& e : frame())
      if (auto* s = std::get_if<ev::Scribble>(&e)) out.push_back(*s);
    return out;
  }
  // Drags from a to b over a few frames, returning the events of the release frame.
  std::vector<RollEvent> drag(ImVec2 a, ImVec2 b, uint16_t mod = 0) {
    if (mod) h.key(true, mod & KMOD_SHIFT ? SDLK_LSHIFT : SDLK_LALT,
                   mod & KMOD_SHIFT ? SDL_SCANCODE_LSHIFT : SDL_SCANCODE_LALT, mod);
    press(a);
    frame();
    h.move((a.x + b.x) / 2, (a.y + b.y) / 2);
    frame();
    h.move(b.x, b.y);
    frame();
    release(b);
    return frame();
  }
};

template <class T>
std::vector<T> of_kind(const std::vector<RollEvent>& ev) {
  std::vector<T> out;
  for (const RollEvent& e : ev)
    if (auto* p = std::get_if<T>(&e)) out.push_back(*p);
  return out;
}

Layout test_layout(float ppt, float row_h, float top, int64_t step = 1, double origin = 0) {
  Layout g;
  g.r = ImRect(0, 0, 800, 600);
  g.grid_left = 46;
  g.grid_top = 16;
  g.lane_top = 516;
  g.right = 800;
  g.bottom = 600;
  g.lane_row_h = 84;
  g.bar_h = 78;
  g.ppt = ppt;
  g.row_h = row_h;
  g.top_pitch = top;
  g.step = step;
  g.origin = origin;
  return g;
}

TEST(PianoRoll, InitialValuesAndAQuietFrame) {
  Bench b;
  const PianoRoll& r = b.roll;
  EXPECT_EQ(r.px_per_tick, 24);
  EXPECT_EQ(r.row_height, 11);
  EXPECT_EQ(r.top_pitch, 84);
  EXPECT_EQ(r.pitch_lo, 1);
  EXPECT_EQ(r.pitch_hi, 95);
  EXPECT_EQ(r.keys_width, 46);
  EXPECT_EQ(r.bar_ticks, 4u);
  EXPECT_EQ(r.beat_ticks, 1u);
  EXPECT_TRUE(r.snap && r.keys_enabled);
  EXPECT_TRUE(r.clip_copy.alt && !r.clip_copy.shift && r.clip_gate.ctrl && r.clip_gate_on.shift &&
              r.clip_gate_on.ctrl && r.clip_pick.shift && r.clip_scribble.shift);
  EXPECT_EQ(r.ear.tag, 2u);
  EXPECT_EQ(r.lane_cursor.tag, 2);
  EXPECT_EQ(r.gesture.kind, Gesture::None);
  b.notes = {note(0, 4, 60), note(8, 4, 62)};
  b.roll.picked_notes = {8};
  b.roll.cursor_cell = Cell{8, 62};
  EXPECT_TRUE(b.frame().empty());
  EXPECT_TRUE(b.frame().empty());
  EXPECT_EQ(b.roll.picked_notes, std::vector<uint64_t>{8});
  EXPECT_EQ(b.roll.cursor_cell, (Cell{8, 62}));
  EXPECT_EQ(b.roll.scroll_tick, 0);
  EXPECT_EQ(b.roll.top_pitch, 84);
  EXPECT_EQ(b.roll.px_per_tick, 24);
  EXPECT_FALSE(b.roll.draw_stroke || b.roll.scribble || b.roll.pending_open);
  // The layout: keys 46 wide, ruler 16 high, the lane at least 84 high.
  EXPECT_EQ(b.roll.grid_rect.Min.x - b.roll.lane_gutter_rect.Min.x, 46);
  EXPECT_EQ(b.roll.grid_rect.Min.y - b.roll.lane_gutter_rect.Min.y, -b.roll.grid_rect.GetHeight());
  EXPECT_EQ(b.roll.lane_rect.GetHeight(), 84);
}

TEST(GridStep, WorkedValues) {
  struct Case { float ppt; uint32_t beat, bar; int64_t step; uint64_t stride; };
  const Case cases[] = {{12, 4, 16, 1, 1}, {5, 4, 16, 2, 1},   {3, 4, 16, 4, 1},
                        {2.5, 4, 16, 4, 2}, {2, 3, 12, 6, 2},  {0.5, 4, 16, 32, 8},
                        {0.05f, 4, 16, 256, 64}, {1, 0, 0, 16, 64}, {0, 4, 16, 16, 1}};
  for (const Case& c : cases) {
    const auto [step, stride] = deckwork::clip_lane::grid_step(c.ppt, c.beat, c.bar);
    EXPECT_EQ(step, c.step) << c.ppt;
    EXPECT_EQ(stride, c.stride) << c.ppt;
  }
}

TEST(Layout, SnappingCountsFromSongTickZero) {
  // A clip at song tick 6, step 4: the grid lies at clip ticks -6, -2, 2, 6.
  const Layout g = test_layout(24, 11, 84, 4, 6);
  struct Case { double t, round, floor; };
  const Case cases[] = {{-5, -6, -6}, {-1, -2, -2}, {1, 2, -2}, {2.5, 2, 2}, {5.5, 6, 2}, {7.9, 6, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(g.snap_round(c.t), c.round) << c.t;
    EXPECT_EQ(g.snap_floor(c.t), c.floor) << c.t;
  }
  EXPECT_EQ(g.row_at(16), 84);           // the grid's top edge is still the top pitch
  EXPECT_EQ(g.row_at(16 + 11), 83);
  EXPECT_EQ(g.row_at(16 + 5), 84);
  EXPECT_EQ(g.row_at(16 + 11.5f), 83);
  EXPECT_FLOAT_EQ(g.frac_pitch(16 + 5.5f), 84);
}

TEST(Layout, FittingAndRevealing) {
  PianoRoll r;
  r.grid_rect = ImRect(0, 0, 100, 300);
  r.fit_pitch_range(60, 60);  // one row as high as the grid, but never above 40 px
  EXPECT_EQ(r.row_height, 40);
  r.fit_pitch_range(0, 199);
  EXPECT_EQ(r.row_height, 4);
  EXPECT_EQ(r.top_pitch, 95);  // centred on the range, capped at the top
  r.grid_rect = ImRect(0, 0, 100, 1);
  r.row_height = 11;
  r.fit_pitch_range(10, 20);  // no grid height: nothing changes
  EXPECT_EQ(r.row_height, 11);
  PianoRoll s;
  s.fit_pitch_range_to_height(40, 49, 16 + 84 + 200);  // 200 px of grid, 10 rows
  EXPECT_EQ(s.row_height, 20);
  EXPECT_EQ(s.top_pitch, 49);
  s.top_pitch = 90;
  s.reveal_pitch_range(40, 49, 300);
  EXPECT_EQ(s.top_pitch, 49);
  EXPECT_EQ(s.row_height, 20);
}

TEST(HitTest, NotePartsAndGrips) {
  const Layout g = test_layout(1, 11, 84);  // one pixel a tick
  struct Case { double len; float x; int part; const char* why; };
  const RollNote base = note(100, 10, 80);
  const Case cases[] = {
      {10, 46 + 104, 0xff, "never: a 10 px bar"},
      {11, 46 + 104, 0, "start grip on an 11 px bar"},
      {10, 46 + 104, 2, "body"},
      {20, 46 + 123, 1, "end grip 3 px past the end"},
      {20, 46 + 124, -1, "4 px past the end is nothing"},
  };
  for (const Case& c : cases) {
    RollNote n = base;
    n.len = c.len;
    const std::vector<RollNote> notes{n};
    auto hit = note_part_at(notes, g, false, {c.x, g.y(80) + 5});
    if (c.part == -1) {
      EXPECT_FALSE(hit) << c.why;
      continue;
    }
    ASSERT_TRUE(hit) << c.why;
    if (c.part != 0xff) {
      EXPECT_EQ(int(hit->part), c.part) << c.why;
    } else {
      EXPECT_NE(hit->part, Part::StartGrip) << c.why;
    }
  }
  // Two notes overlapping on a row: the later one wins. Drum view hits only drums.
  std::vector<RollNote> two{note(100, 30, 80), note(110, 30, 80)};
  EXPECT_EQ(note_part_at(two, g, false, {46 + 120, g.y(80) + 5})->index, 1u);
  EXPECT_FALSE(note_part_at(two, g, true, {46 + 120, g.y(80) + 5}));
  // A point near the top has its remove button below it.
  BendPoint bp;
  bp.tick = 10;
  bp.pitch = 84;
  const ImRect btn = point_remove_button(bp, g);
  EXPECT_GT(btn.Min.y, g.y(84) + g.row_h / 2);
  // A one-vertex line and one from 2.5 to 2.9 are never hit.
  const BendLine one{{2, 80}}, short_line{{2.5, 80}, {2.9, 80}};
  const BendLine* lines[] = {&one, &short_line};
  EXPECT_FALSE(bend_line_at(lines, test_layout(100, 11, 84), {46 + 270, g.y(80) + 5.5f}));
}

TEST(HitTest, ABareNotesEndGripIsAtTheEndOfItsTail) {
  // A bare note at tick 100 sounding 20 ticks, one pixel a tick: its head is one tick, its tail
  // runs to tick 120, where it is seen to end.
  const Layout g = test_layout(1, 11, 84);
  RollNote n = note(100, 20, 80);
  n.bare = true;
  const std::vector<RollNote> notes{n};
  struct Case { float x; int part; const char* why; };
  const Case cases[] = {
      {46 + 100, 2, "the head is the body"},
      {46 + 120, 1, "the end grip at the tail's end"},
      {46 + 116, 1, "4 px inside the tail's end"},
      {46 + 123, 1, "3 px past the tail's end"},
      {46 + 110, -1, "the middle of the tail is no part of it"},
      {46 + 124, -1, "4 px past the tail's end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto hit = note_part_at(notes, g, false, {c.x, g.y(80) + 5});
    if (c.part == -1) {
      EXPECT_FALSE(hit);
      continue;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(int(hit->part), c.part);
  }
}

TEST(Mouse, ABareNoteIsResizedFromTheEndOfItsTail) {
  Bench b;
  b.notes = {note(4, 8, 60)};
  b.notes[0].bare = true;
  b.notes[0].prev_note = 99;  // no in-socket
  b.frame();
  // Over the note the end grip is drawn at the tail's end, tick 12.
  b.move_to(b.at(6, 60));
  std::optional<ImRect> grip;
  for (const PianoRoll::GripRect& r : b.roll.grip_rects)
    if (r.id == 4 && !r.start) grip = r.rect;
  ASSERT_TRUE(grip) << "the end grip is drawn";
  EXPECT_NEAR(grip->Max.x, b.at(12, 60).x, 0.5f);
  // Dragged three ticks to the left, the note is resized from there.
  const ImVec2 end(grip->GetCenter().x, b.at(12, 60).y);
  b.press(end);
  b.frame();
  b.h.move(end.x - 30, end.y);
  b.frame();
  b.h.move(end.x - 3 * b.roll.px_per_tick, end.y);
  b.frame();
  ASSERT_EQ(b.roll.ghost_bars.size(), 1u);
  EXPECT_EQ(b.roll.ghost_bars[0].len, 5);
  b.release(ImVec2(end.x - 3 * b.roll.px_per_tick, end.y));
  const auto rs = of_kind<ev::Resize>(b.frame());
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].notes, (std::vector<uint64_t>{4}));
  EXPECT_EQ(rs[0].ticks, -3);
  EXPECT_FALSE(rs[0].start_edge);
}

TEST(HitTest, LaneMarksShareTheirStep) {
  const Layout g = test_layout(30, 11, 84);
  std::vector<LaneMark> m(3);
  for (size_t i = 0; i < 3; ++i) m[i].id = 10 + i;
  // Three marks on one step 30 px wide: shares of 10, centres 5, 15, 25 into the column.
  for (size_t i = 0; i < 3; ++i) {
    const MarkSlot s = mark_slot(m, i, g);
    EXPECT_FLOAT_EQ(s.w, 10);
    EXPECT_FLOAT_EQ(s.centre, 46 + 5 + 10 * float(i));
    EXPECT_TRUE(mark_is_narrow(m, i, g));
  }
  // Areas overlap (half width 6): the nearest centre wins, the earlier on a tie.
  EXPECT_EQ(mark_at(m, 0, 46 + 14, g), 1u);
  EXPECT_EQ(mark_at(m, 0, 46 + 10, g), 0u);
  EXPECT_FALSE(mark_at(m, 1, 46 + 10, g));
  // A block 33 px wide shows no remove button; one of 37 px no operand cells.
  std::vector<LaneMark> one(1);
  one[0].operands.resize(1);
  EXPECT_FALSE(mark_remove_button(one, 0, test_layout(33, 11, 84)));
  EXPECT_TRUE(mark_remove_button(one, 0, test_layout(35, 11, 84)));
  EXPECT_FALSE(mark_operand_at(one, 0, test_layout(37, 11, 84), {46 + 18, 516 + 3 + 12 + 5}));
  EXPECT_EQ(mark_operand_at(one, 0, test_layout(39, 11, 84), {46 + 18, 516 + 3 + 12 + 5}), 0u);
  // A mark on the row equal to the rows shown is not drawn; later indices stay.
  std::vector<LaneMark> rows(2);
  rows[0].row = 1;
  rows[1].step = 3;
  EXPECT_EQ(visible_marks(rows, g), std::vector<size_t>{1});
}

TEST(PianoRoll, RulerSeeksOnTheSongGrid) {
  for (bool snap : {true, false}) {
    Bench b;
    b.roll.bar_ticks = 16;
    b.roll.beat_ticks = 4;
    b.roll.px_per_tick = 3;  // a step of 4
    b.roll.snap = snap;
    b.origin = 16;
    b.roll.scroll_tick = 0;
    b.frame();
    const ImRect gr = b.roll.grid_rect;
    const float x = gr.Min.x + 17;  // clip tick 5.67 (mouse positions are whole points)
    b.press({x, gr.Min.y - 8});
    auto ev = b.frame();
    auto seeks = of_kind<ev::Seek>(ev);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_NEAR(seeks[0].tick, snap ? 20.0 : 16 + 17.0 / 3, 1e-9);
    EXPECT_EQ(of_kind<ev::Seek>(b.frame()).size(), 1u) << "seeks every frame while held";
    b.release({x, gr.Min.y - 8});
    b.frame();
    EXPECT_TRUE(of_kind<ev::Seek>(b.frame()).empty());
  }
}

TEST(PianoRoll, ZoomAndScroll) {
  Bench b;
  b.roll.px_per_tick = 10;
  b.frame();
  const ImRect gr = b.roll.grid_rect;
  b.h.move(gr.Min.x + 100, gr.Min.y + 50);
  b.before_show = [&] { b.h.kit().input.zoom = 2; };
  b.frame();
  EXPECT_EQ(b.roll.px_per_tick, 20);
  EXPECT_DOUBLE_EQ(b.roll.scroll_tick, 5);  // the tick under the pointer stays
  // A pinch of 1.5 on 30 px rows gives 40, not 45.
  b.roll.row_height = 30;
  b.before_show = [&] {
    b.h.kit().input.zoom = 1.5f;
    b.h.kit().input.mods.shift = true;
  };
  b.frame();
  EXPECT_EQ(b.roll.row_height, 40);
  // Both deltas in one frame scroll only sideways; scrolling left stops at the song's start.
  const float top = b.roll.top_pitch;
  b.before_show = [&] { b.h.kit().input.scroll = ImVec2(400, 30); };
  b.frame();
  EXPECT_EQ(b.roll.top_pitch, top);
  EXPECT_EQ(b.roll.scroll_tick, 0);  // -origin with the clip at song tick 0
}

TEST(PianoRoll, MiddleButtonPanGoesOnOutside) {
  Bench b;
  b.frame();
  const ImRect gr = b.roll.grid_rect;
  b.roll.scroll_tick = 10;
  b.h.move(gr.Min.x + 200, gr.Min.y + 100);
  b.h.button(true, gr.Min.x + 200, gr.Min.y + 100, SDL_BUTTON_MIDDLE);
  b.frame();
  EXPECT_TRUE(b.roll.panning);
  b.h.move(gr.Min.x + 152, gr.Min.y + 100);
  b.frame();
  EXPECT_DOUBLE_EQ(b.roll.scroll_tick, 12);  // 48 px at 24 px a tick
  b.h.button(false, gr.Min.x + 152, gr.Min.y + 100, SDL_BUTTON_MIDDLE);
  b.frame();
  EXPECT_FALSE(b.roll.panning);
}

TEST(Keys, ExactModifierRules) {
  struct Case { SDL_Keycode key; SDL_Scancode sc; uint16_t mod; std::vector<int> flags; };
  const Case cases[] = {
      {SDLK_UP, SDL_SCANCODE_UP, KMOD_LCTRL, {0}},
      {SDLK_UP, SDL_SCANCODE_UP, KMOD_LCTRL | KMOD_LSHIFT, {2}},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL | KMOD_LSHIFT, {}},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LALT, {}},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LALT | KMOD_LSHIFT, {4}},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, {7}},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT, {9}},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, {10}},
      {SDLK_t, SDL_SCANCODE_T, KMOD_LSHIFT | KMOD_LALT, {11}},
      {SDLK_t, SDL_SCANCODE_T, 0, {}},
      {SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, {14}},
  };
  for (const Case& c : cases) {
    deckwork::Headless h;
    h.key(true, c.key, c.sc, c.mod);
    h.frame([&] {
      const InputFlags f = read_keys(h.kit().input, std::nullopt);
      std::vector<int> set;
      for (int i = 0; i < 18; ++i)
        if (f[size_t(i)]) set.push_back(i);
      EXPECT_EQ(set, c.flags) << SDL_GetKeyName(c.key) << " mod " << c.mod;
    });
  }
  // An all-zero override silences the keyboard; clipboard requests still come through.
  deckwork::Headless h;
  h.key(true, SDLK_UP, SDL_SCANCODE_UP);
  h.key(true, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
  h.frame([&] {
    const InputFlags f = read_keys(h.kit().input, KeyFlags{});
    EXPECT_FALSE(f[0]);
    EXPECT_TRUE(f[16]);
  });
}

TEST(Keys, PickingMovingAndDeleting) {
  Bench b;
  b.notes = {note(0, 2, 60), note(4, 2, 62), note(8, 2, 64), note(12, 2, 65)};
  BendPoint bp;
  bp.owner = 4;
  bp.id = 5;
  bp.tick = 5;
  b.bends.points = {bp};
  auto press = [&](SDL_Keycode k, SDL_Scancode sc, uint16_t mod = 0) {
    b.h.key(true, k, sc, mod);
    auto ev = b.frame();
    b.h.key(false, k, sc, mod);
    b.frame();
    return ev;
  };
  // Right with a cursor cell picks the first note at or after it.
  b.roll.cursor_cell = Cell{3, 60};
  press(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  EXPECT_EQ(b.roll.picked_notes, std::vector<uint64_t>{4});
  EXPECT_EQ(b.roll.picked_points, std::vector<uint64_t>{5});
  // Shift+Right twice grows the run, Shift+Left shrinks it.
  press(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT);
  press(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT);
  EXPECT_EQ(b.roll.picked_notes, (std::vector<uint64_t>{4, 8, 12}));
  press(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT);
  EXPECT_EQ(b.roll.picked_notes, (std::vector<uint64_t>{4, 8}));
  // Right on the last note steps past the end; Shift+Right there does nothing.
  b.roll.picked_notes = {12};
  auto ev = press(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  ASSERT_EQ(of_kind<ev::StepPastEnd>(ev).size(), 1u);
  EXPECT_TRUE(of_kind<ev::StepPastEnd>(ev)[0].forward);
  EXPECT_TRUE(press(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT).empty());
  // A step move left from tick 0 is dropped whole; from 4 it moves and the ids follow.
  b.roll.picked_notes = {0, 4};
  EXPECT_TRUE(press(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LALT | KMOD_LSHIFT).empty());
  b.roll.picked_notes = {4};
  b.roll.picked_points = {5};
  ev = press(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LALT | KMOD_LSHIFT);
  ASSERT_EQ(of_kind<ev::Move>(ev).size(), 1u);
  EXPECT_EQ(of_kind<ev::Move>(ev)[0].ticks, 1);
  EXPECT_EQ(b.roll.picked_notes, std::vector<uint64_t>{5});
  EXPECT_EQ(b.roll.picked_points, std::vector<uint64_t>{6});
  // Delete with notes and points picked deletes only the notes.
  b.roll.picked_notes = {8};
  b.roll.picked_points = {5};
  ev = press(SDLK_DELETE, SDL_SCANCODE_DELETE);
  ASSERT_EQ(of_kind<ev::Delete>(ev).size(), 1u);
  EXPECT_EQ(of_kind<ev::Delete>(ev)[0].notes, std::vector<uint64_t>{8});
  EXPECT_TRUE(of_kind<ev::Delete>(ev)[0].points.empty());
  EXPECT_TRUE(b.roll.picked_notes.empty() && b.roll.picked_points.empty());
  // A cut is a copy then a delete, in one frame.
  b.roll.picked_notes = {8};
  b.h.key(true, SDLK_x, SDL_SCANCODE_X, KMOD_LCTRL);
  ev = b.frame();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].index(), 5u);
  EXPECT_EQ(ev[1].index(), 4u);
}

TEST(Keys, NoKeysWhileATextFieldHasFocus) {
  Bench b;
  b.notes = {note(0, 2, 60)};
  b.roll.picked_notes = {0};
  b.before_show = [&] { ImGui::GetIO().WantTextInput = true; };
  b.h.key(true, SDLK_DELETE, SDL_SCANCODE_DELETE);
  EXPECT_TRUE(b.frame().empty());
  EXPECT_EQ(b.roll.picked_notes, std::vector<uint64_t>{0});
}

TEST(Mouse, ClickPicksAndSetsTheCursorCell) {
  Bench b;
  b.notes = {note(4, 4, 60), note(12, 4, 62)};
  b.frame();
  const ImVec2 p = b.at(5.5, 60);
  EXPECT_TRUE(b.click(p).empty());
  EXPECT_EQ(b.roll.picked_notes, std::vector<uint64_t>{4});
  ASSERT_TRUE(b.roll.cursor_cell);
  EXPECT_EQ(b.roll.cursor_cell->second, 60);
  // A right-click on a picked note keeps the whole pick and sends it.
  b.roll.picked_notes = {4, 12};
  b.h.move(p.x, p.y);
  b.h.button(true, p.x, p.y, SDL_BUTTON_RIGHT);
  b.frame();
  b.h.button(false, p.x, p.y, SDL_BUTTON_RIGHT);
  auto menus = of_kind<ev::NoteMenu>(b.frame());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].notes, (std::vector<uint64_t>{4, 12}));
}

TEST(Mouse, MovesLandOnTheGridAndKeepDistances) {
  Bench b;
  b.roll.bar_ticks = 16;
  b.roll.beat_ticks = 4;
  b.roll.px_per_tick = 3;  // step 4
  b.notes = {note(5, 8, 60), note(12, 8, 62)};
  b.roll.bends_shown = true;  // no sockets on these short bars
  b.roll.picked_notes = {5, 12};
  b.frame();
  // Pressed note at 5 dragged by about 8 ticks: it lands on 12, the other keeps its distance.
  auto ev = b.drag(b.at(9, 60), b.at(17, 60));
  auto moves = of_kind<ev::Move>(ev);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].ticks, 7);  // 5 + 7 = 12, on the grid
  EXPECT_EQ(moves[0].pitch, 0);
  EXPECT_EQ(moves[0].notes, (std::vector<uint64_t>{5, 12}));
  EXPECT_EQ(b.roll.picked_notes, (std::vector<uint64_t>{12, 19}));
  // A drag that ends where it started emits nothing.
  b.notes = {note(12, 8, 60), note(19, 8, 62)};
  b.frame();
  EXPECT_TRUE(of_kind<ev::Move>(b.drag(b.at(16, 60), b.at(16, 60))).empty());
}

TEST(Mouse, MovesNeverGoBeforeTickZero) {
  // Notes at 2 and 6 dragged 10 ticks left: the offset stops at -2, so no note gets a negative
  // place and the two never share an id.
  Bench b;
  b.notes = {note(2, 2, 60), note(6, 2, 60)};
  b.roll.picked_notes = {2, 6};
  b.frame();
  auto moves = of_kind<ev::Move>(b.drag(b.at(7, 60), b.at(-3, 60)));
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].ticks, -2);
  EXPECT_EQ(b.roll.picked_notes, (std::vector<uint64_t>{0, 4}));
}

TEST(Mouse, ResizeKeepsAtLeastOneTick) {
  Bench b;
  b.notes = {note(4, 4, 60)};
  b.frame();
  // The end grip dragged far left: the preview keeps one tick; the event carries the offset.
  const ImVec2 end = b.at(8, 60);
  b.press(end);
  b.frame();
  b.h.move(end.x - 200, end.y);
  b.frame();
  b.frame();
  ASSERT_EQ(b.roll.ghost_bars.size(), 1u);
  EXPECT_EQ(b.roll.ghost_bars[0].len, 1);
  b.release(ImVec2(end.x - 24, end.y));
  auto rs = of_kind<ev::Resize>(b.frame());
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].ticks, -1);
  EXPECT_FALSE(rs[0].start_edge);
}

TEST(Mouse, DoublePressDrawsAndScribbleFills) {
  Bench b;
  b.roll.bar_ticks = 16;
  b.roll.beat_ticks = 4;
  b.roll.px_per_tick = 3;  // step 4
  b.frame();
  // A double press at clip tick 7.9 opens a stroke at 4; dragged into the cell at 8 gives 8 ticks.
  b.double_press(b.at(7.9, 60));
  ASSERT_TRUE(b.roll.draw_stroke);
  EXPECT_EQ(b.roll.draw_stroke->first, 4);
  b.move_to(b.at(9, 60));
  b.release(b.at(9, 60));
  auto draws = of_kind<ev::DrawNote>(b.frame());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].start, 4);
  EXPECT_EQ(draws[0].len, 8);
  EXPECT_EQ(draws[0].pitch, 60u);
  // Scribble from step 2 row 60 to step 6 row 64 in one frame fills 60..64.
  Bench s;
  s.roll.px_per_tick = 20;
  s.frame();
  const auto sc = s.scribble(s.at(2.5, 60), s.at(6.5, 64));
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0].cells, (std::vector<Cell>{{2, 60}, {3, 61}, {4, 62}, {5, 63}, {6, 64}}));
}

TEST(Mouse, GateClickAndDeferredOpening) {
  Bench b;
  b.gate_ons = {9};
  b.frame();
  // Ctrl+Shift picks the gate on over Ctrl alone; a step holding a gate on is used as it is.
  b.h.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL | KMOD_LSHIFT);
  const ImVec2 p = b.at(9.5, 60);
  auto gates = of_kind<ev::ToggleGate>(b.click(p));
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(gates[0].tick, 9);
  EXPECT_TRUE(gates[0].gate_on);
  EXPECT_TRUE(b.roll.picked_notes.empty());
  b.h.key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0);
  b.frame();
  // A click on a shadow note inside the clip opens it after min(delay, 0.2 s).
  RollNote sh = note(20, 4, 50);
  sh.id = 77;
  b.context.shadow_notes = {sh};
  const ImVec2 q = b.at(21, 50);
  EXPECT_TRUE(b.click(q).empty());
  ASSERT_TRUE(b.roll.pending_open);
  std::vector<RollEvent> all;
  for (int i = 0; i < 20 && all.empty(); ++i) all = b.frame();
  ASSERT_EQ(of_kind<ev::OpenClip>(all).size(), 1u);
  EXPECT_EQ(of_kind<ev::OpenClip>(all)[0].clip, 77u);
  // A missed frame drops a waiting opening (after the double-click time has passed).
  for (int i = 0; i < 30; ++i) b.frame();
  b.click(q);
  ASSERT_TRUE(b.roll.pending_open);
  b.h.frame([] {});
  b.h.frame([] {});
  EXPECT_TRUE(of_kind<ev::OpenClip>(b.frame()).empty());
  EXPECT_FALSE(b.roll.pending_open);
}

TEST(Mouse, DeferredOpeningWaitsTheShorterOfTheDoubleClickTimeAndAFifth) {
  struct Case { float double_click; double wait; };
  for (const Case c : {Case{0.30f, 0.2}, Case{0.10f, 0.1}}) {
    SCOPED_TRACE(c.double_click);
    Bench b;
    RollNote sh = note(20, 4, 50);
    sh.id = 77;
    b.context.shadow_notes = {sh};
    double now = 0;
    b.before_show = [&] {
      ImGui::GetIO().MouseDoubleClickTime = c.double_click;
      now = ImGui::GetTime();
    };
    b.frame();
    const ImVec2 q = b.at(21, 50);
    b.press(q);
    b.frame();
    const double pressed = now;
    b.release(q);
    EXPECT_TRUE(b.frame().empty());
    ASSERT_TRUE(b.roll.pending_open);
    double opened = -1;
    for (int i = 0; i < 40 && opened < 0; ++i) {
      const auto ev = b.frame();
      if (!of_kind<ev::OpenClip>(ev).empty()) opened = now;
    }
    ASSERT_GE(opened, 0);
    EXPECT_GE(opened - pressed, c.wait - 1e-9);
    EXPECT_LT(opened - pressed, c.wait + 1.0 / 60);  // the first frame past the wait
  }
}

TEST(Mouse, GateOffClicks) {
  Bench b;
  b.roll.bar_ticks = 16;
  b.roll.beat_ticks = 4;
  b.roll.px_per_tick = 5;  // step 2
  b.clip_len = 20;
  b.origin = 8;  // the clip at song tick 8, scrolled so that its start is in view
  b.roll.scroll_tick = -4;
  b.notes = {note(10, 4, 60)};  // its in-socket lies near tick 11.7
  b.frame();
  auto ctrl_click = [&](ImVec2 p) {
    b.h.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    auto ev = of_kind<ev::ToggleGate>(b.click(p));
    b.h.key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0);
    for (int i = 0; i < 30; ++i) b.frame();
    return ev;
  };
  // Ctrl alone is the gate off; a step with no gate gives the start of its grid cell (floor).
  auto g = ctrl_click(b.at(5.9, 50));
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].tick, 4);
  EXPECT_FALSE(g[0].gate_on);
  // A gate off already there is used as it is, so a second click removes it.
  b.gate_offs = {5};
  g = ctrl_click(b.at(5.5, 50));
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].tick, 5);
  // Left of the clip, at its end, or on an in-socket: nothing.
  EXPECT_TRUE(ctrl_click(b.at(-0.5, 50)).empty());
  EXPECT_TRUE(ctrl_click(b.at(20.5, 50)).empty());
  EXPECT_TRUE(ctrl_click(b.at(11.7, 60)).empty());
  EXPECT_TRUE(b.roll.picked_notes.empty());
}

TEST(Mouse, CrossedClampBoundsStaySound) {
  // A note ending before tick 1 resized from its start: the preview keeps a start of 0.
  Bench b;
  b.notes = {note(0, 0.5, 60)};  // 12 px wide: it has a start grip
  b.notes[0].prev_note = 1;
  b.frame();
  const ImVec2 start = b.at(0, 60);
  b.press(start);
  b.frame();
  b.h.move(start.x + 30, start.y);
  b.frame();
  b.frame();
  ASSERT_EQ(b.roll.gesture.kind, Gesture::ResizeNotes);
  ASSERT_EQ(b.roll.ghost_bars.size(), 1u);
  EXPECT_EQ(b.roll.ghost_bars[0].start, 0);
  EXPECT_EQ(b.roll.ghost_bars[0].len, 0.5);
  b.release(ImVec2(start.x + 30, start.y));
  b.frame();
  // A scribble with the pitch bounds crossed keeps to the upper bound instead of failing.
  Bench s;
  s.roll.px_per_tick = 20;
  s.roll.pitch_lo = 70;
  s.roll.pitch_hi = 50;
  s.frame();
  const auto sc = s.scribble(s.at(2.5, 45), s.at(4.5, 40));
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0].cells, (std::vector<Cell>{{2, 50}, {3, 50}, {4, 50}}));
}

TEST(Mouse, LaneBandPicksMarks) {
  Bench b;
  b.roll.px_per_tick = 30;
  b.marks.resize(3);
  for (size_t i = 0; i < 3; ++i) {
    b.marks[i].id = 100 + i;
    b.marks[i].step = int64_t(i) * 4;
  }
  b.frame();
  const float y = b.roll.lane_rect.Min.y + 10;
  b.drag(ImVec2(b.at(1.2, 0).x, y), ImVec2(b.at(9, 0).x, y + 30));
  EXPECT_EQ(b.roll.picked_marks, (std::vector<uint64_t>{101, 102}));
  EXPECT_EQ(b.roll.lane_cursor.tag, 1);
  EXPECT_EQ(b.roll.lane_cursor.mark, 101u);
  EXPECT_FALSE(b.roll.lane_band);
}

TEST(Mouse, SocketDragsTieOrDisconnect) {
  // 0 -> 4 -> (a note at 8 on another row); the out-socket of note 0 sits 5 px inside its end.
  Bench b;
  b.notes = {note(0, 4, 60), note(4, 4, 62), note(8, 4, 50)};
  b.notes[1].prev_note = 0;
  b.notes[2].prev_note = 4;
  b.frame();
  const float m = 3.5f;  // min(clamp(24 x 0.25, 7, 22), 11) / 2
  const ImVec2 socket(b.at(4, 60).x - 5 - m, b.at(4, 60).y);
  struct Case { double tick; int pitch; bool disconnect, over_next; const char* why; };
  const Case cases[] = {
      {5.5, 62, false, true, "on the following note"},
      {9.5, 50, false, false, "on a note that does not follow"},
      {20, 70, true, false, "on bare grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto ev = b.drag(socket, b.at(c.tick, c.pitch));
    EXPECT_TRUE(of_kind<ev::Move>(ev).empty());  // no note gesture while the socket is dragged
    EXPECT_FALSE(b.roll.socket_drag);
    if (c.disconnect) {
      ASSERT_EQ(of_kind<ev::Disconnect>(ev).size(), 1u);
      EXPECT_EQ(of_kind<ev::Disconnect>(ev)[0].source, 0u);
      EXPECT_TRUE(of_kind<ev::SocketDrop>(ev).empty());
    } else {
      const auto drops = of_kind<ev::SocketDrop>(ev);
      ASSERT_EQ(drops.size(), 1u);
      EXPECT_EQ(drops[0].over_next, c.over_next);
      EXPECT_EQ(drops[0].next, 4u);
      EXPECT_EQ(drops[0].source, 0u);
    }
  }
  // While bends are shown there are no sockets: the same drag moves the note.
  b.roll.bends_shown = true;
  b.frame();
  const auto ev = b.drag(socket, b.at(20, 70));
  EXPECT_TRUE(of_kind<ev::SocketDrop>(ev).empty());
  EXPECT_TRUE(of_kind<ev::Disconnect>(ev).empty());
}

// Only a note with nothing before it in the clip has a socket at its left end; a click there
// asks for its tie in. On a later note, even one after a rest, the same spot picks the note.
TEST(Mouse, InSocketClickOnlyOnTheClipsFirstNote) {
  Bench b;
  b.notes = {note(0, 4, 60), note(6, 4, 60)};  // a rest on ticks 4 and 5
  b.notes[1].prev_note = 0;
  b.frame();
  const float m = 3.5f;  // min(clamp(24 x 0.25, 7, 22), 11) / 2
  const auto left_end = [&](double tick) { return ImVec2(b.at(tick, 60).x + 5 + m, b.at(tick, 60).y); };
  struct Case {
    uint64_t note;
    bool bends;
    bool tie_in;
    const char* why;
  };
  const Case cases[] = {
      {0, false, true, "the clip's first note"},
      {6, false, false, "a note after a rest"},
      {0, true, false, "no sockets while bends are shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    b.roll.bends_shown = c.bends;
    b.roll.picked_notes.clear();
    b.frame();
    const auto ties = of_kind<ev::ToggleTieIn>(b.click(left_end(double(c.note))));
    for (int i = 0; i < 30; ++i) b.frame();  // far enough apart not to make a double-click
    if (c.tie_in) {
      ASSERT_EQ(ties.size(), 1u);
      EXPECT_EQ(ties[0].note, c.note);
      EXPECT_TRUE(b.roll.picked_notes.empty());
    } else {
      EXPECT_TRUE(ties.empty());
      EXPECT_EQ(b.roll.picked_notes, std::vector<uint64_t>{c.note});
    }
  }
}

TEST(Mouse, EarSoundsThePressedOrMovedNote) {
  Bench b;
  b.notes = {note(0, 8, 60), note(8, 8, 64)};
  b.roll.picked_notes = {0, 8};
  b.frame();
  EXPECT_EQ(b.roll.ear.tag, 2u);
  // Held on a body: that note.
  b.press(b.at(10, 64));
  b.frame();
  EXPECT_EQ(b.roll.ear.tag, 1u);
  EXPECT_EQ(b.roll.ear.note, 8u);
  EXPECT_EQ(b.roll.ear.pitch, 64);
  // Moved two rows up: the earliest picked note, at its new pitch.
  b.h.move(b.at(10, 62).x, b.at(10, 66).y);
  b.frame();
  b.move_to(b.at(11, 66));
  EXPECT_EQ(b.roll.ear.tag, 1u);
  EXPECT_EQ(b.roll.ear.note, 0u);
  EXPECT_EQ(b.roll.ear.pitch, 62);
  b.release(b.at(11, 66));
  b.frame();
  b.frame();
  EXPECT_EQ(b.roll.ear.tag, 2u);
  // Held on an out-socket: nothing.
  b.notes = {note(0, 8, 60)};
  b.roll.picked_notes.clear();
  b.frame();
  b.press(ImVec2(b.at(8, 60).x - 5 - 3.5f, b.at(8, 60).y));
  b.frame();
  EXPECT_EQ(b.roll.ear.tag, 2u);
  b.release(b.at(8, 60));
  b.frame();
}

TEST(Mouse, EarFollowsStrokesAndSilentGestures) {
  Bench b;
  b.notes = {note(0, 8, 60), note(8, 8, 64)};
  b.frame();
  // A double press on empty grid opens a stroke: its pitch sounds while held.
  const ImVec2 empty = b.at(20.5, 70);
  b.double_press(empty);
  ASSERT_TRUE(b.roll.draw_stroke);
  EXPECT_EQ(b.roll.ear.tag, 0u);
  EXPECT_EQ(b.roll.ear.pitch, 70);
  b.release(empty);
  b.frame();
  EXPECT_EQ(b.roll.ear.tag, 2u);
  // A band from empty grid sounds nothing, even when it passes over a note.
  for (int i = 0; i < 30; ++i) b.frame();
  b.press(b.at(25.5, 50));
  b.frame();
  b.move_to(b.at(20, 55));
  b.move_to(b.at(4, 60));
  EXPECT_EQ(b.roll.gesture.kind, Gesture::Band);
  EXPECT_EQ(b.roll.ear.tag, 2u);
  b.release(b.at(4, 60));
  b.frame();
  // A scribble sounds the pitch of the last cell added.
  for (int i = 0; i < 30; ++i) b.frame();
  b.h.key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  b.double_press(b.at(20.5, 70));
  b.move_to(b.at(21.5, 72));
  b.move_to(b.at(22.5, 67));
  ASSERT_TRUE(b.roll.scribble);
  ASSERT_FALSE(b.roll.scribble->cells.empty());
  EXPECT_EQ(b.roll.ear.tag, 0u);
  EXPECT_EQ(b.roll.ear.pitch, b.roll.scribble->cells.back().second);
  EXPECT_EQ(b.roll.ear.pitch, 67);
  b.release(b.at(22.5, 67));
  b.frame();
  b.h.key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0);
  b.frame();
  // In the drum view a moved note sounds at its own pitch.
  for (int i = 0; i < 30; ++i) b.frame();
  b.notes[1].is_drum = true;
  b.notes[1].drum_pitch = 64;
  b.roll.drum_view = true;
  b.roll.picked_notes = {8};
  b.frame();
  b.press(b.at(8, 64));
  b.frame();
  b.move_to(b.at(10, 68));
  b.move_to(b.at(12, 70));
  EXPECT_EQ(b.roll.gesture.kind, Gesture::MoveNotes);
  EXPECT_EQ(b.roll.ear.tag, 1u);
  EXPECT_EQ(b.roll.ear.pitch, 64);
  b.release(b.at(12, 70));
  b.frame();
}

ImVec2 right_of(ImVec2 p, float dx) { return {p.x + dx, p.y}; }

// The pointer cursor at rest and during a gate-off drag, case by case.
TEST(Mouse, PointerCursors) {
  using deckwork::CursorShape;
  struct Case {
    const char* what;
    std::function<void(Bench&)> setup;
    std::function<ImVec2(const Bench&)> where;
    CursorShape want;
  };
  auto with_note = [](Bench& b) {
    b.notes = {note(4, 8, 60)};
    b.notes[0].prev_note = 99;  // no in-socket
  };
  const std::vector<Case> cases = {
      {"end grip", with_note, [](const Bench& b) { return right_of(b.at(12, 60), 2); },
       CursorShape::ResizeHorizontal},
      {"start grip of a wide bar", with_note,
       [](const Bench& b) { return right_of(b.at(4, 60), -2); }, CursorShape::ResizeHorizontal},
      {"body keeps the earlier choice", with_note, [](const Bench& b) { return b.at(7, 60); },
       CursorShape::Default},
      {"in-socket on the body", [](Bench& b) { b.notes = {note(0, 8, 60)}; },
       [](const Bench& b) { return right_of(b.at(0, 60), 5 + 3.5f + 3); }, CursorShape::Default},
      {"shadow note",
       [](Bench& b) {
         RollNote sh = note(20, 4, 50);
         sh.id = 77;
         b.context.shadow_notes = {sh};
       },
       [](const Bench& b) { return b.at(21, 50); }, CursorShape::PointingHand},
      {"gate-off column", [](Bench& b) { b.gate_offs = {12}; },
       [](const Bench& b) { return b.at(12.5, 50); }, CursorShape::Grab},
      {"gate-off column under a note", [](Bench& b) {
         b.gate_offs = {3};
         b.notes = {note(0, 8, 60)};
       },
       [](const Bench& b) { return b.at(3.5, 60); }, CursorShape::Default},
      {"gate off past the clip's end", [](Bench& b) { b.gate_offs = {12}; b.clip_len = 10; },
       [](const Bench& b) { return b.at(12.5, 50); }, CursorShape::Default},
      {"bend point over a grip",
       [](Bench& b) {
         b.notes = {note(0, 8, 60)};
         b.roll.bends_shown = true;
         BendPoint bp;
         bp.id = 5;
         bp.tick = 8;
         bp.pitch = 60;
         b.bends.points = {bp};
       },
       [](const Bench& b) { return right_of(b.at(8, 60), 1); }, CursorShape::ResizeAll},
      {"bend line over a grip",
       [](Bench& b) {
         b.notes = {note(0, 8, 60)};
         b.roll.bends_shown = true;
         b.bends.lines = {{{0, 60}, {16, 60}}};
       },
       [](const Bench& b) { return right_of(b.at(8, 60), 1); }, CursorShape::Crosshair},
      {"lane", [](Bench&) {}, [](const Bench& b) { return b.roll.lane_rect.GetCenter(); },
       CursorShape::Default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    c.setup(b);
    b.frame();
    const ImVec2 p = c.where(b);
    b.h.move(p.x, p.y);
    b.frame();
    EXPECT_EQ(int(b.h.kit().cursor), int(c.want));
  }
  // Carrying a gate off shows the closed hand, also over a note's grip.
  Bench b;
  b.gate_offs = {12};
  b.notes = {note(20, 4, 50)};
  b.notes[0].prev_note = 1;
  b.frame();
  b.press(b.at(12, 50));
  b.frame();
  b.move_to(b.at(17, 50));
  b.h.move(b.at(20, 50).x - 2, b.at(20, 50).y);
  b.frame();
  EXPECT_EQ(b.roll.gesture.kind, Gesture::GateDrag);
  EXPECT_EQ(int(b.h.kit().cursor), int(CursorShape::Grabbing));
  b.release(b.at(20, 50));
  const auto moved = of_kind<ev::MoveGate>(b.frame());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].from, 12);
  EXPECT_EQ(moved[0].to, 20);
}

TEST(Drawing, LaneMarksCellsButtonsAndRowLabels) {
  Bench b;
  b.roll.px_per_tick = 60;  // one mark a step: blocks wide enough for a button and cells
  b.roll.row_labels = {"Cmds"};
  LaneMark m;
  m.id = 7;
  m.step = 0;
  m.label = "ARP";
  m.colour = Color32::rgb(200, 100, 50);
  m.operands = {{"speed", true, 10, 0, 15}, {"wave", true, 10, 0, 255}, {"gate", false, 200, 0, 255}};
  b.marks = {m};
  b.frame();
  // Hex cells show one digit below a maximum of 16, else two; decimal cells their value.
  EXPECT_EQ(b.rec.count_text("A"), 1u);
  EXPECT_EQ(b.rec.count_text("0A"), 1u);
  EXPECT_EQ(b.rec.count_text("200"), 1u);
  EXPECT_EQ(b.rec.count_text("x"), 1u);  // the remove button
  EXPECT_EQ(b.rec.count_text("ARP"), 1u);
  ASSERT_EQ(b.roll.mark_rects.size(), 1u);
  EXPECT_EQ(b.roll.mark_rects[0].id, 7u);
  // The row label is left out while a mark covers it, and drawn when the mark moves away.
  EXPECT_EQ(b.rec.count_text("Cmds"), 0u);
  b.marks[0].step = 6;
  b.frame();
  EXPECT_EQ(b.rec.count_text("Cmds"), 1u);
  // A narrow mark (three on one step at 3 px a tick) has no name, cells or button.
  b.roll.px_per_tick = 3;
  b.marks = {m, m, m};
  b.marks[1].id = 8;
  b.marks[2].id = 9;
  b.frame();
  EXPECT_EQ(b.rec.count_text("ARP"), 0u);
  EXPECT_EQ(b.rec.count_text("x"), 0u);
  EXPECT_EQ(b.roll.mark_rects.size(), 3u);
}

TEST(Drawing, HitListsOfShadowsBendsAndPoints) {
  Bench b;
  b.notes = {note(0, 8, 60)};
  RollNote sh = note(10, 4, 58);
  sh.id = 77;
  b.context.shadow_notes = {sh, sh};
  b.context.shadow_notes[1].start = 500;  // out of view
  b.bends.lines = {{{0, 60}, {4, 61}}, {{6, 60}}};
  BendPoint bp;
  bp.id = 5;
  bp.tick = 4;
  bp.pitch = 61;
  bp.always_shown = true;
  b.bends.points = {bp};
  b.frame();
  // With bends hidden only the line that bends is drawn, and the always-shown point.
  EXPECT_EQ(b.roll.bend_paths.size(), 1u);
  EXPECT_EQ(b.roll.point_rects.size(), 1u);
  b.roll.bends_shown = true;
  b.frame();
  // Shadow notes are listed by their index in the list; only the one in view.
  ASSERT_EQ(b.roll.shadow_rects.size(), 1u);
  EXPECT_EQ(b.roll.shadow_rects[0].id, 0u);
  // Shown, both bend lines are listed, the one-point line unstroked.
  ASSERT_EQ(b.roll.bend_paths.size(), 2u);
  EXPECT_EQ(b.roll.bend_paths[1].size(), 1u);
  ASSERT_EQ(b.roll.point_rects.size(), 1u);
  EXPECT_FLOAT_EQ(b.roll.point_rects[0].rect.GetWidth(), 8);
  // In the drum view neither lines nor points are drawn.
  b.roll.drum_view = true;
  b.frame();
  EXPECT_TRUE(b.roll.bend_paths.empty());
  EXPECT_TRUE(b.roll.point_rects.empty());
}

TEST(Drawing, LaneMarkTooltipAndPlayhead) {
  Bench b;
  b.roll.px_per_tick = 30;
  LaneMark m;
  m.id = 3;
  m.step = 2;
  m.label = "VOL";
  m.tooltip = "volume 3";
  m.colour = Color32::rgb(200, 100, 50);
  b.marks = {m};
  b.frame();
  EXPECT_EQ(b.rec.count_text("VOL  volume 3"), 0u);  // nothing hovered
  b.h.move(b.at(2.5, 0).x, b.roll.lane_rect.Min.y + 40);
  b.frame();
  EXPECT_EQ(b.rec.count_text("VOL  volume 3"), 1u);
  // The playhead: one line over the ruler and grid, one over the lane.
  RollFrame f{b.notes, b.clip_len, 5.0, 0, b.marks, b.gate_offs, b.gate_ons, &b.bends, &b.context};
  b.h.begin();
  b.rec.ops.clear();
  PianoRoll::show(b.h.ui(), b.roll, kStyle, f, &b.rec);
  b.h.end();
  size_t lines = 0;
  for (const Op& o : b.rec.ops) lines += o.kind == "line" && o.colour == kStyle.play_line && o.width == 1.5f;
  EXPECT_EQ(lines, 2u);
}

TEST(Colour, FadeAndHalfway) {
  struct Case { Color32 c; float f; Color32 out; };
  const Case cases[] = {
      {Color32::premultiplied(1, 3, 5, 255), 0.5f, Color32::premultiplied(1, 2, 3, 128)},  // x.5 rounds up
      {Color32::rgb(204, 70, 70), 0.1f, Color32::premultiplied(20, 7, 7, 26)},
      {Color32::rgb(255, 255, 255), 2.0f, Color32::rgb(255, 255, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(fade(c.c, c.f), c.out);
  EXPECT_EQ(halfway(Color32::rgb(42, 42, 42), Color32::rgb(56, 57, 0)), Color32::rgb(49, 50, 21));
}

TEST(Drawing, GlowRings) {
  EXPECT_NEAR(pulse(0), 0.525, 1e-6);
  EXPECT_NEAR(pulse(0.4), 0.70, 1e-6);
  EXPECT_NEAR(pulse(1.2), 0.35, 1e-6);
  Recorder r;
  glow_diamond(r, ImRect(0, 0, 10, 10), Color32::rgb(255, 255, 255), 4, 0.4);
  ASSERT_EQ(r.ops.size(), 3u);
  EXPECT_EQ(r.ops[0].colour.r, 149);  // 0.70 x 5/6 x 255 + 0.5, truncated
  EXPECT_EQ(r.ops[2].colour.r, 30);
  EXPECT_FLOAT_EQ(r.ops[0].width, 4.0f / 3);
  EXPECT_NEAR(r.ops[0].a.y, -4.0 / 6 * M_SQRT2, 1e-5);
}

TEST(Drawing, KeysLabelsHeadsAndDiamonds) {
  Bench b;
  b.notes = {note(0, 0.01, 60), note(8, 12, 62)};
  b.notes[1].label = "LABEL";
  b.roll.picked_notes = {8};
  b.roll.key_root = 0;
  b.roll.top_pitch = 66;
  b.frame();
  EXPECT_EQ(b.rec.count_text("C4"), 1u);  // pitch 48 is not in view...
  // C5 is pitch 60 with key_root 0; rows of 11 px name their C keys.
  EXPECT_EQ(b.rec.count_text("C5"), 1u);
  EXPECT_EQ(b.rec.count_text("LABEL"), 1u);
  ASSERT_EQ(b.roll.note_rects.size(), 2u);
  EXPECT_FLOAT_EQ(b.roll.note_rects[0].rect.GetWidth(), 2);  // a head is at least 2 px
  size_t white_strokes = 0;
  for (const Op& o : b.rec.ops) white_strokes += o.kind == "stroke" && o.width == 2 && o.colour == Color32::rgb(255, 255, 255);
  EXPECT_EQ(white_strokes, 1u);
  // Rows under 8 px draw no labels.
  b.roll.row_height = 7.9f;
  b.frame();
  EXPECT_EQ(b.rec.count_text("LABEL"), 0u);
  // In drum view a drum is a diamond with an entry; a plain note is only dimmed.
  b.roll.row_height = 11;
  b.roll.drum_view = true;
  b.notes[1].is_drum = true;
  b.notes[1].drum_pitch = 62;
  b.frame();
  ASSERT_EQ(b.roll.note_rects.size(), 1u);
  EXPECT_EQ(b.roll.note_rects[0].id, 8u);
  size_t diamonds = 0;
  for (const Op& o : b.rec.ops) diamonds += o.kind == "convex";
  EXPECT_EQ(diamonds, 1u);
}

TEST(Drawing, ALabelStepsAroundTheOutSocketAndStaysOnItsBarAndTail) {
  // 6 px characters, 24 px a tick, rows of 11 px: the out-socket is 7 px wide and ends 5 px
  // before the note's end. The note runs ticks 8 to 13 after a note it follows (its text starts
  // 8 px into the bar); its release tail, when drawn, reaches tick 23.
  const std::string label = "A-3 02: Chord Lead";
  struct Piece {
    std::string text;
    float x, clip_left, clip_right;  // from the grid's left edge
    bool on_head;                    // light on the bar, else the style's text colour
  };
  struct Case {
    const char* what;
    bool tail, bends;
    std::vector<Piece> drawn;
  };
  // Head area 194..310 (x0 + 2 .. hr - 2), tail area 312..550 (hr .. er - 2). With a tail the
  // 16 characters before the socket (200 .. 299) end in "Chord Le": the label splits after
  // "Chord " and "Lead" starts 3 px past the note's end (315), over the tail.
  const Case cases[] = {
      {"released, split",
       true,
       false,
       {{"A-3 02: Chord ", 200, 194, 310, true},
        {"A-3 02: Chord ", 200, 312, 550, false},
        {"Lead", 315, 194, 310, true},
        {"Lead", 315, 312, 550, false}}},
      {"no tail: cut at the bar's end", false, false, {{label, 200, 194, 310, true}}},
      {"bends shown: one piece over the tail",
       true,
       true,
       {{label, 200, 194, 310, true}, {label, 200, 312, 550, false}}},
  };
  const Color32 light = Color32::rgb(235, 235, 235);  // on a note colour of luminance 135
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.rec.glyph_width = 6;
    b.roll.top_pitch = 66;
    b.roll.bends_shown = c.bends;
    b.notes = {note(0, 8, 60), note(8, 5, 62)};
    b.notes[0].label.clear();
    b.notes[1].prev_note = 0;
    b.notes[1].label = label;
    if (c.tail) b.notes[1].tail = {{0, 1.0f}, {15, 0.0f}};
    b.frame();
    const float gl = b.roll.grid_rect.Min.x;
    std::vector<Piece> drawn;
    for (const Op& o : b.rec.ops) {
      if (o.kind != "text" || o.text.empty() || label.find(o.text) == std::string::npos) continue;
      if (std::fabs(o.a.y - b.at(8, 62).y) > 1) continue;  // a ruler's number, not on the note's row
      EXPECT_TRUE(o.colour == light || o.colour == kStyle.text) << o.text;
      drawn.push_back({o.text, o.a.x - gl, o.clip_min.x - gl, o.clip_max.x - gl, o.colour == light});
    }
    ASSERT_EQ(drawn.size(), c.drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].text, c.drawn[i].text) << i;
      EXPECT_FLOAT_EQ(drawn[i].x, c.drawn[i].x) << i;
      EXPECT_FLOAT_EQ(drawn[i].clip_left, c.drawn[i].clip_left) << i;
      EXPECT_FLOAT_EQ(drawn[i].clip_right, c.drawn[i].clip_right) << i;
      EXPECT_EQ(drawn[i].on_head, c.drawn[i].on_head) << i;
    }
  }
}

TEST(Drawing, KeyNamesFollowTheRoot) {
  // The key of pitch 48 is named C4 when key_root is 0.
  Bench b;
  b.roll.top_pitch = 52;
  b.frame();
  EXPECT_EQ(b.rec.count_text("C4"), 1u);
}

TEST(Fan, ClustersWhenCrowded) {
  const fan::FanParams p;
  auto items = [](std::vector<float> xs) {
    std::vector<FanItem> v;
    for (size_t i = 0; i < xs.size(); ++i) v.push_back({"M", i, xs[i], Color32::rgb(1, 2, 3)});
    return v;
  };
  struct Case { std::vector<float> xs; size_t clusters; };
  const Case cases[] = {{{100, 110}, 1}, {{100, 114}, 0}, {{100}, 0}, {{0, 5, 10, 200, 204}, 2},
                        {{0, 12, 24, 36}, 1}, {{0, 13}, 0}};
  for (const Case& c : cases) EXPECT_EQ(fan::clusters(items(c.xs), p).size(), c.clusters);
  // Thirty marks in a 200-point lane get slots of (200 - 10) / 29 points.
  std::vector<float> xs;
  for (int i = 0; i < 30; ++i) xs.push_back(float(i));
  const auto v = items(xs);
  const auto l = fan::layout(v, 0, 30, ImRect(0, 100, 200, 200), 82, 98, p);
  EXPECT_NEAR(l.pitch, 190.0f / 29, 1e-4);
  // The pointer 25 points left of a cluster opens it; 27 does not; it lingers 0.6 s.
  const auto two = items({100, 110});
  Recorder r;
  fan::FanState st;
  const ImRect lane(0, 100, 400, 200);
  EXPECT_EQ(fan::show(st, r, kStyle, two, lane, 82, 98, p, ImVec2(73, 150), 0).shown, 0u);
  EXPECT_EQ(fan::show(st, r, kStyle, two, lane, 82, 98, p, ImVec2(75, 150), 0).shown, 1u);
  EXPECT_EQ(fan::show(st, r, kStyle, two, lane, 82, 98, p, std::nullopt, 0.5).shown, 1u);
  EXPECT_EQ(fan::show(st, r, kStyle, two, lane, 82, 98, p, std::nullopt, 0.61).shown, 0u);
}

}  // namespace
}  // namespace piano_roll
