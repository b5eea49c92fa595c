// Row geometry of the clip lane: row offsets, hit tests, span rects and the header layout.
#include "deckwork/lane/clip_lane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace deckwork {

namespace {

ImRect rect_xywh(float x, float y, float w, float h) { return ImRect(x, y, x + w, y + h); }
ImRect centred(float cx, float cy, float w, float h) {
  return ImRect(cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f);
}

// A header under kCompactWidth points wide stacks its R, M and S buttons in a column of three in
// its height less kStackMargin, each at most kStackCap points high and shown from kStackLeast;
// a wider one sets its buttons in a row, shown from a header of kRowLeast points.
constexpr float kCompactWidth = 120, kRowLeast = 42, kStackCap = 15, kStackLeast = 11, kStackMargin = 9;

// The height of a button of the compact stack in a header `h` high, at scale `s`.
float stack_button_height(float h, float s) {
  // At scale 1 a header 54 high gives (54 - 9) / 3 = 15, the cap; one 42 high gives 11, the least
  // that is shown. A NaN cap leaves the height uncapped.
  const float cap = kStackCap * s;
  return std::isnan(cap) ? (h - kStackMargin) / 3 : std::min((h - kStackMargin) / 3, cap);
}
bool stack_fits(float h, float s) { return stack_button_height(h, s) >= kStackLeast * s; }

// Modifiers held beyond those asked for do not matter, so a binding that asks for none is
// satisfied by anything.
bool satisfied(MouseMods b, Mods held) {
  return (!b.shift || held.shift) && (!b.ctrl || held.command()) && (!b.alt || held.alt);
}

}  // namespace

std::vector<float> ClipLane::row_offsets(const std::vector<LaneRow>& rows) const {
  return row_offsets(rows, row_height);
}

// Returns one more entry than there are rows: entry i is the top of row i and the last is the
// total height. A row of height 20 followed by one without a height, at a default of 30, gives 0,
// 20, 50.
std::vector<float> ClipLane::row_offsets(const std::vector<LaneRow>& rows, float row_height) {
  std::vector<float> out;
  out.reserve(rows.size() + 1);
  float y = 0;
  out.push_back(y);
  for (const LaneRow& r : rows) {
    y += r.height ? *r.height : row_height;
    out.push_back(y);
  }
  return out;
}

float ClipLane::rows_height(const std::vector<LaneRow>& rows) const {
  // The list holds at least the leading 0, so back() is valid without rows too.
  return row_offsets(rows).back();
}

std::optional<std::pair<size_t, double>> ClipLane::hit_test(const ImRect& rect,
                                                             const std::vector<LaneRow>& rows,
                                                             ImVec2 p) const {
  const float lanes_left = rect.Min.x + header_width;
  const float lanes_right = rect.Max.x - side_width;
  const float y = p.y - (rect.Min.y + strip_height + ruler_height);
  const std::vector<float> off = row_offsets(rows);
  // The negated comparisons turn away NaN as well as points outside. The search below looks for
  // the first row end above y, which passes over rows of no height: with offsets 0, 20, 20, 50, a
  // y of 20 lands in row 2.
  if (!(y >= 0) || !(p.x >= lanes_left) || !(p.x < lanes_right) || !(y < off.back()))
    return std::nullopt;
  // Row i holds offset[i] <= y < offset[i + 1].
  const size_t row = size_t(std::upper_bound(off.begin() + 1, off.end(), y) - (off.begin() + 1));
  if (row >= rows.size()) return std::nullopt;
  return std::pair{row, x_to_tick(lanes_left, p.x)};
}

ImRect ClipLane::span_rect(const ImRect& rect, const std::vector<LaneRow>& rows, size_t row,
                           double start, double end) const {
  const std::vector<float> off = row_offsets(rows);
  const size_t n = rows.size();  // a row past the last gives a zero-height rect
  const float top = rect.Min.y + strip_height + ruler_height;
  const float lanes_left = rect.Min.x + header_width;
  // With two rows, row 1 spans off[1]..off[2], while row 2 or more uses off[2] twice. The x edges
  // are not clipped to the lanes, so a span may reach beyond them.
  return ImRect(tick_to_x(lanes_left, start), top + off[std::min(row, n)],
                tick_to_x(lanes_left, end), top + off[row >= n ? n : row + 1]);
}

ImRect ClipLane::strip_rect(ImVec2 origin, double start, double end) const {
  const float lanes_left = origin.x + header_width;
  return ImRect(tick_to_x(lanes_left, start), origin.y + 2, tick_to_x(lanes_left, end),
                origin.y + strip_height - 2);
}

std::vector<ImRect> ClipLane::side_rects(const ImRect& rect,
                                         const std::vector<LaneRow>& rows) const {
  std::vector<ImRect> out;
  // Without a side column the list is empty rather than one rect per row, so check that before
  // indexing it by row.
  if (!(side_width > 0)) return out;
  const std::vector<float> off = row_offsets(rows);
  const float top = rect.Min.y + strip_height + ruler_height;
  out.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    out.emplace_back(rect.Max.x - side_width, top + off[i], rect.Max.x, top + off[i + 1]);
  return out;
}

namespace clip_lane {

// Places every part of a header from its rect alone, without knowing the row. Rects are filled in
// even when they don't fit, so callers must check buttons_fit, a_fits and tall_18 before they draw
// or hit-test a part.
HeaderLayout header_layout(const ImRect& h) {
  const float s = ui_scale();
  const float x0 = h.Min.x, y0 = h.Min.y, x1 = h.Max.x, y1 = h.Max.y;
  const float W = x1 - x0, H = y1 - y0;
  HeaderLayout L;
  // Every part starts out absent because the compact branch sets no A button.
  L.l_button = L.a_button = L.r_button = L.m_button = L.s_button = L.meter = L.tag =
      L.filter_mark = L.fold_arrow = L.corner_box = absent_rect();
  L.compact = W < kCompactWidth * s;
  const float bw = 20 * s;
  const float mw = L.compact ? 18 * s : 26 * s;
  const float pad = L.compact ? 4 : 8;
  const float right = x1 - 5 - pad;
  const float top = y0 + 5;
  L.meter = ImRect(right, top, x1 - 5, y1 - 5);
  if (!L.compact) {
    const float bh = 15 * s, by = y1 - 5 - bh;
    // The buttons are laid from right to left, S first and A last, so a narrow header runs out of
    // room at A. At scale 1 and width 200, S spans 163..183 and A 67..87; A keeps its 6 point
    // margin down to a width of 139.
    float xr = right - 4;
    ImRect* order[] = {&L.s_button, &L.m_button, &L.r_button, &L.l_button, &L.a_button};
    for (ImRect* r : order) {
      *r = ImRect(xr - bw, by, xr, by + bh);
      xr -= bw + 4;
    }
    L.tag = ImRect(right - 6 - mw, top, right - 6, top + 13 * s);
    L.filter_mark = ImRect(L.tag.Min.x - 4 - 18, top, L.tag.Min.x - 4, top + 13);
    L.buttons_fit = H >= kRowLeast * s;
    L.a_fits = x0 + 6 <= L.a_button.Min.x;
  } else {
    const float B = stack_button_height(H, s);
    const float mid = y0 + H * 0.5f;
    // Three buttons and two gaps of 1.5 make 3B + 3, centred on the header. At scale 1 and height
    // 54 that is 48 points, starting 3 below the top.
    const float stack_top = mid - (3 * B + 3) * 0.5f;
    const float cx0 = x0 + 8;
    L.r_button = rect_xywh(cx0, stack_top, bw, B);
    L.m_button = rect_xywh(cx0, stack_top + B + 1.5f, bw, B);
    L.s_button = rect_xywh(cx0, stack_top + 2 * (B + 1.5f), bw, B);
    // This is the middle of a second column to the right of the stack; its parts line up with the
    // stack's rows, the filter mark with R, the L button with M and the tag with S.
    const float mc = x0 + 8 + bw + 4 + mw * 0.5f;
    L.l_button = centred(mc, L.m_button.GetCenter().y, mw, B);
    L.buttons_fit = stack_fits(H, s);
    if (L.buttons_fit) {
      L.tag = centred(mc, L.s_button.GetCenter().y, mw, 13 * s);
      L.filter_mark = centred(mc, L.r_button.GetCenter().y, 18, 13);
    } else {
      // Too low for the stack, the header shows its tag at mid height, and the filter mark moves
      // into the space the buttons would have taken.
      L.tag = centred(mc, mid, mw, 13 * s);
      L.filter_mark = centred(cx0 + bw * 0.5f, mid, 18, 13);
    }
  }
  // Low headers centre the arrow and the corner box; from a height of 18 at scale 1 both stay 9
  // below the top.
  const float yc = y0 + std::min(H * 0.5f, 9 * s);
  L.fold_arrow = centred(x0 + 6 + 6 * s, yc, 12 * s, 12 * s);
  L.corner_box = centred(x1 - 6 - 7 * s, yc, 14 * s, 14 * s);
  L.tall_18 = H >= 18 * s;
  L.tall_24 = H >= 24 * s;
  return L;
}

// Answers for a given width with the tests header_layout itself uses, so a row set to this height
// does show its buttons. An unusable scale gives infinity, meaning no height is enough.
float least_height_with_buttons(float width) {
  const float s = ui_scale();
  if (!std::isfinite(s) || !(s > 0)) return std::numeric_limits<float>::infinity();
  if (!(width < kCompactWidth * s)) return kRowLeast * s;
  // The stack's buttons reach their least at 3 * least + margin; the rounding of the float test
  // can put the turn a step or two off that, so settle on the step where it turns.
  float h = 3 * kStackLeast * s + kStackMargin;
  // The first loop climbs until the stack fits, the second steps down while the next lower float
  // still fits. Both stop after 8 steps, so rounding can't make them run on.
  for (int i = 0; i < 8 && !stack_fits(h, s); ++i)
    h = std::nextafter(h, std::numeric_limits<float>::infinity());
  for (int i = 0; i < 8 && stack_fits(std::nextafter(h, 0.0f), s); ++i) h = std::nextafter(h, 0.0f);
  return h;
}

Color32 chip_colour(const Theme& t, uint8_t k) {
  switch (k) {
    case 1: return t.text_dim;
    case 2: return t.border;
    case 3: return t.border_hi;
    case 4: return t.ok;
    case 5: return t.warn;
    case 6: return t.highlight;
    case 7: return t.accent_alt;
    default: return t.text;
  }
}

std::vector<ImRect> row_chip_rects(const std::vector<Chip>& chips, const ImRect& anchor, float right_limit) {
  std::vector<ImRect> placed;
  const float cy = anchor.GetCenter().y;
  float x = anchor.Max.x + scaled(6);
  for (const Chip& c : chips) {
    const float tw = measure_text(c.text, mono_font(c.boxed ? 10 : 11)).x;
    // The least width equals the chip's height, so a boxed chip with a short text is square.
    const float w = c.boxed ? std::max(tw + scaled(6), scaled(15)) : tw;
    const ImRect r(x, cy - scaled(15) * 0.5f, x + w, cy + scaled(15) * 0.5f);
    // Placing ends at the first chip that would cross the limit, even if a later one is narrower.
    // The result is thus a prefix of the chips, and rect i belongs to chip i.
    if (r.Max.x > right_limit) break;
    placed.push_back(r);
    x = r.Max.x + scaled(4);
  }
  return placed;
}

void paint_row_chip(const Painter& p, const Chip& c, const ImRect& r, const Theme& theme) {
  if (c.boxed) {
    p.rect_filled(r.Min, r.Max, Rounding::all(3), theme.widget);
    p.rect_stroke(r.Min, r.Max, Rounding::all(3), 1, theme.text_dim);
  }
  // The font must match the one row_chip_rects measured with, 10 when boxed and 11 otherwise, or
  // the text would not fit its rect.
  p.text(r.GetCenter(), Anchor::Center, c.text, mono_font(c.boxed ? 10 : 11), chip_colour(theme, c.colour));
}

std::vector<ImRect> paint_row_chips(const Painter& p, const std::vector<Chip>& chips,
                                    const ImRect& anchor, float right_limit, const Theme& theme) {
  const std::vector<ImRect> placed = row_chip_rects(chips, anchor, right_limit);
  // The loop runs over the placed rects, not the chips, as there may be fewer of them.
  for (size_t i = 0; i < placed.size(); ++i) paint_row_chip(p, chips[i], placed[i], theme);
  return placed;
}

}  // namespace clip_lane

namespace {

// The header rect of each row, from the widget's top-left corner.
template <class F>
void for_each_header(const ClipLane& lane, ImVec2 origin, const std::vector<LaneRow>& rows, F f) {
  // The offsets have one entry more than the rows, which makes off[i + 1] valid for the last row.
  const std::vector<float> off = lane.row_offsets(rows);
  const float top = origin.y + lane.strip_height + lane.ruler_height;
  for (size_t i = 0; i < rows.size(); ++i)
    f(i, clip_lane::header_layout(
             ImRect(origin.x, top + off[i], origin.x + lane.header_width, top + off[i + 1])));
}

}  // namespace

// One entry per row, empty where the button isn't shown, so the result can be indexed by row. The
// conditions match those header_click uses for the A button.
std::vector<std::optional<ImRect>> ClipLane::a_button_rects(const ImRect& rect,
                                                            const std::vector<LaneRow>& rows) const {
  std::vector<std::optional<ImRect>> out(rows.size());
  for_each_header(*this, rect.Min, rows, [&](size_t i, const HeaderLayout& L) {
    const LaneRow& r = rows[i];
    if (L.buttons_fit && L.a_fits && !r.controls_hidden && !r.banner && r.a_label)
      out[i] = L.a_button;
  });
  return out;
}

std::vector<std::optional<RMSL>> ClipLane::button_rects(const ImRect& rect,
                                                        const std::vector<LaneRow>& rows) const {
  std::vector<std::optional<RMSL>> out(rows.size());
  for_each_header(*this, rect.Min, rows, [&](size_t i, const HeaderLayout& L) {
    const LaneRow& r = rows[i];
    // The layout gives rects for rows whose controls are hidden or that are banners too, so these
    // are filtered out here.
    if (L.buttons_fit && !r.controls_hidden && !r.banner)
      out[i] = RMSL{L.r_button, L.m_button, L.s_button, L.l_button};
  });
  return out;
}

bool LaneGestures::pick_active(Mods held) const {
  const bool link = satisfied(tl_link, held), copy = satisfied(tl_copy, held);
  // When both bindings are satisfied, the one with the larger count() is in force and copy takes a
  // tie. If link counts 1 and copy 2, copy wins.
  const bool link_in_force = link && (!copy || tl_copy.count() < tl_link.count());
  const bool copy_in_force = copy && (!link || tl_link.count() <= tl_copy.count());
  // Whenever link or copy is satisfied one of them is in force, so picking needs its own modifiers
  // held and neither of the others satisfied.
  return satisfied(tl_pick, held) && !link_in_force && !copy_in_force;
}

// Ends the drag by clearing its state only; no event is sent from here.
void ClipLane::cancel_drag() {
  drag.reset();
  band = 0;
}

}  // namespace deckwork
