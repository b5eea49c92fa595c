// One frame of the timeline: the song view refreshed when the song changed, the layout rules,
// the clip lane drawn with the rows, clips and lane contents, and the events carried out.
#include "views/timeline/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

#include "deckwork/interact.h"
#include "deckwork/lane/lane_frame.h"
#include "deckwork/lane/lane_paint.h"
#include "mapping/lane_marks.h"
#include "mapping/texts.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "ui/keys.h"
#include "ui/view_helpers.h"
#include "views/timeline/clip_list.h"

namespace timeline {
namespace {

using deckwork::ClipLaneEvent;
using K = deckwork::ClipLaneEventKind;

std::optional<std::size_t> voice_row(const TimelineState& s, std::size_t voice) {
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == voice) return i;
  return std::nullopt;
}

// The row under the pointer, when it is over the rows.
std::optional<std::size_t> row_under_pointer(const TimelineState& s) {
  const ImVec2 p = ImGui::GetIO().MousePos;
  const auto off = drawn_row_offsets(s);
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  if (off.empty() || p.y < top || p.y >= top + off.back() || p.y >= top + rows_room(s)) return std::nullopt;
  return deckwork::ClipLane::row_at(off, top, s.lane_rows.size(), p.y);
}

constexpr float kRowBarWidth = 10;

// The tracks' scroll bar thumb in `track`: the room's share of all the rows, from the first row
// shown; at least 16 points high (or the track's height) and inside the track.
ImRect row_bar_thumb(const ImRect& track, const std::vector<float>& off, std::size_t first, float room) {
  const float total = std::max(off.back(), 1.0f), h = track.GetHeight();
  const float top = track.Min.y + off[std::min(first, off.size() - 1)] / total * h;
  const auto [a, b] =
      deckwork::ClipLane::thumb_span(track.Min.y, track.Max.y, top, top + std::min(room / total, 1.0f) * h);
  return ImRect(track.Min.x, a, track.Max.x, b);
}

// The row among 0..last whose top lies nearest `y` points down the rows.
std::size_t row_nearest(const std::vector<float>& off, float y, std::size_t last) {
  std::size_t best = 0;
  for (std::size_t i = 1; i <= last && i < off.size(); ++i)
    if (std::abs(off[i] - y) < std::abs(off[best] - y)) best = i;
  return best;
}

// The tracks' scroll, before the clip lane takes its input: the first row held to what there is
// to scroll; the plain wheel over the track headers or the scroll bar, a row a notch (over the
// lanes the wheel scrolls time); and the scroll bar right of the lanes, whose thumb drags and
// whose track beside the thumb puts the thumb's middle under the press. Nothing scrolls while a
// button is held on the rows, so that a drag keeps the rows it began on.
void scroll_tracks(TimelineState& s, const ImRect& area, std::size_t last) {
  s.row_bar_shown = last > 0;
  s.first_row = std::min(s.first_row, last);
  if (!s.row_bar_shown) {
    s.row_wheel = 0;
    s.row_bar_grab.reset();
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  const deckwork::Kit& k = deckwork::kit();
  const float lanes_top = area.Min.y + s.lane.strip_height + s.lane.ruler_height;
  const float rows_bottom = lanes_top + rows_room(s);
  const float lanes_right = area.Max.x - s.lane.side_width;
  const bool known = ImGui::IsMousePosValid(&io.MousePos);
  const bool buttons_up = !io.MouseDown[0] && !io.MouseDown[1] && !io.MouseDown[2];
  const ImRect headers(ImVec2(area.Min.x, lanes_top), ImVec2(area.Min.x + s.lane.header_width, rows_bottom));
  const ImRect bar(ImVec2(lanes_right, lanes_top), ImVec2(lanes_right + s.row_bar_width, rows_bottom));
  const bool over = (headers.Contains(io.MousePos) && app::pointer_over(headers)) ||
                    (bar.Contains(io.MousePos) && app::pointer_over(bar));
  if (known && buttons_up && k.input.zoom == 1.0f && k.input.scroll.y != 0 && !io.KeyShift && !io.KeyAlt &&
      over) {
    s.row_wheel += k.input.scroll.y / deckwork::kWheelPoints;
    const float whole = std::trunc(s.row_wheel);
    s.row_wheel -= whole;
    s.first_row = std::size_t(std::clamp<int64_t>(int64_t(s.first_row) - int64_t(whole), 0, int64_t(last)));
  }
  const std::vector<float>& off = s.row_offsets;
  const float room = rows_bottom - lanes_top;
  s.row_bar_track = ImRect(ImVec2(lanes_right + 1, lanes_top + 1),
                           ImVec2(lanes_right + s.row_bar_width - 1, rows_bottom - 1));
  ImRect thumb = row_bar_thumb(s.row_bar_track, off, s.first_row, room);
  if (known && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && s.row_bar_track.Contains(io.MousePos) &&
      app::pointer_over(s.row_bar_track))
    s.row_bar_grab = thumb.Contains(io.MousePos) ? io.MousePos.y - thumb.Min.y : thumb.GetHeight() / 2;
  if (!io.MouseDown[0]) s.row_bar_grab.reset();
  if (s.row_bar_grab && known) {
    const float h = std::max(s.row_bar_track.GetHeight(), 1.0f);
    s.first_row =
        row_nearest(off, (io.MousePos.y - *s.row_bar_grab - s.row_bar_track.Min.y) / h * off.back(), last);
    thumb = row_bar_thumb(s.row_bar_track, off, s.first_row, room);
  }
  s.row_bar_thumb = thumb;
}

// Whether a voice's track shows whole with the rows from `first` on, in the room they have.
bool track_in_view(const TimelineState& s, const std::vector<float>& off, std::size_t first,
                   std::size_t voice) {
  const auto row = voice_row(s, voice);
  if (!row || *row + 1 >= off.size()) return true;
  return *row >= first && off[*row + 1] - off[first] <= rows_room(s) + 0.5f;
}

// Scrolls the tracks the fewest rows that show a voice's track whole (its top, when it is taller
// than the room), the first row kept within 0..last.
void scroll_to_track(TimelineState& s, std::size_t voice, std::size_t last) {
  const auto row = voice_row(s, voice);
  const std::vector<float>& off = s.row_offsets;
  if (!row || *row + 1 >= off.size() || track_in_view(s, off, s.first_row, voice)) return;
  if (*row < s.first_row) {
    s.first_row = std::min(*row, last);
    return;
  }
  std::size_t f = s.first_row;
  while (f < *row && f < last && off[*row + 1] - off[f] > rows_room(s) + 0.5f) ++f;
  s.first_row = f;
}

// The paste place, the keys' voice, the picks or the clip open in the clip editor changed since
// the timeline last drew them or the pointer placed them (a key, a menu, a take recorded, a clip
// opened from the Clip list or the Tracker): the track that changed comes into view (for new
// picks, the first new one's while no picked clip's track shows). A scroll the user makes
// afterwards stays, since nothing changed again.
void follow_keys_voice(TimelineState& s, std::size_t last, std::optional<ClipRef> open_clip) {
  const std::vector<float>& off = s.row_offsets;
  const auto added = std::find_if(s.picked_clips.begin(), s.picked_clips.end(), [&](ClipRef c) {
    return std::find(s.seen_picks.begin(), s.seen_picks.end(), c) == s.seen_picks.end();
  });
  const bool picks_shown = std::any_of(s.picked_clips.begin(), s.picked_clips.end(), [&](ClipRef c) {
    return track_in_view(s, off, s.first_row, app::ref_voice(c));
  });
  if (added != s.picked_clips.end() && !picks_shown) scroll_to_track(s, app::ref_voice(*added), last);
  if (open_clip && open_clip != s.seen_open_clip) scroll_to_track(s, app::ref_voice(*open_clip), last);
  s.seen_open_clip = open_clip;
  const std::optional<std::size_t> paste_voice =
      s.paste_place ? std::optional(s.paste_place->voice) : std::nullopt;
  if (paste_voice && paste_voice != s.seen_paste_voice) scroll_to_track(s, *paste_voice, last);
  if (s.focus_voice != s.seen_focus_voice) scroll_to_track(s, s.focus_voice, last);
}

void note_seen_voices(TimelineState& s) {
  s.seen_paste_voice = s.paste_place ? std::optional(s.paste_place->voice) : std::nullopt;
  s.seen_focus_voice = s.focus_voice;
  s.seen_picks = s.picked_clips;
}

// The tracks' scroll bar, drawn as the time scroll bar is: its thumb lit while dragged or under
// the pointer.
void draw_row_bar(const TimelineState& s, const ImRect& area, const deckwork::Theme& t) {
  if (!s.row_bar_shown) return;
  const ImVec2 m = ImGui::GetIO().MousePos;
  const bool lit = s.row_bar_grab || (ImGui::IsMousePosValid(&m) && s.row_bar_thumb.Contains(m));
  deckwork::ClipLane::paint_scroll_bar(deckwork::Painter::window(area.Min, area.Max), t, s.row_bar_track,
                                       s.row_bar_thumb, lit);
}

void rebuild_song_clips(TimelineState& s) {
  s.song_clips.clear();
  s.song_clips.reserve(s.song_view.view.clips.size());
  for (const app::ViewClip& c : s.song_view.view.clips) {
    deckwork::LaneClip l;
    l.name = c.label;
    l.key = c.id;
    l.row = voice_row(s, app::ref_voice(c.id)).value_or(0);
    l.start = c.start;
    l.length = c.length;
    l.link = c.pattern;
    l.colour = deckwork::Color32::rgb(c.colour.r, c.colour.g, c.colour.b);
    s.song_clips.push_back(std::move(l));
  }
}

// A clip's window after an edge drag moved its start by `ds` and its end by `de`: a start that
// moves stops a step before the end, and the clip keeps at least a step.
std::pair<double, double> resized_window(double start, double end, double ds, double de) {
  const double ne = end + de;
  double ns = std::max(start + ds, 0.0);
  if (ds != 0) ns = std::max(std::min(ns, ne - 1), 0.0);
  return {ns, std::max(ne - ns, 1.0)};
}

// The shown clips: the song's, with a running drag's clips at their previewed places. The clip
// lane reads the grabbed clip from these, so a left edge held here is held for the lane too.
void build_shown_clips(TimelineState& s) {
  s.shown_clips = s.song_clips;
  if (!s.drag) return;
  const ClipDragRecord& d = *s.drag;
  const double dt = d.start - d.grab_start;
  const auto grabbed_voice = int64_t(app::ref_voice(d.grabbed));
  const int64_t target_voice = d.row < s.rows.size() && s.rows[d.row].kind == 1 ? int64_t(s.rows[d.row].id) : grabbed_voice;
  for (deckwork::LaneClip& c : s.shown_clips) {
    if (std::find(d.clips.begin(), d.clips.end(), c.key) == d.clips.end()) continue;
    if (d.resize) {
      // The same edge of every dragged clip moves as the grabbed one's does.
      const double ds = d.start - d.grab_start, de = d.start + d.length - d.grab_start - d.grab_length;
      std::tie(c.start, c.length) = resized_window(c.start, c.start + c.length, ds, de);
      continue;
    }
    c.start = std::max(c.start + dt, 0.0);
    const int64_t v = std::clamp<int64_t>(int64_t(app::ref_voice(c.key)) + target_voice - grabbed_voice, 0, 2);
    c.row = voice_row(s, std::size_t(v)).value_or(c.row);
  }
}

// The picked ticks a track draws: the event open in the popup when it is on this track, then
// the picked events of the lane.
std::vector<uint16_t> picked_ticks(const TimelineState& s, std::size_t lane, uint8_t kind) {
  std::vector<uint16_t> out;
  if (s.event_popup && s.event_popup->lane == lane && s.event_popup->kind == kind)
    out.push_back(s.event_popup->tick);
  for (const LaneEventRef& r : s.picked_lane_events)
    if (r.lane == lane) out.push_back(r.tick);
  return out;
}

// The Markers row, a lane's own row, or one of an open lane's tracks with the event under the
// pointer lit.
void paint_lane_row(TimelineState& s, std::size_t row, const ImRect& r, const deckwork::LaneView& v,
                    const deckwork::Painter& p, const deckwork::Theme& t) {
  if (row >= s.rows.size()) return;
  const TimelineRow& tr = s.rows[row];
  if (tr.kind == 0) {
    draw_markers(s, r, v, p, t);
    return;
  }
  if (tr.id > 3) return;
  const auto& items = s.song_view.view.lanes[tr.id];
  const auto& competing = s.song_view.competition.texts[tr.id];
  if (tr.kind == 2) {
    draw_lane_row(p, r, v, items, s.headers.lane_open[tr.id], competing, t);
    return;
  }
  LaneTrackView view;
  view.kind = tr.param;
  view.end_tick = s.song_ticks;
  view.picked = picked_ticks(s, tr.id, tr.param);
  view.competing = &competing;
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (ImGui::IsMousePosValid(&m) && r.Contains(m))
    if (const auto i =
            nearest_lane_point(items, tr.param, r, v, m, lane_point_reach(tr.param, v.px_per_tick)))
      view.hovered = lane_tick(items[*i].tick);
  draw_lane_track(p, r, v, items, view, t);
}

// The competing-event hover: the sentence of the competing event whose block the pointer is
// on, on a closed lane's row or on a track (its kind's events); none while a button is held.
void lane_hover(TimelineState& s, const ImRect& area) {
  s.hover_text.reset();
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDown[0] || io.MouseDown[1] || io.MouseDown[2] || !ImGui::IsMousePosValid(&io.MousePos)) return;
  // Called after the timeline's child window ends: no window or popup in front of it there.
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                              ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    return;
  const ImVec2 lanes(area.Min.x + s.lane.header_width, area.Min.y + s.lane.strip_height + s.lane.ruler_height);
  const auto off = drawn_row_offsets(s);
  if (io.MousePos.x < lanes.x || io.MousePos.x >= area.Max.x - s.lane.side_width || io.MousePos.y < lanes.y ||
      off.empty() || io.MousePos.y >= lanes.y + off.back() || io.MousePos.y >= lanes.y + rows_room(s))
    return;
  const std::size_t row = deckwork::ClipLane::row_at(off, lanes.y, s.lane_rows.size(), io.MousePos.y);
  if (row >= s.rows.size() || s.rows[row].kind < 2 || s.rows[row].id > 3) return;
  const TimelineRow& tr = s.rows[row];
  if (tr.kind == 2 && s.headers.lane_open[tr.id]) return;  // an open lane's row shows no events
  const auto& texts = s.song_view.competition.texts[tr.id];
  if (texts.empty()) return;
  for (const app::ViewLaneEvent& e : s.song_view.view.lanes[tr.id]) {
    if (tr.kind == 3 && e.kind != tr.param) continue;
    const auto it = texts.find(lane_tick(e.tick));
    if (it == texts.end()) continue;
    const float x = s.lane.tick_to_x(lanes.x, e.tick);
    const float end = std::max(x + 2, s.lane.tick_to_x(lanes.x, e.tick + 1));
    if (io.MousePos.x >= x && io.MousePos.x < end) {
      s.hover_text = it->second;
      return;
    }
  }
}

// The song across the lanes as last laid out, from its start; the zoom and scroll from before
// are kept for the way back unless the song is fitted already.
void fit_song(TimelineState& s) {
  if (!song_fitted(s)) s.fit_memory = std::pair{s.lane.px_per_tick, s.lane.scroll_tick};
  const float L = s.timeline_rect.GetWidth() - s.lane.header_width - s.lane.side_width;
  const double ticks = std::max(s.song_ticks, 1.0);
  s.fitted_zoom = std::clamp(float(std::max(L, 1.0f) / ticks), 0.05f, 240.0f);
  s.lane.px_per_tick = s.fitted_zoom, s.lane.scroll_tick = 0;
}

// The two fit buttons in the corner over the track headers: the song across, the rows filling.
void draw_fit_buttons(TimelineState& s, const ImRect& area, const deckwork::Theme& t) {
  const float S = std::max(s.lane.ruler_height - 4, 10.0f);
  const float lanes_left = area.Min.x + s.lane.header_width;
  const float mid = area.Min.y + s.lane.strip_height + s.lane.ruler_height / 2;
  const float x0 = lanes_left - 2 * S - 2 - S / 2;
  const std::array<ImRect, 2> r{ImRect(ImVec2(x0, mid - S / 2), ImVec2(x0 + S, mid + S / 2)),
                                ImRect(ImVec2(x0 + S + 4, mid - S / 2), ImVec2(x0 + 2 * S + 4, mid + S / 2))};
  s.fit_buttons = r;
  if (x0 < area.Min.x) return;  // no room over compact headers
  const std::array<bool, 2> on{song_fitted(s), std::isinf(s.lane.row_height)};
  static constexpr const char* kTips[2] = {"Fit the whole song across (F); again: back", "Let the rows fill the room (Shift+F); again: back"};
  const deckwork::Painter p = deckwork::Painter::window(area.Min, area.Max);
  for (std::size_t i = 0; i < 2; ++i) {
    // Hit by hand: the clip lane's own item spans the corner.
    const ImVec2 m = ImGui::GetIO().MousePos;
    const bool hovered = ImGui::IsMousePosValid(&m) && r[i].Contains(m) && app::pointer_over(r[i]);
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) s.fit_button_pressed = int(i);
    const bool clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && s.fit_button_pressed == int(i);
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && s.fit_button_pressed == int(i)) s.fit_button_pressed = -1;
    p.rect_filled(r[i].Min, r[i].Max, deckwork::Rounding::all(3), on[i] ? t.accent : hovered ? t.widget_hover : t.widget);
    const ImVec2 c = r[i].GetCenter();
    const float k = S * 0.3f;
    if (i == 0) p.rect_filled(ImVec2(c.x - k, c.y - 1), ImVec2(c.x + k, c.y + 1), {}, t.text);
    else p.rect_filled(ImVec2(c.x - 1, c.y - k), ImVec2(c.x + 1, c.y + k), {}, t.text);
    if (hovered) deckwork::tooltip(kTips[i]);
    if (clicked) (i == 0 ? toggle_fit(s) : toggle_fit_rows(s));
  }
}

}  // namespace

void draw_clip_note_bars(const deckwork::Painter& p, const ImRect& r, const std::vector<app::ThumbNote>& notes,
                         float span, float offset, deckwork::Color32 c) {
  if (!(span > 0) || notes.empty()) return;
  const float w = r.GetWidth() / span, h = r.GetHeight();
  const auto half = [](uint8_t x) { return uint8_t(x + (255 - x) * 0.5f); };
  const deckwork::Color32 fill = deckwork::Color32::rgb(half(c.r), half(c.g), half(c.b));
  for (const app::ThumbNote& n : notes) {
    const float left = (n.x + offset) * w + r.Min.x, top = n.y / 28 * h + r.Min.y;
    p.rect_filled(ImVec2(left, top), ImVec2(left + std::max(n.width * w, 0.5f), top + 0.06428571f * h),
                  deckwork::Rounding::all(1), fill);
  }
}

std::vector<std::vector<ImVec2>> draw_clip_pitch_lines(const deckwork::Painter& p, const ImRect& r,
                                                       const std::vector<app::ThumbLine>& lines, float span,
                                                       float offset) {
  std::vector<std::vector<ImVec2>> out;
  if (!(span > 0)) return out;
  const float w = r.GetWidth() / span, h = r.GetHeight();
  for (const app::ThumbLine& l : lines) {
    std::vector<ImVec2> pts;
    pts.reserve(l.size());
    for (const auto& [x, y] : l) pts.emplace_back((x + offset) * w + r.Min.x, y / 28 * h + r.Min.y);
    p.polyline(pts, 1, deckwork::Color32::unmultiplied(110, 110, 110, 110), false);
    out.push_back(std::move(pts));
  }
  return out;
}

namespace {

constexpr deckwork::Color32 kWarning = deckwork::Color32::rgb(204, 70, 70);
constexpr deckwork::Color32 kWhite = deckwork::Color32::rgb(255, 255, 255);

// c with red, green and blue times f and the alpha a.
deckwork::Color32 scaled(deckwork::Color32 c, float f, uint8_t a) {
  const auto ch = [&](uint8_t k) { return uint8_t(std::clamp(float(k) * f + 0.5f, 0.0f, 255.0f)); };
  return deckwork::Color32::unmultiplied(ch(c.r), ch(c.g), ch(c.b), a);
}

}  // namespace

deckwork::Color32 lane_kind_colour(uint8_t kind) {
  const app::Rgba c = app::kind_colour(kind);
  return deckwork::Color32::rgb(c.r, c.g, c.b);
}

float lane_value_y(uint8_t kind, uint8_t p1, float top, float bottom) {
  const auto range = value_track_range(kind).value_or(std::pair<uint8_t, uint8_t>{0, 1});
  const float lo = float(range.first), hi = float(range.second);
  return (bottom - 4) - (std::clamp(float(p1), lo, hi) - lo) / (hi - lo) * (bottom - top - 8);
}

void draw_lane_track(const deckwork::Painter& p, const ImRect& r, const deckwork::LaneView& v,
                     const std::vector<app::ViewLaneEvent>& items, const LaneTrackView& t,
                     const deckwork::Theme& theme) {
  const auto x_of = [&](double tick) { return deckwork::clip_lane::view_x(v, tick); };
  const auto colour = [&](const app::ViewLaneEvent& e) {
    return t.competing && t.competing->count(lane_tick(e.tick)) ? kWarning : lane_kind_colour(e.kind);
  };
  const auto picked = [&](uint16_t tick) {
    return std::find(t.picked.begin(), t.picked.end(), tick) != t.picked.end();
  };
  const auto hovered = [&](uint16_t tick) { return t.hovered && *t.hovered == tick; };
  if (std::none_of(items.begin(), items.end(),
                   [&](const app::ViewLaneEvent& e) { return e.kind == t.kind; })) {
    p.text(ImVec2(r.Min.x + 6, r.GetCenter().y), deckwork::Anchor::LeftCenter, "double-click to add an event",
           deckwork::prop_font(10), theme.text_dim);
    return;
  }
  const float left = r.Min.x, right = r.Max.x;
  if (value_track_range(t.kind)) {
    // A stepped envelope: each event's value holds to the next event of the kind, the last one's
    // to the song's end; a handle at each event.
    const auto segment = [&](const app::ViewLaneEvent& e, const app::ViewLaneEvent* next) {
      // An event past the song's end holds for no time (its segment never runs backwards).
      const float x0 = x_of(e.tick), x1 = x_of(next ? next->tick : std::max(t.end_tick, e.tick));
      if (x0 > right || x1 < left) return;
      const deckwork::Color32 c = colour(e);
      const float y = lane_value_y(t.kind, e.p1, r.Min.y, r.Max.y);
      const float a = std::max(x0, left), b = std::min(x1, right);
      p.rect_filled(ImVec2(a, y), ImVec2(b, r.Max.y - 4), {}, scaled(c, 0.18f, 46));
      p.line(ImVec2(a, y), ImVec2(b, y), 1.5f, c);
      if (next && x1 >= left && x1 <= right)
        p.line(ImVec2(x1, y), ImVec2(x1, lane_value_y(t.kind, next->p1, r.Min.y, r.Max.y)), 1.5f, c);
      if (x0 < left - 4 || x0 > right + 4) return;
      p.rect_filled(ImVec2(x0 - 3, y - 3), ImVec2(x0 + 3, y + 3), deckwork::Rounding::all(1), c);
      const uint16_t tick = lane_tick(e.tick);
      if (picked(tick))
        p.circle_stroke(ImVec2(x0, y), 6, 1.5f, kWhite);
      else if (hovered(tick))
        p.circle_stroke(ImVec2(x0, y), 6, 1.5f, c);
    };
    const app::ViewLaneEvent* prev = nullptr;
    for (const app::ViewLaneEvent& e : items) {
      if (e.kind != t.kind) continue;
      if (prev) segment(*prev, &e);
      prev = &e;
    }
    if (prev) segment(*prev, nullptr);
    return;
  }
  p.line(ImVec2(left, r.GetCenter().y), ImVec2(right, r.GetCenter().y), 1, theme.border_hi);
  for (const app::ViewLaneEvent& e : items) {
    if (e.kind != t.kind) continue;
    const float x0 = x_of(e.tick), x1 = std::max(x0 + 2, x_of(e.tick + 1));
    if (x0 > right || x1 < left) continue;
    const deckwork::Color32 c = colour(e);
    const uint16_t tick = lane_tick(e.tick);
    const bool is_picked = picked(tick), lit = is_picked || hovered(tick);
    const ImVec2 lo(x0, r.Min.y + 4), hi(x1, r.Max.y - 4);
    p.rect_filled(lo, hi, deckwork::Rounding::all(2), lit ? scaled(c, 0.3f, 77) : scaled(c, 0.18f, 46));
    p.rect_stroke(lo, hi, deckwork::Rounding::all(2), 1,
                  is_picked ? kWhite
                  : lit     ? c
                            : scaled(c, 0.55f, 140));
    p.text(ImVec2(x0 + 3, r.Min.y + 5), deckwork::Anchor::LeftTop,
           app::command_value_text(e.kind, e.p1, e.p2), deckwork::prop_font(9), c);
  }
}

void draw_lane_row(const deckwork::Painter& p, const ImRect& r, const deckwork::LaneView& v,
                   const std::vector<app::ViewLaneEvent>& items, bool open,
                   const std::map<uint16_t, std::string>& competing, const deckwork::Theme& theme) {
  p.line(ImVec2(r.Min.x, r.GetCenter().y), ImVec2(r.Max.x, r.GetCenter().y), 1, theme.border_hi);
  if (open) return;  // the events are on the tracks
  const auto x_of = [&](double tick) { return deckwork::clip_lane::view_x(v, tick); };
  for (const app::ViewLaneEvent& e : items) {
    if (e.kind == 0) continue;
    const float x0 = x_of(e.tick), x1 = std::max(x0 + 2, x_of(e.tick + 1));
    if (x0 > r.Max.x || x1 < r.Min.x) continue;
    const deckwork::Color32 c = competing.count(lane_tick(e.tick)) ? kWarning : lane_kind_colour(e.kind);
    const ImVec2 lo(x0, r.Min.y + 1), hi(x1, r.Max.y - 1);
    p.rect_filled(lo, hi, {}, scaled(c, 0.55f, 140));
    p.rect_stroke(lo, hi, {}, 1, c);
  }
}

void refresh(TimelineState& s) {
  const uint32_t g = lib::song_generation();
  if (g == s.seen_generation) return;
  s.seen_generation = g;
  app::refresh_song_view(s.song_view);
  const auto grid = lib::with_song([](const Song* song) -> std::pair<uint32_t, uint32_t> {
    if (!song) return {16, 4};
    const uint32_t beat = std::max<uint32_t>(song->params.beat_ticks, 1);
    return {beat * std::max<uint32_t>(song->params.time_sig[0], 1), beat};
  });
  s.lane.bar_ticks = grid.first, s.lane.beat_ticks = grid.second;
  s.song_ticks = s.song_view.view.song_end;
  timeline_tracks(s);
  rebuild_song_clips(s);
}

std::vector<ClipLaneEvent> draw_timeline(TimelineState& s, const TimelineInputs& in, const ImRect& area,
                                         bool allow_follow, const deckwork::Theme& theme) {
  refresh(s);
  s.lane.snap = in.snap ? 1.0 : 0.0;
  header_chips(s, in.entry_instrument, in.entry_octave);
  s.timeline_rect = area;
  const float W = area.GetWidth();
  const bool compact = W < deckwork::scaled(1200);
  s.lane.header_width = compact ? deckwork::scaled(63) : deckwork::scaled(178);
  s.header_title = compact ? "" : "Voices";
  s.lane.corner_label = s.header_title;
  s.lane.side_width = in.scopes_shown && !in.max_scope
                          ? std::min(std::max(W - s.lane.header_width - 120, 0.0f), in.scope_width)
                          : 0;
  s.lane.scrollbar_height = 10;
  s.lane.ruler_height = deckwork::scaled(22);
  // The gestures' modifiers are the user's, from the keys preferences.
  s.lane.gestures.tl_link = keys::mouse_gesture("tl_link");
  s.lane.gestures.tl_copy = keys::mouse_gesture("tl_copy");
  s.lane.gestures.tl_split = keys::mouse_gesture("tl_split");
  s.lane.gestures.tl_pick = keys::mouse_gesture("tl_pick");
  s.lane.gestures.tl_zoom = keys::mouse_gesture("tl_zoom");
  s.lane.gestures.tl_range = keys::mouse_gesture("tl_range");
  build_shown_clips(s);

  std::vector<double> playheads(s.rows.size());
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const TimelineRow& r = s.rows[i];
    playheads[i] = in.voice_playheads[r.kind == 1 ? std::min<uint64_t>(r.id, 2) : r.kind == 0 ? 2 : std::min<uint64_t>(r.id, 2)];
  }
  const auto loc = lib::locators();
  const auto rec = lib::record_range();
  deckwork::ClipLaneArgs a;
  a.rows = &s.lane_rows;
  a.clips = &s.shown_clips;
  a.selection = &s.picked_clips;
  a.playheads = &playheads;
  if (s.paste_place) a.cursor = std::pair<uint64_t, double>(voice_row(s, s.paste_place->voice).value_or(0), s.paste_place->tick);
  a.active_row = voice_row(s, s.focus_voice);
  a.locators = {double(loc.loop_a), double(loc.loop_r), double(loc.loop_b)};
  a.loop_on = loc.loop_on;
  if (rec) a.record_range = std::pair<double, double>((*rec)[0], (*rec)[1]);
  if (allow_follow && in.follow_playback)
    a.follow = std::max({0.0, in.voice_playheads[0], in.voice_playheads[1], in.voice_playheads[2]});
  const deckwork::Theme t = theme;
  a.clip_content = [&s](const deckwork::LaneClip& c, const ImRect& r, const deckwork::Painter& p) {
    if (c.ghost || r.GetWidth() < 16 || r.GetHeight() < deckwork::scaled(18)) return;
    const auto n = s.song_view.view.thumb_notes.find(c.key);
    if (n != s.song_view.view.thumb_notes.end()) draw_clip_note_bars(p, r, n->second, float(c.length), 0, c.colour);
    const auto l = s.song_view.view.thumb_lines.find(c.key);
    if (l != s.song_view.view.thumb_lines.end() && l->second) draw_clip_pitch_lines(p, r, *l->second, float(c.length), 0);
  };
  a.lane_row = [&s, t](std::size_t row, const ImRect& r, const deckwork::LaneView& v,
                       const deckwork::Painter& p) { paint_lane_row(s, row + s.first_row, r, v, p, t); };

  ImGui::SetCursorScreenPos(area.Min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("timeline", area.GetSize(), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  // The rows without a height of their own share the room: while they fill it, all of it; else
  // at most the asked height each, shrunk to fit down to 12 (times the UI scale).
  const float asked = s.lane.row_height;
  const float drawn = fitted_row_height(s, area.GetHeight());
  s.lane.row_height = drawn;
  s.drawn_row_height = drawn;
  settle_row_offsets(s);
  // Rows that do not fit the room even at their least scroll under the ruler: the clip lane is
  // given the rows from the first one shown, and what it reports is put back on the whole list.
  const std::size_t last = last_first_row(s);
  s.row_bar_width = last > 0 ? kRowBarWidth : 0;
  s.lane.side_width += s.row_bar_width;
  s.first_row = std::min(s.first_row, last);
  follow_keys_voice(s, last, in.open_clip);
  note_seen_voices(s);
  scroll_tracks(s, area, last);
  const std::size_t f = s.first_row;
  std::vector<deckwork::LaneRow> rows_shown;
  std::vector<deckwork::LaneClip> clips_shown;
  if (f > 0) {
    rows_shown.assign(s.lane_rows.begin() + std::ptrdiff_t(f), s.lane_rows.end());
    for (const deckwork::LaneClip& c : s.shown_clips)
      if (c.row >= f) clips_shown.push_back(c), clips_shown.back().row -= f;
    playheads.erase(playheads.begin(), playheads.begin() + std::ptrdiff_t(std::min(f, playheads.size())));
    const auto shown_row = [f](std::optional<uint64_t> row) -> std::optional<uint64_t> {
      if (row && *row >= f) return *row - f;
      return std::nullopt;
    };
    if (a.cursor) {
      if (const auto row = shown_row(a.cursor->first))
        a.cursor->first = *row;
      else
        a.cursor.reset();
    }
    a.active_row = shown_row(a.active_row);
    a.rows = &rows_shown;
    a.clips = &clips_shown;
  }
  auto events = s.lane.show(theme, a);
  if (f > 0) {
    for (ClipLaneEvent& e : events) e.row += f, e.row2 += f;
    for (auto& [row, rect] : s.lane.chip_hits) row += f;
  }
  draw_row_bar(s, area, theme);
  // The lane zoomed its rows (Shift with the zoom): the offsets follow the height it drew.
  if (s.lane.row_height != s.drawn_row_height) {
    s.drawn_row_height = s.lane.row_height;
    settle_row_offsets(s);
  }
  // A row height the user changed this frame becomes the asked one (and ends the filling).
  if (std::abs(s.lane.row_height - drawn) <= 0.01f) s.lane.row_height = asked;
  draw_marker_editor(s);
  draw_fit_buttons(s, area, theme);
  if (std::exchange(s.refit_request, false)) fit_song(s);
  // Rows dragged out of the Clip list: where they would land, and the drop.
  if (s.clip_list) list_drop_frame(s, *s.clip_list);
  ImGui::EndChild();
  lane_hover(s, area);
  if (s.hover_text) deckwork::tooltip(*s.hover_text);
  draw_track_picker(s);
  draw_scope_boxes(s, in, theme);
  return events;
}

float fitted_row_height(const TimelineState& s, float height) {
  float room = height - s.lane.strip_height - s.lane.ruler_height - s.lane.scrollbar_height;
  std::size_t shared = 0;
  for (const deckwork::LaneRow& r : s.lane_rows) {
    if (r.height) room -= *r.height;
    else ++shared;
  }
  const float least = deckwork::scaled(12);
  if (!shared) return std::isinf(s.lane.row_height) ? deckwork::scaled(60) : s.lane.row_height;
  const float fit = room / float(shared);
  if (std::isinf(s.lane.row_height)) return std::max(least, fit);
  return std::max(least, std::min(s.lane.row_height, fit));
}

void settle_row_offsets(TimelineState& s) {
  s.row_offsets = deckwork::ClipLane::row_offsets(
      s.lane_rows, s.drawn_row_height > 0 ? s.drawn_row_height : s.lane.row_height);
}

std::vector<float> drawn_row_offsets(const TimelineState& s) {
  std::vector<float> out = s.row_offsets;
  const float top = out[std::min(s.first_row, out.size() - 1)];
  if (top != 0)
    for (float& o : out) o -= top;
  return out;
}

ImVec2 lanes_top_left(const TimelineState& s) {
  return ImVec2(s.timeline_rect.Min.x + s.lane.header_width,
                s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
}

std::optional<ImRect> shown_clip_rect(const TimelineState& s, ClipRef key) {
  for (const auto& c : s.shown_clips)
    if (c.key == key) return s.lane.clip_rect(drawn_row_offsets(s), lanes_top_left(s), c);
  return std::nullopt;
}

float rows_room(const TimelineState& s) {
  return std::max(
      s.timeline_rect.GetHeight() - s.lane.strip_height - s.lane.ruler_height - s.lane.scrollbar_height,
      0.0f);
}

std::size_t last_first_row(const TimelineState& s) {
  const std::vector<float>& off = s.row_offsets;
  const float room = rows_room(s) + 0.5f;
  for (std::size_t i = 0; i + 1 < off.size(); ++i)
    if (off.back() - off[i] <= room) return i;
  return off.size() >= 2 ? off.size() - 2 : 0;
}

std::optional<float> track_top(const TimelineState& s, std::size_t voice) {
  const auto row = voice_row(s, voice);
  if (!row || *row >= s.lane_rows.size()) return std::nullopt;
  return s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height + drawn_row_offsets(s)[*row];
}

std::optional<deckwork::HeaderLayout> drawn_voice_header(const TimelineState& s, std::size_t voice) {
  const auto row = voice_row(s, voice);
  if (!row || *row >= s.lane_rows.size() || *row < s.first_row) return std::nullopt;
  const auto off = drawn_row_offsets(s);
  if (off[*row] >= rows_room(s)) return std::nullopt;
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  const float left = s.timeline_rect.Min.x;
  return deckwork::clip_lane::header_layout(
      ImRect(left, top + off[*row], left + s.lane.header_width, top + off[*row + 1]));
}

bool in_rows_band(const TimelineState& s, const ImRect& r) {
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  return r.Min.y >= top - 0.5f && r.Max.y <= top + rows_room(s) + 0.5f;
}

float wanted_timeline_height(const TimelineState& s) {
  const float row = std::isinf(s.lane.row_height) ? deckwork::scaled(12) : std::max(s.lane.row_height, deckwork::scaled(12));
  float h = s.lane.strip_height + s.lane.ruler_height + s.lane.scrollbar_height;
  for (const deckwork::LaneRow& r : s.lane_rows) h += r.height ? *r.height : row;
  return h;
}

bool song_fitted(const TimelineState& s) {
  return s.fit_memory && s.lane.scroll_tick == 0 && s.lane.px_per_tick == s.fitted_zoom;
}

void toggle_fit(TimelineState& s) {
  if (song_fitted(s)) {
    s.lane.px_per_tick = s.fit_memory->first, s.lane.scroll_tick = s.fit_memory->second;
    s.fit_memory.reset();
    return;
  }
  fit_song(s);
}

void forget_song_view(TimelineState& s) {
  s.lane.scroll_tick = 0;
  s.paste_place.reset();
  // The Clip list's picks, anchor, rename and drag name the old song's patterns, and so do the
  // kept copy's clips; the copied text stays and pastes as text from another song.
  if (s.clip_list) *s.clip_list = ClipListState{};
  s.kept_copy_clips.clear();
}

void end_clip_drag(TimelineState& s, bool anchor) {
  if (!s.drag) return;
  const bool released = !ImGui::GetIO().MouseDown[0];
  if (!released) {
    if (!s.lane.drag) s.drag.reset();  // given up (Esc)
    return;
  }
  const ClipDragRecord d = std::move(*s.drag);
  s.drag.reset();
  if (d.resize) {
    // One resize per dragged clip whose start or length changes, in the drag's order.
    const int64_t ds = int64_t(std::llround(d.start)) - int64_t(std::llround(d.grab_start));
    const int64_t de = int64_t(std::llround(d.start + d.length)) - int64_t(std::llround(d.grab_start + d.grab_length));
    const auto resizes = lib::with_song([&](const Song* song) {
      std::vector<ClipResize> out;
      if (!song) return out;
      for (ClipRef r : d.clips) {
        const std::size_t v = app::ref_voice(r), i = app::ref_index(r);
        if (v > 2 || i >= song->arrangement[v].size()) continue;
        const ClipInst& c = song->arrangement[v][i];
        const auto [ns, nl] = resized_window(double(c.start), double(c.start) + double(song->clip_length(c)),
                                             double(ds), double(de));
        const auto start = uint32_t(ns), len = uint32_t(nl);
        if (start != c.start || len != song->clip_length(c)) out.push_back({r, start, len});
      }
      return out;
    });
    resize_clips(s, resizes);
    return;
  }
  if (d.row >= s.rows.size() || s.rows[d.row].kind != 1) return;
  // Let go over any row but a voice track (the Markers row, a lane, the ruler): nothing drops.
  const ImVec2 p = ImGui::GetIO().MousePos;
  const auto off = drawn_row_offsets(s);
  const float lanes_top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  if (off.empty() || p.y < lanes_top || p.y >= lanes_top + off.back()) return;
  const std::size_t under = deckwork::ClipLane::row_at(off, lanes_top, s.lane_rows.size(), p.y);
  if (under >= s.rows.size() || s.rows[under].kind != 1) return;
  const int64_t dv = int64_t(s.rows[d.row].id) - int64_t(app::ref_voice(d.grabbed));
  const int64_t dt = int64_t(std::llround(d.start)) - int64_t(std::llround(d.grab_start));
  const DropMode mode = d.copy ? DropMode::copy : d.linked ? DropMode::linked : DropMode::move;
  drop_clip_drag(s, d.clips, dv, dt, mode, anchor);
}

void apply_timeline_events(TimelineState& s, const TimelineInputs& in, const std::vector<ClipLaneEvent>& events) {
  const auto row_ok = [&](uint64_t row, uint8_t kind) { return row < s.rows.size() && s.rows[row].kind == kind; };
  const auto voice_of = [&](uint64_t row) { return std::size_t(s.rows[row].id); };
  std::size_t band_added = 0;
  for (const ClipLaneEvent& e : events) {
    switch (e.kind) {
      case K::Select: {
        s.picked_clips.clear();
        if (e.hit) s.picked_clips.push_back(e.key);
        // A click on a lane row keeps the lane events its press picked.
        const auto row = row_under_pointer(s);
        if (e.hit || !row || *row >= s.rows.size() || s.rows[*row].kind == 1) s.picked_lane_events.clear();
        break;
      }
      case K::TogglePick: {
        const auto at = std::find(s.picked_clips.begin(), s.picked_clips.end(), e.key);
        if (at != s.picked_clips.end()) s.picked_clips.erase(at);
        else s.picked_clips.push_back(e.key);
        break;
      }
      case K::BandPick:
        if (std::find(s.picked_clips.begin(), s.picked_clips.end(), e.key) == s.picked_clips.end())
          s.picked_clips.push_back(e.key), ++band_added;
        break;
      case K::MovePreview:
      case K::ResizePreview: {
        if (!s.drag) {
          ClipDragRecord d;
          d.grabbed = e.key;
          d.resize = e.kind == K::ResizePreview;
          for (const auto& c : s.song_clips)
            if (c.key == e.key) d.grab_start = c.start, d.grab_length = c.length, d.grab_row = c.row;
          const bool whole = std::find(s.picked_clips.begin(), s.picked_clips.end(), e.key) != s.picked_clips.end();
          if (whole) d.clips = s.picked_clips;
          else d.clips = {e.key};
          s.drag = d;
        }
        s.drag->start = e.tick;
        if (e.kind == K::ResizePreview) s.drag->length = e.tick2;
        else s.drag->row = e.row, s.drag->linked = e.linked, s.drag->copy = e.copy;
        break;
      }
      case K::Split:
        split_clip(s, e.key, uint32_t(std::max(std::round(e.tick), 0.0)));
        break;
      case K::ClipMenu: {
        const auto start = lib::with_song([&](const Song* song) -> std::optional<uint32_t> {
          const std::size_t v = app::ref_voice(e.key), i = app::ref_index(e.key);
          if (!song || v > 2 || i >= song->arrangement[v].size()) return std::nullopt;
          return song->arrangement[v][i].start;
        });
        if (!start) break;
        // A right-click on a clip not picked makes it the only one; on a picked one the whole
        // selection stays for the menu.
        if (std::find(s.picked_clips.begin(), s.picked_clips.end(), e.key) == s.picked_clips.end())
          s.picked_clips = {e.key};
        s.clip_menu = ClipMenuPlace{e.key, *start, uint32_t(std::clamp(std::round(e.tick2), 0.0, 4294967295.0))};
        s.lane_menu = false;
        s.menu_id ^= 1;
        s.menu_opening = true;
        break;
      }
      case K::EmptyMenu:
        if (row_ok(e.row, 1)) {
          s.paste_place = PastePlace{voice_of(e.row), std::max(e.tick2, 0.0)};
          s.clip_menu.reset();
          s.lane_menu = true;
          s.menu_id ^= 1;
          s.menu_opening = true;
        }
        break;
      case K::RulerMenu:
        s.ruler_menu = uint32_t(std::clamp(std::round(e.tick), 0.0, 4294967295.0));
        s.clip_menu.reset();
        s.lane_menu = false;
        s.menu_opening = true;
        break;
      case K::PlaceCursor:
        if (row_ok(e.row, 1)) s.paste_place = PastePlace{voice_of(e.row), std::max(e.tick2, 0.0)};
        break;
      case K::EmptyDoubleClick:
        if (row_ok(e.row, 1)) new_clip(s, voice_of(e.row), uint32_t(std::max(e.tick, 0.0)));
        break;
      case K::ClipDoubleClick:  // opens the clip in the clip editor
        s.command_request = TimelineCommand::of(TimelineCommand::Kind::OpenClip, e.key);
        break;
      case K::Seek:
      case K::SeekAndPlay: {
        // The App's playhead moves with the engine's (a play starts from it).
        const uint32_t tick = uint32_t(std::clamp(std::round(e.tick), 0.0, 4294967295.0));
        lib::seek(tick);
        s.playhead_request = tick;
        if (e.kind == K::SeekAndPlay) lib::start_playback();
        break;
      }
      case K::MClick:
        if (row_ok(e.row, 1)) toggle_mute(s, voice_of(e.row));
        break;
      case K::SClick:
        if (row_ok(e.row, 1)) toggle_solo(s, voice_of(e.row));
        break;
      case K::RClick:
        if (row_ok(e.row, 1)) toggle_record_arm(s, voice_of(e.row));
        break;
      case K::LClick:
        if (row_ok(e.row, 1)) toggle_legato(s, voice_of(e.row));
        break;
      case K::AClick:
        // The App switches Arp mode through the play-along, which releases the voice's note.
        if (row_ok(e.row, 1)) s.header_request.arp_flips ^= uint8_t(1u << voice_of(e.row));
        break;
      case K::RMenu:
      case K::LMenu:
      case K::AMenu:
        if (row_ok(e.row, 1)) {
          const uint8_t kind = e.kind == K::RMenu ? keys::kind::RecArm : e.kind == K::LMenu ? keys::kind::Legato : keys::kind::Arp;
          s.header_request.learn_menu = std::pair<uint8_t, uint8_t>(kind, uint8_t(voice_of(e.row)));
        }
        break;
      case K::HeaderMenu:
        if (row_ok(e.row, 1)) s.header_request.voice_menu = uint8_t(voice_of(e.row));
        break;
      case K::HeaderClick:
        if (row_ok(e.row, 1)) {
          const deckwork::MouseMods arm = keys::mouse_gesture("tl_arm");
          const ImGuiIO& io = ImGui::GetIO();
          const bool held = arm.count() > 0 && (!arm.ctrl || io.KeyCtrl) && (!arm.alt || io.KeyAlt) &&
                            (!arm.shift || io.KeyShift);
          header_click(s, voice_of(e.row), held);
        }
        break;
      case K::FoldClick:
        if (e.row < s.rows.size() && s.rows[e.row].kind >= 2 && s.rows[e.row].id < 4) {
          s.headers.lane_open[s.rows[e.row].id] = !s.headers.lane_open[s.rows[e.row].id];
          s.track_picker_lane.reset();  // the add-track list closes with it
          timeline_tracks(s);
        }
        break;
      case K::AddClick:
        if (row_ok(e.row, 2) && s.rows[e.row].id < 4) s.track_picker_lane = std::size_t(s.rows[e.row].id);
        break;
      case K::RemoveClick:
        if (row_ok(e.row, 3) && s.rows[e.row].id < 4) {
          const std::size_t lane = s.rows[e.row].id;
          auto& tracks = s.headers.lane_tracks[lane];
          tracks.erase(std::remove(tracks.begin(), tracks.end(), s.rows[e.row].param), tracks.end());
          s.headers.hidden_lane_tracks[lane].push_back(s.rows[e.row].param);
          timeline_tracks(s);
        }
        break;
      case K::BannerClick:
        lib::reset_chip();
        break;
      case K::LocatorsMoved: {
        if (!s.locator_drag_seen) {
          const lib::Locators was = lib::locators();
          s.locator_drag_seen = true;
          if (was.loop_on) s.locator_drag_from = std::array<uint32_t, 3>{was.loop_a, was.loop_r, was.loop_b};
        }
        if (set_locators_from_ruler(e.tick, e.tick2, e.tick3)) s.locator_drag_pending = true;
        // Dragged back onto the points the locators had, on, when the drag began: they go off
        // (and on again once the drag leaves those points).
        const lib::Locators now = lib::locators();
        if (s.locator_drag_pending && now.loop_on &&
            s.locator_drag_from == std::array<uint32_t, 3>{now.loop_a, now.loop_r, now.loop_b}) {
          lib::set_locators(now.loop_a, now.loop_r, now.loop_b, false);
          lib::sync_locators();
        }
        break;
      }
      case K::LoopToggle:
        lib::set_loop_on(!lib::locators().loop_on);
        break;
      case K::RecordRangeSet:
        if (set_record_range_from_ruler(e.tick, e.tick2)) s.record_range_drag_pending = true;
        break;
      case K::RecordRangeClear:
        if (lib::record_range()) {
          lib::set_record_range(std::nullopt);
          lib::record_undo_step("Clear record range");
        }
        break;
      case K::BandDone: {
        // The band picks the lane events on the track rows it covers whose blocks touch its span
        // (a block one tick wide, at least 2 points).
        const float ppt = std::max(s.lane.px_per_tick, 0.001f);
        const double block = std::max(1.0, 2.0 / double(ppt));
        const double lo = std::min(e.tick, e.tick2), hi = std::max(e.tick, e.tick2);
        for (uint64_t row = std::min(e.row, e.row2); row <= std::max(e.row, e.row2) && row < s.rows.size(); ++row) {
          const TimelineRow& tr = s.rows[row];
          if (tr.kind < 2 || tr.id > 3 || (tr.kind == 2 && s.headers.lane_open[tr.id])) continue;
          for (const app::ViewLaneEvent& v : s.song_view.view.lanes[tr.id]) {
            if (tr.kind == 3 && v.kind != tr.param) continue;
            if (v.tick > hi || v.tick + block < lo) continue;
            const LaneEventRef ref{std::size_t(tr.id), uint16_t(v.tick)};
            if (std::find(s.picked_lane_events.begin(), s.picked_lane_events.end(), ref) == s.picked_lane_events.end())
              s.picked_lane_events.push_back(ref);
          }
        }
        break;
      }
      case K::LanePointer:
        if (e.row < s.rows.size() && s.rows[e.row].kind == 0) markers_pointer(s, e);
        else lane_pointer(s, e);
        break;
      default:
        break;
    }
  }
  // A band's clips follow one another from left to right.
  if (band_added >= 2) {
    std::vector<ClipRef> band(s.picked_clips.end() - std::ptrdiff_t(band_added), s.picked_clips.end());
    s.picked_clips.resize(s.picked_clips.size() - band_added);
    const auto start_of = [&](ClipRef r) {
      for (const auto& c : s.song_clips)
        if (c.key == r) return c.start;
      return std::numeric_limits<double>::infinity();
    };
    std::stable_sort(band.begin(), band.end(), [&](ClipRef x, ClipRef y) {
      const double a = start_of(x), b = start_of(y);
      return a != b ? a < b : app::ref_voice(x) < app::ref_voice(y);
    });
    s.picked_clips.insert(s.picked_clips.end(), band.begin(), band.end());
  }
  end_clip_drag(s, in.anchor);
  // A ruler drag wrote the song on every frame it moved; the whole drag is one step, recorded
  // once every button is up.
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.MouseDown[0] && !io.MouseDown[1] && !io.MouseDown[2]) {
    if (s.locator_drag_pending) lib::record_undo_step("Set loop range");
    if (s.record_range_drag_pending) lib::record_undo_step("Set record range");
    s.locator_drag_pending = s.record_range_drag_pending = false;
    s.locator_drag_from.reset();
    s.locator_drag_seen = false;
  }
  // What the pointer placed or picked is where it points: no scroll follows it.
  note_seen_voices(s);
}

}  // namespace timeline
