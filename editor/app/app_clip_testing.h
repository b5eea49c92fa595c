// For tests of the clip editor in the real App: opening a clip from the timeline, the screen
// point of a step and pitch in the roll, and the pointer gestures the roll knows.
#pragma once

#include "app/app_testing.h"

#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

namespace app::testing {

inline clip::ClipEditorState& editor(Driver& d) { return *d.app().clip_editor; }

inline void press_at(Driver& d, ImVec2 at, bool down, uint8_t which = SDL_BUTTON_LEFT) {
  d.button(down, at, which);
  d.frame();
}

// Types `text` into a number field as a musician does: a double-click opens it for typing, Enter
// sets it.
inline void type_into_field(Driver& d, const ImRect& field, const std::string& text) {
  d.frames(30);  // past the double-click time of any click before
  d.move(field.GetCenter());
  d.frame();
  double_click_at(d, field.GetCenter());
  d.frames(2);
  d.type(text);
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
}

// The screen rectangle of a placed clip on the timeline, on the rows as last drawn (in a short
// timeline they are lower than the asked row height).
inline ImRect timeline_clip_rect(Driver& d, ClipRef r) {
  timeline::TimelineState& s = *d.app().timeline;
  const ImVec2 origin(s.timeline_rect.Min.x + s.lane.header_width,
                      s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
  for (const auto& c : s.shown_clips)
    if (c.key == r) return s.lane.clip_rect(timeline::drawn_row_offsets(s), origin, c);
  return {};
}

// Opens a clip with a double-click on it in the timeline, as a musician does.
inline void open_from_timeline(Driver& d, ClipRef r) {
  const ImRect c = timeline_clip_rect(d, r);
  ASSERT_GT(c.GetWidth(), 4.0f) << "the clip is drawn on the timeline";
  double_click_at(d, ImVec2(c.Min.x + std::min(12.0f, c.GetWidth() / 3), c.GetCenter().y));
  d.frames(2);
  ASSERT_EQ(d.app().selection.clip, std::optional<uint64_t>(r));
  ASSERT_NE(d.app().clip_editor, nullptr);
}

// The middle of a step's cell on a pitch's row in the roll, as the last frame drew it.
inline ImVec2 cell_point(Driver& d, double step, int32_t pitch) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const ImRect& g = roll.grid_rect;
  return ImVec2(g.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                g.Min.y + (roll.top_pitch - float(pitch) + 0.5f) * roll.row_height);
}

// A control of the clip editor's header or footer band as the last frame drew it.
inline std::optional<ImRect> header_button(Driver& d, std::string_view label) {
  for (const auto& [l, r] : editor(d).header_buttons)
    if (l == label) return r;
  return std::nullopt;
}

// A press at one point, moves in steps to another, and the release there.
inline void drag(Driver& d, ImVec2 from, ImVec2 to, int steps = 6) {
  d.move(from);
  d.frame();
  press_at(d, from, true);
  for (int i = 1; i <= steps; ++i) {
    const float f = float(i) / float(steps);
    d.move(ImVec2(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
    d.frame();
  }
  press_at(d, to, false);
  d.frame();
}

// The middle of a bend dot (its step from the clip's start) as the last frame drew it.
inline ImVec2 bend_dot_centre(Driver& d, uint64_t id) {
  for (const piano_roll::IdRect& r : editor(d).roll.point_rects)
    if (r.id == id) return r.rect.GetCenter();
  ADD_FAILURE() << "dot " << id << " is drawn";
  return {};
}

// A click on a bend dot, with Shift to add it to the picked dots.
inline void pick_bend_dot(Driver& d, uint64_t id, bool add) {
  const ImVec2 at = bend_dot_centre(d, id);
  d.move(at);
  d.frame();
  if (add) d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
  d.frame();
  press_at(d, at, true);
  press_at(d, at, false);
  if (add) d.push_key_event(false, SDLK_LSHIFT, 0);
  d.frames(30);  // far enough apart not to make a double-click
}

// The four bytes of a pattern step.
inline std::array<uint8_t, 4> step_bytes(const Song& s, uint8_t pattern, std::size_t step) {
  const auto& p = s.pool[pattern];
  return {p[4 * step], p[4 * step + 1], p[4 * step + 2], p[4 * step + 3]};
}

}  // namespace app::testing
