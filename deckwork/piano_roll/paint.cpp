// The roll's drawing, back to front; rebuilds the hit lists the app reads after the call.
#include "deckwork/kit.h"
#include "deckwork/piano_roll/fan.h"
#include "deckwork/piano_roll/frame.h"
#include "deckwork/lane/clip_lane.h"
#include "deckwork/lane/lane_paint.h"
#include "deckwork/piano_roll/util.h"

#include <cmath>
#include <string>

namespace piano_roll {

using deckwork::Anchor;
using deckwork::Rounding;
using morvane::safe_clamp;

ImVec2 Canvas::measure(std::string_view s, deckwork::FontId f) { return deckwork::measure_text(s, f); }

PainterCanvas::~PainterCanvas() {
  if (pushed_) list_->PopClipRect();
}

void PainterCanvas::clip(ImVec2 min, ImVec2 max) {
  if (pushed_) list_->PopClipRect();
  list_->PushClipRect(min, max, true);
  pushed_ = true;
  min_ = list_->GetClipRectMin();
  max_ = list_->GetClipRectMax();
  p_ = deckwork::Painter(list_, min, max);
}

void PainterCanvas::quad(float x0, float y0, float x1, float y1, uint32_t col) {
  // Culled here: the toolkit would send a quad outside the clip to the renderer all the same.
  x0 = std::max(x0, min_.x), y0 = std::max(y0, min_.y);
  x1 = std::min(x1, max_.x), y1 = std::min(y1, max_.y);
  if (!(x1 > x0 && y1 > y0)) return;
  list_->PrimReserve(6, 4);
  list_->PrimRect(ImVec2(x0, y0), ImVec2(x1, y1), col);
}

namespace {

bool square(Rounding r, ImVec2 a, ImVec2 b) {
  if (r.tl <= 0 && r.tr <= 0 && r.br <= 0 && r.bl <= 0) return true;
  return std::min(b.x - a.x, b.y - a.y) < PainterCanvas::kSquareBelow;
}

}  // namespace

void PainterCanvas::rect_filled(ImVec2 a, ImVec2 b, Rounding r, Color32 c) {
  if (!(b.x > a.x && b.y > a.y) || c.a == 0) return;
  if (square(r, a, b)) return quad(a.x, a.y, b.x, b.y, c.to_imgui());
  p_.rect_filled(a, b, r, c);
}

void PainterCanvas::rect_stroke(ImVec2 a, ImVec2 b, Rounding r, float w, Color32 c) {
  if (c.a == 0 || !(w > 0)) return;
  if (!square(r, a, b)) return p_.rect_stroke(a, b, r, w, c);
  // The outline lies inside the rectangle, as the painter draws it.
  if (!(b.x - a.x >= w && b.y - a.y >= w)) return;
  const uint32_t col = c.to_imgui();
  if (b.x - a.x <= 2 * w || b.y - a.y <= 2 * w) return quad(a.x, a.y, b.x, b.y, col);
  quad(a.x, a.y, b.x, a.y + w, col);
  quad(a.x, b.y - w, b.x, b.y, col);
  quad(a.x, a.y + w, a.x + w, b.y - w, col);
  quad(b.x - w, a.y + w, b.x, b.y - w, col);
}

void PainterCanvas::line(ImVec2 a, ImVec2 b, float w, Color32 c) {
  if (c.a == 0 || !(w > 0)) return;
  // Straight lines as quads, on the pixel centres the toolkit's lines use.
  const float h = w / 2;
  if (a.x == b.x && a.y != b.y)
    return quad(a.x + 0.5f - h, std::min(a.y, b.y) + 0.5f, a.x + 0.5f + h, std::max(a.y, b.y) + 0.5f,
                c.to_imgui());
  if (a.y == b.y && a.x != b.x)
    return quad(std::min(a.x, b.x) + 0.5f, a.y + 0.5f - h, std::max(a.x, b.x) + 0.5f, a.y + 0.5f + h,
                c.to_imgui());
  p_.line(a, b, w, c);
}
void PainterCanvas::polyline(std::span<const ImVec2> pts, float w, Color32 c, bool closed) {
  p_.polyline(pts, w, c, closed);
}
void PainterCanvas::convex_fill(std::span<const ImVec2> pts, Color32 c) { p_.convex_fill(pts, c); }
void PainterCanvas::circle_filled(ImVec2 centre, float radius, Color32 c) {
  if (centre.x + radius < min_.x || centre.x - radius > max_.x || centre.y + radius < min_.y ||
      centre.y - radius > max_.y)
    return;
  p_.circle_filled(centre, radius, c);
}
void PainterCanvas::mesh(std::span<const deckwork::MeshVertex> v, std::span<const uint32_t> idx) {
  p_.mesh(deckwork::Mesh{v, idx});
}
void PainterCanvas::text(ImVec2 pos, Anchor a, std::string_view s, deckwork::FontId f, Color32 c) {
  p_.text(pos, a, s, f, c);
}

float pulse(double time) { return deckwork::pulse_strength(time); }

void glow_rect(Canvas& c, const ImRect& r, float radius, Color32 colour, float w, double time) {
  const uint8_t rad = uint8_t(safe_clamp(std::isnan(radius) ? 0.0f : radius, 0.0f, 255.0f));
  c.with_painter([&](const deckwork::Painter& p) { deckwork::paint_pulse(p, r, rad, colour, w, time); });
}

void glow_diamond(Canvas& c, const ImRect& r, Color32 colour, float w, double time) {
  const float a = pulse(time);
  const float cx = (r.Min.x + r.Max.x) / 2, cy = (r.Min.y + r.Max.y) / 2;
  const float rings[3][2] = {{w / 6, a * 5 / 6}, {w / 2, a / 2}, {w * 5 / 6, a / 6}};
  for (const auto& ring : rings) {
    const float d = ring[0] * float(M_SQRT2);
    const Color32 col = fade(colour, ring[1]);
    if (col == Color32{} || !(w / 3 > 0)) continue;
    const ImVec2 pts[4] = {{cx, r.Min.y - d}, {r.Max.x + d, cy}, {cx, r.Max.y + d}, {r.Min.x - d, cy}};
    c.polyline(pts, w / 3, col, true);
  }
}

namespace {

constexpr Color32 kOutline = Color32::premultiplied(0, 0, 0, 90);
constexpr Color32 kWhite = Color32::rgb(255, 255, 255);

struct Painting {
  Frame& fr;
  Canvas& c;
  PianoRoll& roll;
  const Layout& g;
  const RollStyle& st;
  ImVec2 whole_min, whole_max;  // the widget
  ImVec2 grid_clip_min;         // the grid and ruler painter's clip (no keys)
  int32_t lo = 0, hi = 0;       // rows in view
  struct Glow {
    ImRect r;
    bool diamond;
  };
  std::vector<Glow> glows;

  void on_widget() { c.clip(whole_min, whole_max); }
  void on_grid_side() { c.clip(grid_clip_min, whole_max); }
  bool black(int32_t p) const { return is_black(p, roll.key_root); }
  bool in_range(int64_t p) const { return p >= roll.pitch_lo && p <= roll.pitch_hi; }

  ImRect key_rect(int32_t p) const {
    const float L = g.r.Min.x, K = g.grid_left - 1, B = L + (K - L) * 0.6f, y = g.y(p), h = g.row_h;
    if (black(p)) return {L, y + 0.5f, B, y + h - 0.5f};
    const float top = in_range(int64_t(p) + 1) && black(p + 1) ? y - 0.5f * h : y;
    const float bottom = in_range(int64_t(p) - 1) && black(p - 1) ? y + 1.5f * h : y + h;
    return {L, top, K, bottom};
  }

  void backgrounds_and_keys() {
    on_widget();
    c.rect_filled(g.r.Min, g.r.Max, {}, st.bg);
    c.rect_filled({g.grid_left, g.grid_top}, {g.right, g.lane_top}, {}, st.bg_sunken);
    c.rect_filled({g.r.Min.x, g.grid_top}, {g.grid_left, g.bottom}, {}, st.panel);
    const double n = double(g.lane_top - g.grid_top) / g.row_h;
    hi = sat_i32(std::ceil(g.top_pitch));
    lo = sat_i32(std::floor(g.top_pitch - n));
    for (int64_t p = int64_t(lo) - 1; p <= hi; ++p) {
      if (!in_range(p)) continue;
      const float y = g.y(double(p));
      if (black(int32_t(p)))
        c.rect_filled({g.grid_left, y}, {g.right, y + g.row_h}, {}, Color32::premultiplied(0, 0, 0, 70));
      const bool is_c = ((p - roll.key_root) % 12 + 12) % 12 == 0;
      c.line({g.grid_left, y}, {g.right, y}, 1, is_c ? st.line : st.line_hi);
    }
    c.clip({g.r.Min.x, g.grid_top}, {g.grid_left - 1, g.lane_top});
    const bool labelled = !roll.key_labels.empty();
    auto has_label = [&](int32_t p) {
      for (const auto& kl : roll.key_labels)
        if (kl.first == p) return true;
      return false;
    };
    auto tint = [&](int32_t p) -> std::optional<Color32> {
      for (const auto& t : roll.key_tints)
        if (t.first == p) return t.second;
      return std::nullopt;
    };
    const Rounding right_round{0, 2, 2, 0};
    roll.key_rects.clear();
    const std::vector<int32_t> whites =
        white_keys(sat_i32(double(lo) - 2), sat_i32(double(hi) + 1), roll.pitch_lo, roll.pitch_hi, roll.key_root);
    const float name_size = std::min(std::max(11 * g.s, 7.0f), std::max(g.row_h - 1, 7.0f));
    for (int32_t p : whites) {
      const ImRect k = key_rect(p);
      const Color32 col = !labelled ? Color32::rgb(222, 222, 222)
                          : has_label(p) ? Color32::rgb(236, 236, 236) : Color32::rgb(205, 205, 205);
      c.rect_filled(k.Min, k.Max, right_round, col);
      if (auto t = tint(p)) c.rect_filled(k.Min, k.Max, right_round, *t);
      if (((int64_t(p) - roll.key_root) % 12 + 12) % 12 == 0 && k.GetHeight() >= 9) {
        const int64_t octave = int64_t(std::floor((double(p) - roll.key_root) / 12));
        c.text({g.grid_left - 1 - 3, g.y(p) + g.row_h / 2}, Anchor::RightCenter,
               "C" + std::to_string(octave), deckwork::mono_font(name_size), Color32::rgb(95, 95, 95));
      }
    }
    for (int32_t p : whites) {
      const ImRect k = key_rect(p);
      c.line({k.Min.x, k.Min.y}, {k.Max.x, k.Min.y}, 1, Color32::rgb(150, 150, 150));
    }
    for (int64_t p = int64_t(lo) - 2; p <= int64_t(hi) + 1; ++p) {
      if (!in_range(p) || !black(int32_t(p))) continue;
      const ImRect k = key_rect(int32_t(p));
      const Color32 col = !labelled ? Color32::rgb(40, 40, 40)
                          : has_label(int32_t(p)) ? Color32::rgb(56, 56, 56) : Color32::rgb(30, 30, 30);
      c.rect_filled(k.Min, k.Max, right_round, col);
      if (auto t = tint(int32_t(p))) c.rect_filled(k.Min, k.Max, right_round, *t);
    }
    // The key hit list: white keys, then black keys on top.
    for (int32_t p : whites) roll.key_rects.push_back({p, key_rect(p)});
    for (int64_t p = int64_t(lo) - 2; p <= int64_t(hi) + 1; ++p)
      if (in_range(p) && black(int32_t(p))) roll.key_rects.push_back({int32_t(p), key_rect(int32_t(p))});
    if (g.grid_left - 1 >= g.r.Min.x && g.row_h >= 7) {
      const float size = std::min(std::max(9 * g.s, 6.0f), std::max(g.row_h - 1, 6.0f));
      for (const auto& [p, text] : roll.key_labels) {
        if (!in_range(p)) continue;
        const ImRect k = key_rect(p);
        if (k.Min.y > g.lane_top || k.Max.y < g.grid_top) continue;
        c.text({g.r.Min.x + 4, g.y(p) + g.row_h / 2}, Anchor::LeftCenter, text,
               deckwork::mono_font(size), black(p) ? Color32::rgb(225, 225, 225) : Color32::rgb(30, 30, 30));
      }
    }
    if (roll.key_drag_pitch && in_range(*roll.key_drag_pitch)) {
      const ImRect k = key_rect(*roll.key_drag_pitch);
      c.rect_stroke(k.Min, k.Max, Rounding::all(2), 1.5f, st.accent);
    }
  }

  void ruler_and_grid() {
    on_grid_side();
    const ImRect ruler(g.grid_left, g.r.Min.y, g.right, g.grid_top);
    c.rect_filled(ruler.Min, ruler.Max, {}, st.bg_raised);
    if (roll.locator_state != 2) {
      const double o = fr.f.view_origin;
      const deckwork::Theme theme = st.to_theme();
      c.with_painter([&](const deckwork::Painter& p) {
        deckwork::paint_locators(p, theme, ruler, g.grid_left, g.right, g.x(roll.locators[0] - o),
                                 g.x(roll.locators[1] - o), g.x(roll.locators[2] - o),
                                 roll.locator_state == 1);
      });
    }
    const auto [step, stride] = deckwork::clip_lane::grid_step(g.ppt, roll.beat_ticks, roll.bar_ticks);
    const Color32 beat_line = halfway(st.line, st.line_hi), beat_tick = halfway(st.line_hi, st.text_dim);
    const int64_t bar = roll.bar_ticks ? roll.bar_ticks : 1, beat = roll.beat_ticks ? roll.beat_ticks : 1;
    const double o = fr.f.view_origin;
    const double first_song = std::floor((g.scroll + o) / double(step)) * double(step);
    const double last_song = g.t(g.right) + o;
    const deckwork::FontId font = deckwork::mono_font(std::max(10 * g.s, 7.0f));
    int guard = 0;
    for (double ts = std::max(first_song, 0.0); ts <= last_song && guard < 4000; ts += double(step), ++guard) {
      const int64_t ti = sat_i64(ts);
      const float x = g.x(ts - o);
      const bool is_bar = ti % bar == 0, is_beat = ti % beat == 0;
      c.line({x, g.grid_top}, {x, g.lane_top}, 1, is_bar ? st.line_hi : is_beat ? beat_line : st.line);
      c.line({x, is_bar ? g.r.Min.y : g.grid_top - 4}, {x, g.grid_top}, 1, is_bar ? st.text_dim : beat_tick);
      if (is_bar && (ti / bar) % int64_t(stride) == 0)
        c.text({x + 3, g.r.Min.y + (g.grid_top - g.r.Min.y) / 2}, Anchor::LeftCenter,
               std::to_string(ti / bar + 1), font, st.text_dim);
    }
    // The ground outside the clip is shaded.
    const Color32 shade = Color32::premultiplied(0, 0, 0, 90);
    const float x0 = g.x(0), xe = g.x(fr.f.clip_len);
    if (x0 > g.grid_left) c.rect_filled({g.grid_left, g.grid_top}, {x0, g.lane_top}, {}, shade);
    if (xe < g.right) c.rect_filled({xe, g.grid_top}, {g.right, g.lane_top}, {}, shade);
    roll.gate_off_rects.clear();
    roll.gate_on_rects.clear();
    auto wash = [&](std::span<const uint64_t> ticks, Color32 col, std::vector<IdRect>& list) {
      for (uint64_t t : ticks) {
        const ImRect r(g.x(double(t)), g.grid_top, g.x(double(t) + 1), g.lane_top);
        if (r.Max.x < g.grid_left || r.Min.x > g.right) continue;
        c.rect_filled(r.Min, r.Max, {}, col);
        list.push_back({t, r});
      }
    };
    wash(fr.f.gate_offs, fade(st.bad, 0.1f), roll.gate_off_rects);
    wash(fr.f.gate_ons, fade(st.good, 0.07f), roll.gate_on_rects);
    if (fr.drop_column) {
      const double t = double(*fr.drop_column);
      c.rect_filled({g.x(t), g.grid_top}, {g.x(t + 1), g.lane_top}, {}, fade(st.bad, 0.3f));
    }
  }

  bool row_in_view(int32_t p) const { return p >= lo - 1 && p <= hi; }

  void context_layers() {
    if (!fr.f.context) return;
    const RollContext& cx = *fr.f.context;
    c.clip({g.grid_left, g.grid_top}, {g.right, g.lane_top});
    roll.region_rects.clear();
    for (const RegionRecord& r : cx.regions) {
      const ImRect rr(g.x(r.start), g.grid_top, g.x(r.end), g.lane_top);
      if (rr.Max.x < g.grid_left || rr.Min.x > g.right) continue;
      c.rect_filled(rr.Min, rr.Max, {}, fade(st.surface, 0.25f));
      c.text({rr.Min.x + 4, g.grid_top + 2}, Anchor::LeftTop, r.name, deckwork::prop_font(11 * g.s), st.text_dim);
      roll.region_rects.push_back({r.clip, rr});
    }
    auto faded_bars = [&](std::span<const RollNote> list, float f, std::vector<IdRect>* hits) {
      for (const RollNote& n : list) {
        const int32_t row = roll.drum_view && n.is_drum ? n.drum_pitch : n.pitch;
        if (!row_in_view(row)) continue;
        RollNote m = n;
        m.pitch = row;
        const ImRect b = note_bar(m, g);
        if (b.Min.x > g.right || b.Max.x < g.grid_left) continue;
        c.rect_filled(b.Min, b.Max, Rounding::all(2), fade(n.colour, f));
        if (hits) hits->push_back({n.id, b});
      }
    };
    faded_bars(cx.neighbour_notes, 0.3f, nullptr);
    for (const BendLine& l : cx.neighbour_bend_lines) {
      const auto pts = points_to_screen(l, g);
      if (pts.size() >= 2) c.polyline(pts, 1, fade(st.text, 0.3f), false);
    }
    roll.shadow_rects.clear();
    faded_bars(cx.shadow_notes, 0.22f, &roll.shadow_rects);
    faded_bars(cx.arp_notes, 0.4f, nullptr);
    on_grid_side();
  }

  void tail(const RollNote& n, ImVec2 a, ImVec2 b) {
    const Color32 base = fade(n.colour, 0.3f);
    if (!n.tail.empty()) {
      std::vector<deckwork::MeshVertex> v;
      std::vector<uint32_t> idx;
      auto pair = [&](float x, float level) {
        const Color32 col = fade(base, safe_clamp(level, 0.0f, 1.0f));
        if (!v.empty()) {
          const uint32_t k = uint32_t(v.size());
          idx.insert(idx.end(), {k - 2, k - 1, k, k - 1, k + 1, k});
        }
        v.push_back({{x, a.y}, col});
        v.push_back({{x, b.y}, col});
      };
      pair(a.x, n.tail.front().second);
      for (const auto& [off, level] : n.tail) pair(safe_clamp(g.x(n.start + off), a.x, b.x), level);
      pair(b.x, n.tail.back().second);
      c.mesh(v, idx);
    } else {
      c.rect_filled(a, b, Rounding::all(2), base);
    }
    c.rect_stroke(a, b, Rounding::all(2), 1, fade(n.colour, 0.35f));
  }

  void label(const RollNote& n, float x0, float hr, float y0, float y1, float er) {
    if (g.row_h < 8 || n.label.empty()) return;
    const float limit = er - 2 > hr ? er - 2 : hr - 2;
    if (!(limit - (x0 + 2) > 14)) return;
    const float sock = 2 * socket_half(g);
    const float in_right = n.prev_note ? -1e30f : g.x(n.start) + 5 + sock;
    const float xs = std::max(x0 + 5, in_right) + 3;
    const deckwork::FontId font = deckwork::mono_font(std::min(std::max(11 * g.s, 7.0f), std::max(g.row_h - 3, 7.0f)));
    const float lum = 0.299f * n.colour.r + 0.587f * n.colour.g + 0.114f * n.colour.b;
    Color32 head = lum > 140 ? Color32::rgb(20, 20, 20) : Color32::rgb(235, 235, 235);
    Color32 beyond = st.text;
    if (n.faint_label) {
      head = fade(head, 0.45f);
      beyond = fade(beyond, 0.45f);
    }
    std::vector<std::pair<std::string_view, float>> pieces{{n.label, xs}};
    const float xe = g.x(n.start + n.len), sl = xe - 5 - sock;
    if (!roll.bends_shown) {
      const ImVec2 size = c.measure(n.label, font);
      const size_t chars = n.label.size();
      const float avg = size.x / float(std::max<size_t>(chars, 1));
      if (xs < sl && xs + size.x > sl - 1 && xe + 3 < limit) {
        const size_t fit = std::min(chars, size_t(std::max(std::floor((sl - 1 - xs) / avg), 0.0f)));
        size_t k = 0;
        for (size_t i = fit; i > 0 && !k; --i)
          if (n.label[i - 1] == ' ') k = i;
        pieces = {{std::string_view(n.label).substr(0, k), xs},
                  {std::string_view(n.label).substr(k), xe + 3}};
      }
    }
    const float cy = (y0 + y1) / 2;
    for (const auto& [text, x] : pieces) {
      if (text.empty()) continue;
      const ImRect areas[2] = {{x0 + 2, y0 + 2, hr - 2, y1 - 2}, {hr, y0 + 2, er - 2, y1 - 2}};
      for (int a = 0; a < 2; ++a) {
        const ImRect& ar = areas[a];
        const float right = a == 0 ? std::min(ar.Max.x, limit) : std::min(ar.Max.x, limit);
        if (!(right > ar.Min.x)) continue;
        c.clip(ImMax(ar.Min, grid_clip_min), ImMin(ImVec2(right, ar.Max.y), whole_max));
        c.text({x, cy}, Anchor::LeftCenter, text, font, a == 0 ? head : beyond);
      }
    }
    on_grid_side();
  }

  void grips_and_sockets(const RollNote& n, float x0, float hr, float y0, float y1) {
    if (roll.bends_shown) return;
    const float xe = g.x(n.start + n.len);
    if (hr - x0 > 10) {
      const ImRect grip(x0, y0, x0 + 3, y1);
      c.rect_filled(grip.Min, grip.Max, {}, fade(kWhite, 0.15f));
      roll.grip_rects.push_back({n.id, grip});
    }
    const ImRect end(hr - 3, y0, hr, y1);
    c.rect_filled(end.Min, end.Max, {}, fade(kWhite, 0.15f));
    roll.grip_rects.push_back({n.id, end});
    const float m = socket_half(g), cy = y0 + (y1 - y0) / 2;
    if (hr - x0 > 4 * m + 12 && g.row_h >= 6) {
      const ImRect out(xe - 5 - 2 * m, cy - m, xe - 5, cy + m);
      c.rect_stroke(out.Min, out.Max, Rounding::all(m), 1, fade(kWhite, 0.5f));
      roll.out_socket_rects.push_back({n.id, out});
      if (!n.prev_note) {
        const ImRect in(g.x(n.start) + 5, cy - m, g.x(n.start) + 5 + 2 * m, cy + m);
        c.rect_stroke(in.Min, in.Max, Rounding::all(m), 1, fade(kWhite, 0.5f));
        roll.in_socket_rects.push_back({n.id, in});
      }
    }
  }

  void notes() {
    on_grid_side();
    roll.note_rects.clear();
    roll.grip_rects.clear();
    roll.out_socket_rects.clear();
    roll.in_socket_rects.clear();
    std::vector<std::pair<ImVec2, ImVec2>> links;
    std::vector<uint64_t> picks = roll.picked_notes;
    std::sort(picks.begin(), picks.end());
    for (size_t ni = 0; ni < fr.notes.size(); ++ni) {
      const RollNote& n = fr.notes[ni];
      const bool drum = roll.drum_view && n.is_drum;
      const int32_t row = drum ? n.drum_pitch : n.pitch;
      if (!row_in_view(row)) continue;
      const bool picked = std::binary_search(picks.begin(), picks.end(), n.id);
      const float x0 = g.x(n.start + n.delay), xe = g.x(n.start + n.len);
      const float y0 = g.y(n.pitch) + 1, y1 = g.y(n.pitch) + g.row_h - 1;
      if (drum) {
        const float h = drum_half(g.row_h), cy = g.y(n.drum_pitch) + g.row_h / 2;
        if (x0 + h < g.grid_left || x0 - h > g.right) continue;
        const ImVec2 pts[4] = {{x0, cy - h}, {x0 + h, cy}, {x0, cy + h}, {x0 - h, cy}};
        c.convex_fill(pts, n.colour);
        c.polyline(pts, picked ? 2.0f : 1.0f, picked ? kWhite : kOutline, true);
        const ImRect box(x0 - h, cy - h, x0 + h, cy + h);
        roll.note_rects.push_back({n.id, box});
        if (picked) glows.push_back({box, true});
        continue;
      }
      if (roll.drum_view) {
        if (x0 <= g.right && xe >= g.grid_left)
          c.rect_filled({x0, y0}, {std::max(x0 + 2, xe), y1}, Rounding::all(2), fade(n.colour, 0.3f));
        continue;
      }
      const double e = n.tail.empty() ? 0 : n.tail.back().first;
      const bool release = !n.tail.empty() && !n.bare && n.len < e;
      const float drawn_right = release ? g.x(n.start + e) : xe;
      if (x0 > g.right || drawn_right < g.grid_left) continue;
      float hr;
      float er = std::max(x0 + 2, xe);
      if (n.bare) {
        tail(n, {x0, y0}, {std::max(x0 + 2, xe), y1});
        hr = safe_clamp(g.x(n.start + 1), x0 + 2, std::max(x0 + 2, xe));
      } else {
        hr = std::max(x0 + 2, xe);
        if (release) {
          er = std::max(xe + 2, g.x(n.start + e));
          tail(n, {xe, y0}, {er, y1});
        }
      }
      if (n.glide) {
        const double ag = std::min(*n.glide, std::max(n.len, 1.0));
        const float xg = std::min(g.x(n.start + ag), hr);
        c.rect_filled({x0, y0}, {hr, y1}, Rounding::all(2), fade(n.colour, 0.3f));
        if (xg < hr) c.rect_filled({xg, y0}, {hr, y1}, Rounding::all(2), n.colour);
      } else {
        c.rect_filled({x0, y0}, {hr, y1}, Rounding::all(2), n.colour);
      }
      if ((n.glide || n.tied) && n.prev_note)
        if (const RollNote* p = ni > 0 && fr.notes[ni - 1].id == *n.prev_note ? &fr.notes[ni - 1]
                                : fr.note_by_id(*n.prev_note))
          links.push_back({{g.x(p->start + p->len), g.y(p->pitch) + g.row_h / 2},
                           {x0, g.y(n.pitch) + g.row_h / 2}});
      const Rounding outline = n.tied ? Rounding{} : Rounding::all(2);
      c.rect_stroke({x0, y0}, {hr, y1}, outline, picked ? 2.0f : 1.0f, picked ? kWhite : kOutline);
      if (picked) glows.push_back({ImRect(x0, y0, hr, y1), false});
      label(n, x0, hr, y0, y1, er);
      roll.note_rects.push_back({n.id, ImRect(x0, y0, hr, y1)});
      grips_and_sockets(n, x0, hr, y0, y1);
    }
    // Glows, the cursor cell, links.
    const double t = ImGui::GetTime();
    for (const Glow& gl : glows) {
      if (gl.diamond)
        glow_diamond(c, gl.r, kWhite, 4, t);
      else
        glow_rect(c, gl.r, 2, kWhite, 4, t);
    }
    if (roll.cursor_cell) {
      const auto [tick, pitch] = *roll.cursor_cell;
      c.rect_stroke({g.x(double(tick)), g.y(pitch)}, {g.x(double(tick) + double(g.step)), g.y(pitch) + g.row_h},
                    Rounding::all(2), 1.5f, st.accent);
    }
    for (const auto& [a, b] : links) c.line(a, b, 1.5f, fade(st.text, 0.6f));
  }

  void bends() {
    c.clip({g.grid_left, g.grid_top}, {g.right, g.lane_top});
    if (roll.drum_view) return;
    static const BendOverlay none;
    const BendOverlay& b = fr.f.bends ? *fr.f.bends : none;
    if (roll.bends_shown)
      for (const BendLine& w : b.wheel_traces) {
        const auto pts = points_to_screen(w, g);
        if (pts.size() >= 2) c.polyline(pts, 1.5f, fade(st.accent, 0.6f), false);
      }
    for (const BendLine* l : collect_bend_lines(b, roll.drum_view, roll.bends_shown)) {
      const auto pts = points_to_screen(*l, g);
      if (pts.size() < 2) continue;
      c.polyline(pts, 3.5f, Color32::premultiplied(0, 0, 0, 150), false);
      c.polyline(pts, 1.5f, st.text, false);
    }
    roll.point_rects.clear();
    for (const BendPoint& p : fr.points) {
      if (!fr.bends && !p.always_shown) continue;
      const ImVec2 ctr(g.x(double(p.tick)), g.y(p.pitch) + g.row_h / 2);
      const bool picked = contains(roll.picked_points, p.id);
      const float r = picked ? 4.5f : 3.5f;
      c.circle_filled(ctr, r + 1, Color32::premultiplied(0, 0, 0, 160));
      c.circle_filled(ctr, r, p.hollow ? st.bg : picked ? kWhite : st.text);
      roll.point_rects.push_back({p.id, ImRect(ctr.x - 7, ctr.y - 7, ctr.x + 7, ctr.y + 7)});
      if (fr.bends && !p.hollow && fr.hover && std::fabs(fr.hover->x - ctr.x) <= 14 &&
          std::fabs(fr.hover->y - ctr.y) <= 14) {
        const ImRect btn = point_remove_button(p, g);
        c.rect_filled(btn.Min, btn.Max, Rounding::all(2), fade(st.bad, 0.8f));
        c.line({btn.Min.x + 3, btn.Min.y + 3}, {btn.Max.x - 3, btn.Max.y - 3}, 1, kWhite);
        c.line({btn.Max.x - 3, btn.Min.y + 3}, {btn.Min.x + 3, btn.Max.y - 3}, 1, kWhite);
      }
    }
  }

  void previews() {
    for (const GhostBar& gb : roll.ghost_bars) {
      const float x0 = g.x(gb.start), x1 = std::max(x0 + 2, g.x(gb.start + gb.len));
      const float y0 = g.y(gb.pitch) + 1, y1 = g.y(gb.pitch) + g.row_h - 1;
      c.rect_filled({x0, y0}, {x1, y1}, Rounding::all(2), fade(gb.colour, 0.45f));
      c.rect_stroke({x0, y0}, {x1, y1}, Rounding::all(2), 1, fade(kWhite, 0.7f));
    }
    for (const ImVec2& d : roll.ghost_dots) c.circle_filled(d, 3.5f, fade(kWhite, 0.6f));
    if (roll.band_rect) {
      on_grid_side();
      c.rect_filled(roll.band_rect->Min, roll.band_rect->Max, {}, fade(st.accent, 0.18f));
      c.rect_stroke(roll.band_rect->Min, roll.band_rect->Max, {}, 1, st.accent);
    }
  }

  void lane() {
    on_widget();
    const ImRect lr = g.lane();
    roll.lane_rect = lr;
    roll.lane_gutter_rect = ImRect(g.r.Min.x, g.lane_top, g.grid_left, g.bottom);
    if (lr.GetHeight() <= 0) return;
    c.rect_filled(lr.Min, lr.Max, {}, st.bg_raised);
    c.rect_filled(roll.lane_gutter_rect.Min, roll.lane_gutter_rect.Max, {}, st.panel);
    c.line({g.r.Min.x, g.lane_top}, {g.right, g.lane_top}, 1, st.line_hi);
    const deckwork::FontId small = deckwork::prop_font(std::max(10 * g.s, 7.0f));
    for (uint64_t r = 0; r < g.lane_count; ++r) {
      const float top = g.lane_top + float(r) * g.lane_row_h;
      if (r > 0) c.line({g.r.Min.x, top}, {g.right, top}, 1, st.line);
      if (r < roll.row_labels.size())
        c.text({g.r.Min.x + 4, top + g.lane_row_h / 2}, Anchor::LeftCenter, roll.row_labels[r], small, st.text_dim);
    }
    c.clip({g.grid_left, g.lane_top}, {g.right, g.bottom});
    if (fr.f.context) {
      const auto& nm = fr.f.context->neighbour_marks;
      for (size_t i = 0; i < nm.size(); ++i) {
        if (nm[i].row >= g.lane_count) continue;
        const ImRect b = mark_rect(nm, i, g);
        if (b.Max.x < g.grid_left || b.Min.x > g.right) continue;
        c.rect_filled(b.Min, b.Max, Rounding::all(2), fade(nm[i].colour, 0.3f));
      }
    }
    roll.mark_rects.clear();
    const std::vector<size_t> vis = visible_marks(fr.marks, g);
    for (size_t i : vis) {
      const LaneMark& m = fr.marks[i];
      const ImRect b = mark_rect(fr.marks, i, g);
      const bool picked = contains(roll.picked_marks, m.id);
      const MarkSlot s = mark_slot(fr.marks, i, g);
      if (m.kind == 1) {
        const float range = float(uint8_t(m.max - m.min));
        const float frac = range > 0 ? safe_clamp((float(m.value) - m.min) / range, 0.0f, 1.0f) : 1.0f;
        c.rect_filled(b.Min, b.Max, Rounding::all(2), fade(m.colour, 0.25f));
        c.rect_filled({b.Min.x, b.Max.y - b.GetHeight() * frac}, b.Max, Rounding::all(2), m.colour);
      } else {
        c.rect_filled(b.Min, b.Max, Rounding::all(2), m.dashed ? fade(m.colour, 0.5f) : m.colour);
      }
      c.rect_stroke(b.Min, b.Max, Rounding::all(2), picked ? 2.0f : 1.0f, picked ? kWhite : kOutline);
      if (s.w >= 20 * g.s && !m.label.empty()) {
        c.clip(ImMax(b.Min, ImVec2(g.grid_left, g.lane_top)), ImMin(b.Max, ImVec2(g.right, g.bottom)));
        c.text({b.Min.x + 2, b.Min.y + 6 * g.s}, Anchor::LeftCenter, m.label,
               deckwork::mono_font(std::max(9 * g.s, 6.0f)), Color32::rgb(20, 20, 20));
        c.clip({g.grid_left, g.lane_top}, {g.right, g.bottom});
      }
      if (auto btn = mark_remove_button(fr.marks, i, g); btn && picked)
        c.rect_filled(btn->Min, btn->Max, Rounding::all(2), fade(st.bad, 0.8f));
      roll.mark_rects.push_back({m.id, b});
    }
    // The hovered mark: under the pointer in the lane, or a fan slot.
    roll.hovered_mark.reset();
    if (fr.hover && fr.in_lane(*fr.hover))
      roll.hovered_mark = mark_at(fr.marks, g.lane_row_at(fr.hover->y), fr.hover->x, g);
    roll.fan_items_drawn = fan_items(vis, fr.marks, g);
    const std::vector<size_t> behind = fan_item_marks(vis, fr.marks, g);
    std::optional<double> repaint;
    const fan::FanResult fres =
        fan::show(roll.fan_state, c, st, roll.fan_items_drawn, lr, lr.Min.y - 18, lr.Min.y - 2,
                  fan::FanParams{}, fr.resp.hovered ? fr.hover : std::nullopt, ImGui::GetTime(), &repaint);
    if (repaint) deckwork::kit().repaint = true;
    if (fres.shown && fres.hovered && fres.hovered_index < behind.size())
      roll.hovered_mark = behind[size_t(fres.hovered_index)];
    if (roll.hovered_mark && fr.resp.hovered) {
      const LaneMark& m = fr.marks[*roll.hovered_mark];
      const std::string& tip = m.tooltip.empty() ? m.text : m.tooltip;
      if (!tip.empty()) ImGui::SetTooltip("%s", tip.c_str());
    }
  }

  void playhead() {
    if (!fr.f.playhead) return;
    on_grid_side();
    const float x = g.x(*fr.f.playhead);
    if (x < g.grid_left || x > g.right) return;
    c.line({x, g.r.Min.y}, {x, g.bottom}, 1.5f, st.play_line);
  }
};

}  // namespace

void paint(Frame& fr, Canvas& c) {
  Painting p{fr, c, fr.roll, fr.g, fr.style, fr.g.r.Min, fr.g.r.Max, {fr.g.grid_left, fr.g.r.Min.y}, 0, 0, {}};
  p.backgrounds_and_keys();
  p.ruler_and_grid();
  p.context_layers();
  p.notes();
  p.bends();
  p.previews();
  p.lane();
  p.playhead();
}

}  // namespace piano_roll
