// The clip lane's drawing, back to front: the ground (ruler, locators, record range, grid and
// bar numbers), the rows and headers, the scrollbar, lane rows and clips, the selection,
// cursor and playheads, then the marks the gestures left; and the small painters it uses.
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/lane/lane_frame.h"
#include "deckwork/lane/lane_paint.h"
#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace deckwork::clip_lane {

namespace {

// Each channel moved halfway from a towards b, rounded; opaque.
Color32 halfway(Color32 a, Color32 b) {
  // A half rounds up, so 10 and 13 give 12, and the mean of two bytes stays within a byte.
  auto h = [](uint8_t x, uint8_t y) { return uint8_t(std::lround((float(x) + float(y)) * 0.5f)); };
  return Color32::rgb(h(a.r, b.r), h(a.g, b.g), h(a.b, b.b));
}

}  // namespace

// Draws one letter button from its state alone; the caller passes no hover when the pointer is
// unknown or off the widget, so the only test left here is whether it lies in this box.
void paint_toggle(const Painter& p, const ImRect& rect, std::optional<ImVec2> hover,
                  const Theme& t, std::string_view letter, bool on, Color32 on_colour) {
  // On wins over hover: a lit button keeps its colour under the pointer, and only an unlit one
  // answers to it.
  const Color32 fill = on ? on_colour : (hover && contains_incl(rect, *hover)) ? t.widget_hover : t.widget;
  p.rect_filled(rect.Min, rect.Max, Rounding::all(3), fill);
  p.rect_stroke(rect.Min, rect.Max, Rounding::all(3), 1, t.border);
  p.text(rect.GetCenter(), Anchor::Center, letter, prop_font(11), on ? t.text_strong : t.text_dim);
}

// The fraction is a share of the ruler's height, which paint_grid multiplies out. Bars are tested
// before beats, since a bar line usually falls on a beat too: with beats of 4 and bars of 16, tick
// 32 gets 1.0, tick 20 gets 0.45 and tick 21 gets 0.25.
RulerTick ruler_tick_style(const Theme& t, int64_t tick, uint32_t beat_ticks, uint32_t bar_ticks) {
  // A length of zero becomes one, which keeps the remainders below defined; a zero bar then makes
  // every tick a bar tick.
  const int64_t bar = std::max<int64_t>(bar_ticks, 1), beat = std::max<int64_t>(beat_ticks, 1);
  if (tick % bar == 0) return {1.0f, t.text_dim};
  if (tick % beat == 0) return {0.45f, halfway(t.border_hi, t.text_dim)};
  return {0.25f, t.border_hi};
}

// Ranks a line as ruler_tick_style ranks its tick, except that beats of a single tick get no
// colour of their own here.
Color32 grid_line_colour(const Theme& t, int64_t tick, uint32_t beat_ticks, uint32_t bar_ticks) {
  const int64_t bar = std::max<int64_t>(bar_ticks, 1);
  if (tick % bar == 0) return t.border_hi;
  // The size test must come first: it keeps a zero beat out of the remainder, and a beat of one
  // from brightening every line.
  if (beat_ticks >= 2 && tick % int64_t(beat_ticks) == 0) return halfway(t.border, t.border_hi);
  return t.border;
}

// Message area first, button second, and paint_banner unpacks them in that order. At a scale of 1,
// a header from 0 to 60 splits at 40: the message takes 0 to 40 and the button 40 to 55, inset by
// 6 at the sides. Only the button's height follows the scale, not the margins.
std::pair<ImRect, ImRect> banner_rects(const ImRect& h) {
  const float s = ui_scale();
  const float split = h.Max.y - 5 - 15 * s;
  return {ImRect(h.Min.x, h.Min.y, h.Max.x, split),
          ImRect(h.Min.x + 6, split, h.Max.x - 6, h.Max.y - 5)};
}

// Points right when collapsed and down when open. The rect gives only the centre; the arrow's size
// is fixed. Both point lists run clockwise on screen.
void paint_fold_arrow(const Painter& p, const ImRect& r, Color32 c, bool collapsed) {
  const ImVec2 m = r.GetCenter();
  if (collapsed) {
    const ImVec2 pts[3] = {{m.x - 2.1f, m.y - 3.5f}, {m.x + 2.8f, m.y}, {m.x - 2.1f, m.y + 3.5f}};
    p.convex_fill(pts, c);
  } else {
    const ImVec2 pts[3] = {{m.x - 3.5f, m.y - 2.1f}, {m.x + 3.5f, m.y - 2.1f}, {m.x, m.y + 2.8f}};
    p.convex_fill(pts, c);
  }
}


namespace {

// The whole widget's painter, and the lanes' within it.
struct Painters {
  // The second is cut to the lanes, so clips, grid lines and marks that reach past them can't
  // cover the headers or the ruler. Whatever crosses those borders, such as a playhead, needs the
  // first.
  Painter base, lp;
};

void paint_ground(const LaneFrame& fr, const Painters& p) {
  const Theme& t = fr.t;
  const ClipLane& l = fr.lane;
  const float left = fr.left, right = fr.right, lanes_left = fr.lanes_left;
  // The fill covers the whole widget, so it has to come before everything else.
  p.base.rect_filled(fr.r.rect.Min, fr.r.rect.Max, Rounding::all(4), t.inset);
  p.base.rect_filled(ImVec2(lanes_left, fr.ruler_top), ImVec2(right, fr.lanes_top), {}, t.header);
  p.base.rect_filled(ImVec2(left, fr.ruler_top), ImVec2(lanes_left, fr.lanes_top), {}, t.header);
  if (!l.corner_label.empty())
    p.base.text(ImVec2(left + 12, fr.ruler_mid), Anchor::LeftCenter, l.corner_label, prop_font(14), t.text);
  p.base.line(ImVec2(left, fr.lanes_top), ImVec2(right, fr.lanes_top), 1, t.border_hi);
  const std::array<double, 3>& loc = fr.args.locators;
  // Locators are held in ticks and go through the drawn view, like the grid and the clips, so that
  // they line up within the frame.
  paint_locators(p.base, t, ImRect(lanes_left, fr.ruler_top, right, fr.lanes_top), lanes_left, right,
                 fr.drawn_x(loc[0]), fr.drawn_x(loc[1]), fr.drawn_x(loc[2]), fr.args.loop_on);
  if (const auto& rec = fr.args.record_range) {
    ImRect rr(fr.drawn_x(rec->first), fr.top + 2, fr.drawn_x(rec->second), fr.top + l.strip_height - 2);
    // This painter isn't cut to the lanes, so the range is trimmed by hand. With lanes from 100 to
    // 500, a range at 40 to 300 shows as 100 to 300, while one at 20 to 60 becomes 100 to 60 and
    // is dropped by the next test, as is an empty one.
    rr.Min.x = std::max(rr.Min.x, lanes_left), rr.Max.x = std::min(rr.Max.x, right);
    if (rr.Max.x > rr.Min.x) {
      p.base.rect_filled(rr.Min, rr.Max, Rounding::all(2), t.warn.times(0.8f));
      // The outline is the fill's hue at 65 percent, so a channel of 200 becomes 130.
      const auto m = [](uint8_t c) { return uint8_t(std::lround(float(c) * 0.65f)); };
      p.base.rect_stroke(rr.Min, rr.Max, Rounding::all(2), 1, Color32::rgb(m(t.warn.r), m(t.warn.g), m(t.warn.b)));
    }
  }
}

// The grid lines over the lanes, the ruler's ticks and the bar numbers.
void paint_grid(const LaneFrame& fr, const Painters& p) {
  const Theme& t = fr.t;
  const ClipLane& l = fr.lane;
  const float ppt = fr.drawn.px_per_tick;
  const GridStep g = grid_step(ppt, l.beat_ticks, l.bar_ticks);
  // A bar of zero ticks counts as one, since it divides below.
  const int64_t bar = l.bar_ticks == 0 ? 1 : int64_t(l.bar_ticks);
  // The lanes' painter starts below the ruler, so the ruler's ticks need a clip of their own to
  // stay between the lanes' edges.
  const Painter ruler_p = p.base.clipped(ImVec2(fr.lanes_left, fr.ruler_top), ImVec2(fr.lanes_right, fr.lanes_top));
  // Starting at zero or later keeps the remainders and the unsigned cast below free of negative
  // ticks. With lanes 800 wide, 2 pixels a tick and a scroll of 100.5, the walk runs from 100 to
  // 501. The cap applied next keeps both ends within what a double holds exactly and an int64_t
  // can take.
  const double first = std::max(std::floor(fr.drawn.scroll_tick), 0.0);
  const double last = std::ceil(double(fr.lanes_right - fr.lanes_left) / double(ppt) + fr.drawn.scroll_tick);
  // A bounded walk: the zoom floor keeps it near 20 ticks a point of lanes width.
  const int64_t t0 = int64_t(std::min(first, 9.0e15)), t1 = int64_t(std::min(last, 9.0e15));
  const FontId num_font = mono_font(11);
  // The count is measured from the first tick, so a view scrolled far along still gets its full
  // walk.
  for (int64_t tk = t0; tk <= t1 && tk - t0 <= 4'000'000; ++tk) {
    const float x = fr.drawn_x(double(tk));
    // Bars count from zero here and show from one: with bars of 16 and a stride of 4, tick 64 is
    // bar 4 and reads "5", while tick 16 gets no number. The stride must not be zero.
    if (tk % bar == 0 && uint64_t(tk / bar) % g.label_stride == 0)
      p.base.text(ImVec2(x + 4, fr.ruler_mid), Anchor::LeftCenter, std::to_string(tk / bar + 1), num_font, t.text);
    // A step of zero means no lines, and the test keeps it out of the remainder. Bar numbers don't
    // depend on it.
    if (g.step > 0 && tk % g.step == 0) {
      p.lp.line(ImVec2(x, fr.lanes_top), ImVec2(x, fr.content_bottom), 1,
                grid_line_colour(t, tk, l.beat_ticks, l.bar_ticks));
      const RulerTick st = ruler_tick_style(t, tk, l.beat_ticks, l.bar_ticks);
      // Ticks grow upwards from the ruler's lower edge: a fraction of 0.45 on a ruler 20 high is 9
      // long.
      ruler_p.line(ImVec2(x, fr.lanes_top - st.fraction * l.ruler_height), ImVec2(x, fr.lanes_top), 1, st.colour);
    }
  }
}

// A header's grip, fold arrow, name, chips, joining line and add or remove box.
void paint_header_name(const LaneFrame& fr, const Painters& p, size_t i) {
  const Theme& t = fr.t;
  const LaneRow& row = fr.rows[i];
  const HeaderPlan& h = fr.headers[i];
  const HeaderLayout& L = h.layout;
  const float left = fr.left, lanes_left = fr.lanes_left, y0 = fr.row_top(i), y1 = fr.row_bot(i);
  if (row.grip) {
    // The mark is 18 percent of the header's width, at most 30: a header of 100 gives 18, so 9 to
    // each side of the centre.
    const float half = std::min(fr.lane.header_width * 0.18f, 30.0f) * 0.5f;
    const float cx = (left + lanes_left) * 0.5f;
    // The whole width of the header answers within 3 of the row's lower edge, not just the short
    // mark.
    const bool grip_hover = fr.r.hovered && fr.known && fr.P.x <= lanes_left && std::abs(fr.P.y - y1) <= 3;
    // The row being resized stays lit even when the pointer strays from its edge.
    const bool lit = (fr.grip_lit && *fr.grip_lit == i) || grip_hover;
    p.base.line(ImVec2(cx - half, y1 - 1), ImVec2(cx + half, y1 - 1), 2, lit ? t.accent : t.border);
  }
  // A fold of 2 means the row has no arrow; 1 is collapsed, and other values draw it open.
  if (row.fold != 2) paint_fold_arrow(p.base, L.fold_arrow, t.text_dim, row.fold == 1);
  const float name_limit = h.corner ? L.corner_box.Min.x - 2 : lanes_left;
  // A compact header leaves its name out, unless it is a child's, which has no controls to make
  // room for.
  if (!L.compact || h.child) {
    const FontId f = h.child ? prop_font(11) : prop_font(13);
    const Painter np = p.base.clipped(ImVec2(left, y0), ImVec2(name_limit, y1));
    const Color32 c = h.child ? t.text_dim : t.text;
    // A name the header is too narrow for ends in "..." and shows whole under the pointer.
    const std::string name = fit_text(row.name, f, name_limit - (left + h.indent));
    // Holds the box the text really took, so the tooltip answers over the name and not over the
    // whole header.
    ImRect drawn;
    if (L.tall_24)
      drawn = np.text(ImVec2(left + h.indent, y0 + 6), Anchor::LeftTop, name, f, c);
    else
      drawn = np.text(ImVec2(left + h.indent, (y0 + y1) * 0.5f), Anchor::LeftCenter, name, f, c);
    if (name != row.name && fr.r.hovered && fr.known && contains_incl(drawn, fr.P)) tooltip(row.name);
  }
  // The hit list holds the chips of all rows, so n counts only this row's. Its entries must come
  // in the order of row.chips and never outnumber them, or a chip would be drawn in another's box
  // or read past the end.
  size_t n = 0;
  for (const auto& [ri, rect] : fr.lane.chip_hits)
    if (ri == i) paint_row_chip(p.base, row.chips[n++], rect, t);
  // The elbow runs 12 down from the row's top and 7 to the right; a row with a fold arrow goes
  // without it.
  if (h.joined && row.fold == 2) {
    p.base.line(ImVec2(left + 14, y0), ImVec2(left + 14, y0 + 12), 1, t.text_dim);
    p.base.line(ImVec2(left + 14, y0 + 12), ImVec2(left + 21, y0 + 12), 1, t.text_dim);
  }
  if (h.corner) {
    const ImRect& cb = L.corner_box;
    const bool hov = fr.r.hovered && fr.known && contains_incl(cb, fr.P);
    p.base.rect_filled(cb.Min, cb.Max, Rounding::all(3), hov ? t.widget_hover : t.widget);
    p.base.rect_stroke(cb.Min, cb.Max, Rounding::all(3), 1, t.border);
    const ImVec2 c = cb.GetCenter();
    if (row.can_add) {
      p.base.text(c, Anchor::Center, "+", prop_font(12), t.text_dim);
    } else {
      // Rounding and adding a half puts the minus bar at a fixed place within a pixel row: 20.3
      // gives 20.5.
      const float y = std::round(c.y) + 0.5f;
      p.base.line(ImVec2(c.x - scaled(3.5f), y), ImVec2(c.x + scaled(3.5f), y), 1, t.text_dim);
    }
  }
}

// A voice header's FLV tag, filter mark, level meter and R, M, S, L and A buttons.
void paint_header_controls(const LaneFrame& fr, const Painters& p, size_t i) {
  const Theme& t = fr.t;
  const LaneRow& row = fr.rows[i];
  const HeaderLayout& L = fr.headers[i].layout;
  // Empty unless the pointer is known and over the widget, so the buttons below need no check of
  // their own.
  const std::optional<ImVec2> hover = fr.r.hovered && fr.known ? std::optional<ImVec2>(fr.P) : std::nullopt;
  if (row.flv) {
    p.base.rect_filled(L.tag.Min, L.tag.Max, Rounding::all(3), t.accent);
    p.base.text(L.tag.GetCenter(), Anchor::Center, "FLV", prop_font(9), t.text_strong);
  }
  if (row.filtered) paint_filter_mark(p.base, L.filter_mark, row.filter_mode, t);
  paint_level_meter(p.base, L.meter, t, safe_clamp(row.level, 0.0f, 1.0f), true, safe_clamp(row.peak, 0.0f, 1.0f));
  // A header too small for the buttons still shows its tag, filter mark and meter, which are drawn
  // above this point.
  if (!L.buttons_fit) return;
  paint_toggle(p.base, L.r_button, hover, t, "R", row.r_on, t.warn);
  paint_toggle(p.base, L.m_button, hover, t, "M", row.mute, t.warn);
  paint_toggle(p.base, L.s_button, hover, t, "S", row.solo, t.ok);
  paint_toggle(p.base, L.l_button, hover, t, "L", row.l_on, t.accent);
  // The label is optional, so it is tested before it is read.
  if (L.a_fits && row.a_label) paint_toggle(p.base, L.a_button, hover, t, row.a_label->label, row.a_label->on, t.accent);
}

// A banner header: its message sized to fit and its button.
void paint_banner(const LaneFrame& fr, const Painters& p, size_t i) {
  const Theme& t = fr.t;
  // The row must have a banner; paint_rows checks that before calling.
  const LaneBanner& banner = *fr.rows[i].banner;
  const ImRect header = fr.header_rect(i);
  const auto [msg, btn] = banner_rects(header);
  p.base.rect_filled(header.Min, header.Max, {}, t.header);
  p.base.rect_filled(header.Min, header.Max, {}, t.warn.times(0.3f));
  p.base.rect_stroke(header.Min, header.Max, {}, 1, t.warn);
  // Takes a letter as 0.62 of the font size wide: 40 letters in a width of 310 give 12.5, while 10
  // letters would give 50 and are held at 17. An empty message counts as one letter, which avoids
  // a division by zero.
  const float size =
      safe_clamp(msg.GetWidth() / (float(std::max<size_t>(banner.message.size(), 1)) * 0.62f), 9.0f, 17.0f);
  // A size that is no number falls back to the smallest one.
  p.base.text(msg.GetCenter(), Anchor::Center, banner.message, prop_font(std::isnan(size) ? 9 : size), t.warn);
  const bool hov = fr.r.hovered && fr.known && contains_incl(btn, fr.P);
  p.base.rect_filled(btn.Min, btn.Max, Rounding::all(3), hov ? t.widget_hover : t.widget);
  p.base.rect_stroke(btn.Min, btn.Max, Rounding::all(3), 1, t.warn);
  p.base.text(btn.GetCenter(), Anchor::Center, banner.button, prop_font(9.5f), t.text);
}

// The rows' stripes and lines and their headers, the active and the marked row.
void paint_rows(const LaneFrame& fr, const Painters& p) {
  const Theme& t = fr.t;
  const float left = fr.left, lanes_left = fr.lanes_left;
  for (size_t i = 0; i < fr.rows.size(); ++i) {
    // The lower edge is read from the next offset, so there must be one more offset than rows.
    const float y0 = fr.row_top(i), y1 = fr.row_bot(i);
    const ImRect header = fr.header_rect(i);
    if (i % 2 == 1) p.lp.rect_filled(ImVec2(lanes_left, y0), ImVec2(fr.lanes_right, y1), {}, t.panel.times(0.5f));
    p.base.line(ImVec2(lanes_left, y0), ImVec2(fr.right, y0), 1, t.border);
    // Each header is filled before its tint, mark and name, which would otherwise vanish beneath
    // it.
    p.base.rect_filled(header.Min, header.Max, {}, t.header);
    if (fr.args.active_row && *fr.args.active_row == i) {
      p.base.rect_filled(header.Min, header.Max, {}, t.widget.times(0.5f));
      p.base.line(ImVec2(left, y1), ImVec2(lanes_left, y1), 2, t.accent);
    }
    if (fr.rows[i].marked) p.base.rect_filled(ImVec2(left, y0), ImVec2(left + 4, y1), {}, t.ok);
    p.base.line(ImVec2(lanes_left, y0), ImVec2(lanes_left, y1), 1, t.border);
    // A banner takes the place of the name and controls; a child row has a name but no controls.
    if (fr.rows[i].banner) {
      paint_banner(fr, p, i);
    } else {
      paint_header_name(fr, p, i);
      if (!fr.headers[i].child) paint_header_controls(fr, p, i);
    }
  }
  p.base.line(ImVec2(lanes_left, fr.content_bottom), ImVec2(fr.lanes_right, fr.content_bottom), 1, t.border);
  if (fr.lane.side_width > 0)
    p.base.line(ImVec2(fr.lanes_right, fr.lanes_top), ImVec2(fr.lanes_right, fr.content_bottom), 1, t.border);
}

void paint_scrollbar(const LaneFrame& fr, const Painters& p) {
  const ClipLane& l = fr.lane;
  if (l.scrollbar_shown)
    ClipLane::paint_scroll_bar(p.base, fr.t, l.scrollbar_track, l.scrollbar_thumb, fr.thumb_lit);
}

// The lane rows (by the caller), then the clips in two passes, ghosts last; returns the rects
// of the selected clips drawn.
std::vector<ImRect> paint_clips(const LaneFrame& fr, const Painters& p) {
  const Theme& t = fr.t;
  const ClipLaneArgs& args = fr.args;
  for (size_t i = 0; i < fr.rows.size(); ++i) {
    // Without the caller's function a lane row keeps only its stripe and header.
    if (!fr.rows[i].lane || !args.lane_row) continue;
    const ImRect rr = fr.lane_rect(i);
    // The caller gets the drawn view to place its ticks by, and a painter cut to the part of the
    // row that lies between the ruler and the rows' bottom.
    args.lane_row(i, rr, fr.drawn, p.base.clipped(ImVec2(rr.Min.x, std::max(rr.Min.y, fr.lanes_top)),
                                                  ImVec2(rr.Max.x, std::min(rr.Max.y, fr.rows_bottom))));
  }
  const std::vector<uint64_t>& lit_links = fr.lane.lit_links;
  std::vector<ImRect> selected_rects;
  const FontId clip_font = prop_font(11);
  // The first pass draws the real clips and the second the ghosts, so a ghost lies on top wherever
  // the two overlap.
  for (int pass = 0; pass < 2; ++pass) {
    for (const LaneClip& c : fr.clips) {
      if (c.ghost != (pass == 1) || !fr.valid_clip_row(c)) continue;
      const ImRect cr = fr.drawn_clip_rect(c);
      // Comes before the selection is noted, so a selected clip that is out of sight gets no pulse
      // either.
      if (cr.Max.x < fr.lanes_left || cr.Min.x > fr.lanes_right) continue;
      const bool selected = has(args.selection, c.key);
      if (selected) selected_rects.push_back(cr);
      // A clip lights up when its link is the hovered one or is in the lane's own list.
      const bool lit = (fr.hovered_link && *fr.hovered_link == c.link) ||
                       std::find(lit_links.begin(), lit_links.end(), c.link) != lit_links.end();
      p.lp.rect_filled(cr.Min, cr.Max, Rounding::all(4), c.colour.times(lit ? 0.5f : 0.28f));
      p.lp.rect_filled(cr.Min, ImVec2(cr.Max.x, cr.Min.y + 15), Rounding::all(4), c.colour.times(lit ? 1.0f : 0.85f));
      // Selection outranks the link light in the outline, though a lit clip keeps its stronger
      // fill either way.
      if (selected) p.lp.rect_stroke(cr.Min, cr.Max, Rounding::all(4), 2, t.text_strong);
      else if (lit) p.lp.rect_stroke(cr.Min, cr.Max, Rounding::all(4), 1.5f, c.colour.lightened(0.45f));
      else p.lp.rect_stroke(cr.Min, cr.Max, Rounding::all(4), 1, c.colour);
      // The caller's content goes over the fill and outline but under the name, and can't leave
      // the clip's rect.
      if (args.clip_content) args.clip_content(c, cr, p.lp.clipped(cr.Min, cr.Max));
      if (cr.GetHeight() >= scaled(13))
        p.lp.clipped(cr.Min, ImVec2(cr.Max.x - 4, cr.Max.y))
            .text(ImVec2(cr.Min.x + 6, cr.Min.y + 7.5f), Anchor::LeftCenter, c.name, clip_font, t.text_strong);
    }
  }
  return selected_rects;
}

// The selection's pulse, the cursor and the playheads.
void paint_marks(const LaneFrame& fr, const Painters& p, const std::vector<ImRect>& selected_rects) {
  const Theme& t = fr.t;
  // Waits until all clips are drawn, so that a neighbour can't cover the pulse.
  for (const ImRect& sr : selected_rects) paint_pulse(p.lp, sr, 4, t.text_strong, 5, deckwork::pulse_time(1.6));
  // A cursor on a row that no longer exists is skipped, as its offsets would be out of range.
  if (fr.args.cursor && fr.args.cursor->first < fr.rows.size()) {
    const size_t i = size_t(fr.args.cursor->first);
    const float x = fr.drawn_x(fr.args.cursor->second);
    // One point of slack keeps the 2 wide line partly visible when it sits just at the edge; the
    // lanes' clip trims the rest.
    if (x >= fr.lanes_left - 1 && x <= fr.lanes_right + 1) {
      const float a = fr.row_top(i) + 2, b = fr.row_bot(i) - 2;
      p.lp.line(ImVec2(x, a), ImVec2(x, b), 2, t.accent);
      p.lp.line(ImVec2(x - 4, a), ImVec2(x + 4, a), 2, t.accent);
      p.lp.line(ImVec2(x - 4, b), ImVec2(x + 4, b), 2, t.accent);
    }
  }
  const float ruler_top = fr.ruler_top;
  // Drawn with the whole widget's painter because a playhead spans the ruler, its own row and the
  // arrow head above the ruler. The stretch between the ruler and its row stays empty.
  for (const auto& [i, x] : fr.playhead_x) {
    p.base.line(ImVec2(x, ruler_top), ImVec2(x, fr.lanes_top), 2, t.highlight);
    // Ends at the content's bottom; a row that starts below it gets no line.
    const float end = std::min(fr.row_bot(i), fr.content_bottom);
    if (end > fr.row_top(i)) p.base.line(ImVec2(x, fr.row_top(i)), ImVec2(x, end), 2, t.highlight);
    const ImVec2 tri[3] = {{x - 5, ruler_top - 8}, {x + 5, ruler_top - 8}, {x, ruler_top - 1}};
    p.base.convex_fill(tri, t.highlight);
  }
}

// What the gestures left: the split line, the band, a copy or link drag's outlines and label,
// and the zoom span.
void paint_gesture_marks(const LaneFrame& fr, const Painters& p) {
  const Theme& t = fr.t;
  if (fr.split_mark) p.lp.line(fr.split_mark->first, fr.split_mark->second, 2, Color32::rgb(255, 213, 51));
  if (fr.band_mark) {
    p.lp.rect_filled(fr.band_mark->Min, fr.band_mark->Max, {}, t.accent.times(0.12f));
    p.lp.rect_stroke(fr.band_mark->Min, fr.band_mark->Max, {}, 1, t.accent);
  }
  for (const ImRect& cr : fr.drag_outlines) p.lp.rect_stroke(cr.Min, cr.Max, Rounding::all(4), 1.5f, t.accent);
  if (fr.drag_label) {
    const FontId f = prop_font(10);
    const ImVec2 ts = measure_text(fr.drag_label, f);
    const ImVec2 at = fr.drag_label_at;
    // The box is the measured text plus 4 at each side and 1 above and below: a text of 40 by 12
    // gets 48 by 14.
    p.lp.rect_filled(at, ImVec2(at.x + ts.x + 8, at.y + ts.y + 2), Rounding::all(6), t.accent);
    p.lp.text(ImVec2(at.x + 4, at.y + 1), Anchor::LeftTop, fr.drag_label, f, t.text_strong);
  }
  if (fr.zoom_mark) {
    const auto [x0, x1] = *fr.zoom_mark;
    // The zoom span starts on the ruler, which the lanes' painter would cut away.
    p.base.rect_filled(ImVec2(x0, fr.ruler_top), ImVec2(x1, fr.rows_bottom), {}, t.accent.times(0.12f));
    p.base.rect_stroke(ImVec2(x0, fr.ruler_top), ImVec2(x1, fr.rows_bottom), {}, 1, t.accent);
  }
}

}  // namespace

// Needs the frame settled and the gestures run, as it reads the offsets, headers and marks they
// leave. Later calls draw over earlier ones: the ground covers everything, so it leads, and the
// gesture marks must end up on top.
void paint(LaneFrame& fr) {
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const Painter base = Painter::window(fr.r.rect.Min, fr.r.rect.Max).clipped(win->ClipRect.Min, win->ClipRect.Max);
  // Derived from the first painter, so it keeps the window's clip as well.
  const Painters p{base, base.clipped(ImVec2(fr.lanes_left, fr.lanes_top), ImVec2(fr.lanes_right, fr.rows_bottom))};
  paint_ground(fr, p);
  paint_grid(fr, p);
  paint_rows(fr, p);
  paint_scrollbar(fr, p);
  const std::vector<ImRect> selected = paint_clips(fr, p);
  paint_marks(fr, p, selected);
  paint_gesture_marks(fr, p);
}

}  // namespace deckwork::clip_lane

namespace deckwork {

void ClipLane::paint_scroll_bar(const Painter& p, const Theme& t, const ImRect& track, const ImRect& th,
                                bool lit) {
  p.rect_filled(track.Min, track.Max, Rounding::all(3), t.header);
  // Adding a half before the cut rounds to the nearest: 101 gives 51 and 255 gives 128.
  const auto half = [](uint8_t c) { return uint8_t(float(c) * 0.5f + 0.5f); };
  // Colours are premultiplied, so all four channels are halved together; halving alpha alone would
  // change how the colour blends.
  const Color32 dim =
      Color32::premultiplied(half(t.text_dim.r), half(t.text_dim.g), half(t.text_dim.b), half(t.text_dim.a));
  p.rect_filled(th.Min, th.Max, Rounding::all(3), lit ? t.text_dim : dim);
  // The end marks show only on a lit thumb of a bar that is wider than it is high. At the least
  // width of 15 they stand 9 apart.
  if (lit && track.GetWidth() > track.GetHeight() && th.GetWidth() >= 15) {
    p.line(ImVec2(th.Min.x + 3, th.Min.y + 2), ImVec2(th.Min.x + 3, th.Max.y - 2), 1, t.header);
    p.line(ImVec2(th.Max.x - 3, th.Min.y + 2), ImVec2(th.Max.x - 3, th.Max.y - 2), 1, t.header);
  }
}

}  // namespace deckwork
