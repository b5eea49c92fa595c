// The working state of one call of the roll, shared by its input and drawing halves.
#pragma once

#include "deckwork/interact.h"
#include "deckwork/piano_roll/piano_roll.h"

namespace piano_roll {

struct Frame {
  PianoRoll& roll;
  const RollStyle& style;
  const RollFrame& f;
  Layout g;
  std::vector<RollEvent> out;
  deckwork::Response resp;
  std::span<const RollNote> notes;
  std::span<const LaneMark> marks;
  std::span<const BendPoint> points;
  std::vector<const BendLine*> lines;  // the lines the frame considers
  bool shift = false, ctrl = false, alt = false;
  bool bends = false;  // bends shown and not in drum view
  double now = 0;
  bool primary_down = false, primary_pressed = false;  // held; went down this frame over us
  bool ours = false;       // the primary press belongs to this widget
  ImVec2 press{0, 0};      // its origin
  std::optional<ImVec2> pointer;
  std::optional<ImVec2> hover;
  bool double_press = false;
  bool gate_gesture = false, gate_on = false;
  bool single_click = false;
  std::optional<int64_t> drop_column;

  Frame(PianoRoll& r, const RollStyle& s, const RollFrame& fr) : roll(r), style(s), f(fr) {}
  bool mods(const MouseMods& m) const { return mods_match(m, shift, ctrl, alt); }
  bool in_grid(ImVec2 p) const {
    return p.x >= g.grid_left && p.x <= g.right && p.y >= g.grid_top && p.y <= g.lane_top;
  }
  bool in_lane(ImVec2 p) const {
    return p.x >= g.grid_left && p.x <= g.right && p.y >= g.lane_top && p.y <= g.bottom;
  }
  bool in_clip(double t) const { return t >= 0 && t < f.clip_len; }
  // A bend point, its remove button or a bend line under p (only while bends are shown).
  bool bend_thing_at(ImVec2 p) const;
  // No bend thing and no socket under p.
  bool free_at(ImVec2 p) const;
  void emit(RollEvent e) { out.push_back(std::move(e)); }
  const RollNote* note_by_id(uint64_t id) const;
};

void run_input(Frame& fr);
void paint(Frame& fr, Canvas& c);

}  // namespace piano_roll
