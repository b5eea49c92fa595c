// The roll's drawing, back to front; rebuilds the hit lists the app reads after the call.
#include "deckwork/kit.h"
#include "deckwork/piano_roll/fan.h"
#include "deckwork/piano_roll/frame.h"
#include "deckwork/lane/clip_lane.h"
#include "deckwork/lane/lane_paint.h"
#include "deckwork/piano_roll/util.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace piano_roll {

using deckwork::Anchor;
using deckwork::Rounding;
using morvane::safe_clamp;

ImVec2 Canvas::measure(std::string_view s, deckwork::FontId f) { return deckwork::measure_text(s, f); }

// Built on polyline, from 24 points set 15 degrees apart; PainterCanvas has its own version that
// uses the toolkit's circle.
void Canvas::circle_stroke(ImVec2 centre, float radius, float w, Color32 c) {
  ImVec2 pts[24];
  for (int i = 0; i < 24; ++i) {
    const float a = float(i) * float(2 * M_PI / 24);
    pts[i] = ImVec2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
  }
  polyline(pts, w, c, true);
}

// The pattern runs on round corners. With dash 3 and gap 2, a first segment 7 long gets dashes at
// 0 to 3 and 5 to 7; the phase is then 7 mod 5 = 2, so the next segment starts at t = -2 and draws
// 0 to 1, the rest of the cut dash.
void Canvas::dashed_path(std::span<const ImVec2> pts, bool closed, float w, Color32 c, float dash,
                         float gap) {
  // The negated tests refuse NaN as well, and they keep the period above zero, which both the step
  // of t and the fmod below need.
  if (pts.size() < 2 || !(dash > 0) || !(gap >= 0)) return;
  const float period = dash + gap;
  float phase = 0;  // how far into the pattern the next segment starts
  const size_t n = closed ? pts.size() : pts.size() - 1;
  for (size_t i = 0; i < n; ++i) {
    const ImVec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // A repeated point has no direction to divide out, so it is passed over and the phase stays as
    // it was.
    if (!(len > 0)) continue;
    const float ux = dx / len, uy = dy / len;
    // At most 100000 dashes a segment: a huge path stays bounded.
    float t = -phase;
    for (int k = 0; t < len && k < 100000; t += period, ++k) {
      const float t0 = std::max(t, 0.0f), t1 = std::min(t + dash, len);
      if (t1 > t0) line({a.x + ux * t0, a.y + uy * t0}, {a.x + ux * t1, a.y + uy * t1}, w, c);
    }
    phase = std::fmod(phase + len, period);
  }
}

// The unused room has to go back before the clip is popped, because popping can begin a new draw
// command and the toolkit gives room back from the current one.
PainterCanvas::~PainterCanvas() {
  flush();
  if (pushed_) list_->PopClipRect();
}

// Gives back the part of the last batch that quad did not use: six indices and four vertices a
// quad. The toolkit takes them off the end of its buffers, so this must run before anything else
// is appended there.
void PainterCanvas::flush() {
  if (spare_ == 0) return;
  list_->PrimUnreserve(6 * int(spare_), 4 * int(spare_));
  spare_ = 0;
}

// Replaces the canvas's previous clip instead of nesting in it, so at most one clip of this canvas
// is on the list's stack. The new one is still cut by whatever clip the list had before.
void PainterCanvas::clip(ImVec2 min, ImVec2 max) {
  flush();
  if (pushed_) list_->PopClipRect();
  list_->PushClipRect(min, max, true);
  pushed_ = true;
  // Read back after the push, so that culling works with the rectangle the list really applies,
  // not the larger one that may have been asked for.
  min_ = list_->GetClipRectMin();
  max_ = list_->GetClipRectMax();
  p_ = deckwork::Painter(list_, min, max);
}

// Draws one flat rectangle. As the colour is uniform, cutting the quad to the clip changes nothing
// that is seen, and a quad wholly outside, empty or with NaN corners is dropped.
void PainterCanvas::quad(float x0, float y0, float x1, float y1, uint32_t col) {
  // Culled here: the toolkit would send a quad outside the clip to the renderer all the same.
  x0 = std::max(x0, min_.x), y0 = std::max(y0, min_.y);
  x1 = std::min(x1, max_.x), y1 = std::min(y1, max_.y);
  if (!(x1 > x0 && y1 > y0)) return;
  // Room for quads is taken a batch at a time; what is left over is given back (flush) before
  // anything else is drawn.
  if (spare_ == 0) {
    // Must come before the write pointers and the vertex index are read below: reserving can move
    // the buffers and can restart the index count.
    list_->PrimReserve(6 * kBatch, 4 * kBatch);
    spare_ = kBatch;
  }
  --spare_;
  // As the toolkit's PrimRect writes it, through local pointers.
  ImDrawList* l = list_;
  const ImDrawIdx i = ImDrawIdx(l->_VtxCurrentIdx);
  ImDrawIdx* ip = l->_IdxWritePtr;
  // Two triangles, 0-1-2 and 0-2-3, over corners listed clockwise from the top left.
  ip[0] = i, ip[1] = ImDrawIdx(i + 1), ip[2] = ImDrawIdx(i + 2);
  ip[3] = i, ip[4] = ImDrawIdx(i + 2), ip[5] = ImDrawIdx(i + 3);
  const ImVec2 uv = l->_Data->TexUvWhitePixel;
  ImDrawVert* vp = l->_VtxWritePtr;
  vp[0] = {ImVec2(x0, y0), uv, col};
  vp[1] = {ImVec2(x1, y0), uv, col};
  vp[2] = {ImVec2(x1, y1), uv, col};
  vp[3] = {ImVec2(x0, y1), uv, col};
  // The pointers and the index count go back to the list together; the next quad and the toolkit's
  // own shapes carry on from them.
  l->_IdxWritePtr = ip + 6;
  l->_VtxWritePtr = vp + 4;
  l->_VtxCurrentIdx += 4;
}

namespace {

// The toolkit's straight-alpha channel for a premultiplied value v under alpha a, as
// Color32::to_imgui works it out, at [a * 256 + v] (v <= a).
const std::array<uint8_t, 256 * 256> kStraight = [] {
  // Rows 0 and 255 stay zero, as do cells with v above a: packed deals with those cases before it
  // looks here.
  std::array<uint8_t, 256 * 256> t{};
  for (int a = 1; a < 255; ++a)
    for (int v = 0; v <= a; ++v) {
      // One channel is worked out and read from the low byte; packed uses the same entry for red,
      // green and blue.
      const Color32 k = Color32::premultiplied(uint8_t(v), 0, 0, uint8_t(a));
      t[size_t(a) * 256 + size_t(v)] = uint8_t(k.to_imgui() & 0xff);
    }
  return t;
}();

}  // namespace

// Turns a premultiplied colour into the toolkit's straight-alpha value. A channel of 64 under
// alpha 128, for example, comes out near 128, since the toolkit multiplies by alpha again when it
// blends.
uint32_t PainterCanvas::packed(Color32 c) {
  // Opaque and clear colours are already straight.
  if (c.a == 0 || c.a == 255)
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
  auto un = [&](uint8_t v) -> uint32_t {
    // A channel above its alpha has no entry in the table, so it is converted directly.
    if (v > c.a) return Color32::premultiplied(v, 0, 0, c.a).to_imgui() & 0xff;  // not premultiplied
    return kStraight[size_t(c.a) * 256 + v];
  };
  return un(c.r) | un(c.g) << 8 | un(c.b) << 16 | uint32_t(c.a) << 24;
}

namespace {

// Premultiplied `top` laid over `below`.
Color32 over(Color32 top, Color32 below) {
  // The 127 rounds the division to the nearest value: under a black top with alpha 90, a channel
  // of 200 gives (200 * 165 + 127) / 255 = 129. The cap at 255 guards against a top channel larger
  // than its alpha.
  auto ch = [&](uint8_t t, uint8_t b) {
    return uint8_t(std::min(255u, t + (unsigned(b) * (255u - top.a) + 127u) / 255u));
  };
  return {ch(top.r, below.r), ch(top.g, below.g), ch(top.b, below.b), ch(top.a, below.a)};
}

// Tells whether a rectangle may be drawn as plain quads: it has no rounded corner, or its shorter
// side is under kSquareBelow and its rounding is ignored.
bool square(Rounding r, ImVec2 a, ImVec2 b) {
  if (r.tl <= 0 && r.tr <= 0 && r.br <= 0 && r.bl <= 0) return true;
  return std::min(b.x - a.x, b.y - a.y) < PainterCanvas::kSquareBelow;
}

}  // namespace

void PainterCanvas::rect_filled(ImVec2 a, ImVec2 b, Rounding r, Color32 c) {
  // Empty, inverted and NaN rectangles end here, and so do clear colours.
  if (!(b.x > a.x && b.y > a.y) || c.a == 0) return;
  // The quad path shares batches between calls; real rounding has to go through the kit's painter.
  if (square(r, a, b)) return quad(a.x, a.y, b.x, b.y, packed(c));
  painter().rect_filled(a, b, r, c);
}

void PainterCanvas::rect_stroke(ImVec2 a, ImVec2 b, Rounding r, float w, Color32 c) {
  if (c.a == 0 || !(w > 0)) return;
  if (!square(r, a, b)) return painter().rect_stroke(a, b, r, w, c);
  // The outline lies inside the rectangle, as the painter draws it.
  if (!(b.x - a.x >= w && b.y - a.y >= w)) return;
  const uint32_t col = packed(c);
  // When the two opposite bands meet, the outline fills the rectangle. With w = 2, a box 4 wide is
  // all outline and takes one quad.
  if (b.x - a.x <= 2 * w || b.y - a.y <= 2 * w) return quad(a.x, a.y, b.x, b.y, col);
  // Top and bottom run the full width, and the sides fill the height between them. The corners are
  // thus painted once, which matters for translucent colours, where an overlap would show darker.
  quad(a.x, a.y, b.x, a.y + w, col);
  quad(a.x, b.y - w, b.x, b.y, col);
  quad(a.x, a.y + w, a.x + w, b.y - w, col);
  quad(b.x - w, a.y + w, b.x, b.y - w, col);
}

// Gives the same picture as a fill followed by an outline, with fewer quads where the shape
// permits it. The outline lies inside the rectangle, as in rect_stroke.
void PainterCanvas::rect_filled_outlined(ImVec2 a, ImVec2 b, Rounding r, Color32 fill, float w,
                                         Color32 outline) {
  // A small square shape whose outline covers it all, or an opaque one: the outline's band is
  // one quad in the two colours laid over each other, the inside one quad.
  if (w > 0 && b.x > a.x && b.y > a.y && square(r, a, b) && b.x - a.x >= w && b.y - a.y >= w) {
    const bool covered = b.x - a.x <= 2 * w || b.y - a.y <= 2 * w;
    if (covered) return quad(a.x, a.y, b.x, b.y, packed(over(outline, fill)));
    // The outer quad carries the blended colour right across, and the inner one hides it again.
    // That works for an opaque fill alone; through a translucent one the band's colour would show
    // in the middle.
    if (fill.a == 255) {
      quad(a.x, a.y, b.x, b.y, packed(over(outline, fill)));
      return quad(a.x + w, a.y + w, b.x - w, b.y - w, packed(fill));
    }
  }
  // The general case. The fill must go first, since a translucent outline is meant to blend with
  // it.
  rect_filled(a, b, r, fill);
  rect_stroke(a, b, r, w, outline);
}

void PainterCanvas::line(ImVec2 a, ImVec2 b, float w, Color32 c) {
  if (c.a == 0 || !(w > 0)) return;
  // Straight lines as quads, on the pixel centres the toolkit's lines use.
  const float h = w / 2;
  // The half point puts the line on the pixel: x = 10 with w = 1 covers 10 to 11. A line of no
  // length fails both tests and is left to the toolkit.
  if (a.x == b.x && a.y != b.y)
    return quad(a.x + 0.5f - h, std::min(a.y, b.y) + 0.5f, a.x + 0.5f + h, std::max(a.y, b.y) + 0.5f,
                packed(c));
  if (a.y == b.y && a.x != b.x)
    return quad(std::min(a.x, b.x) + 0.5f, a.y + 0.5f - h, std::max(a.x, b.x) + 0.5f, a.y + 0.5f + h,
                packed(c));
  // The canvas's clip is pushed already: these go to the list as the painter would send them.
  list()->AddLine(a, b, packed(c), w);
}
// The points go to the list as they are. Unlike line, nothing is added to reach pixel centres, so
// callers place them exactly.
void PainterCanvas::polyline(std::span<const ImVec2> pts, float w, Color32 c, bool closed) {
  if (pts.size() < 2) return;
  list()->AddPolyline(pts.data(), int(pts.size()), packed(c), closed ? ImDrawFlags_Closed : ImDrawFlags_None, w);
}
void PainterCanvas::convex_fill(std::span<const ImVec2> pts, Color32 c) {
  if (pts.size() < 3) return;
  list()->AddConvexPolyFilled(pts.data(), int(pts.size()), packed(c));
}
// Draws a dot, from a stored copy of the toolkit's vertices when it is small. The first call for a
// radius lets the toolkit draw, then records what was appended; later calls shift that copy to the
// new centre and colour it.
void PainterCanvas::circle_filled(ImVec2 centre, float radius, Color32 c) {
  if (centre.x + radius < min_.x || centre.x - radius > max_.x || centre.y + radius < min_.y ||
      centre.y - radius > max_.y)
    return;
  const uint32_t col = packed(c);
  ImDrawList* l = list();
  // Small circles, many a frame (bend dots, link ends), are the toolkit's own shape moved into
  // place: the vertices of the first one drawn of each radius are kept and copied.
  struct Shape {
    float radius, fringe;
    int flags;
    std::vector<std::pair<ImVec2, bool>> verts;  // offset from the centre, inner (else fringe)
    std::vector<uint32_t> idx;                   // from the first vertex
  };
  // Shared by every canvas and kept for the life of the program, which is why a shape is stored
  // relative to its centre and without its colour.
  static std::vector<Shape> shapes;
  // Larger circles, a NaN radius and clear colours take the ordinary route. A clear one could not
  // be recorded anyway, because inner and fringe vertices are told apart by their alpha.
  if (!(radius <= 8) || (col & IM_COL32_A_MASK) == 0) return l->AddCircleFilled(centre, radius, col);
  const int flags = int(l->Flags & ImDrawListFlags_AntiAliasedFill);
  for (const Shape& sh : shapes) {
    // The fringe scale and the anti-aliasing flag change the toolkit's vertices as much as the
    // radius does, so a copy is reused when all three agree.
    if (sh.radius != radius || sh.fringe != l->_FringeScale || sh.flags != flags) continue;
    l->PrimReserve(int(sh.idx.size()), int(sh.verts.size()));
    // Written through local pointers: stores through the list's own would be reloaded.
    const uint32_t base = l->_VtxCurrentIdx;
    ImDrawIdx* ip = l->_IdxWritePtr;
    // Stored indices start at zero and are moved up to where this copy's vertices begin.
    for (uint32_t i : sh.idx) *ip++ = ImDrawIdx(base + i);
    l->_IdxWritePtr = ip;
    const ImVec2 uv = l->_Data->TexUvWhitePixel;
    // Fringe vertices keep the colour but lose its alpha, which fades the edge out.
    const uint32_t trans = col & ~IM_COL32_A_MASK;
    ImDrawVert* vp = l->_VtxWritePtr;
    for (const auto& [off, inner] : sh.verts)
      *vp++ = {ImVec2(centre.x + off.x, centre.y + off.y), uv, inner ? col : trans};
    l->_VtxWritePtr = vp;
    l->_VtxCurrentIdx += unsigned(sh.verts.size());
    return;
  }
  // Sizes before the call, so that whatever lies past them afterwards belongs to this circle.
  const int v0 = l->VtxBuffer.Size, i0 = l->IdxBuffer.Size;
  l->AddCircleFilled(centre, radius, col);
  // With 16 shapes stored, further radii are still drawn but no longer recorded, which bounds both
  // the memory and the search above.
  if (shapes.size() >= 16) return;
  Shape sh{radius, l->_FringeScale, flags, {}, {}};
  // The toolkit's indices count from the list's current base. Taking away the lowest makes them
  // relative to the circle's own first vertex.
  uint32_t lowest = UINT32_MAX;
  for (int i = i0; i < l->IdxBuffer.Size; ++i) lowest = std::min<uint32_t>(lowest, l->IdxBuffer[i]);
  for (int i = i0; i < l->IdxBuffer.Size; ++i) sh.idx.push_back(l->IdxBuffer[i] - lowest);
  for (int i = v0; i < l->VtxBuffer.Size; ++i) {
    const ImDrawVert& v = l->VtxBuffer[i];
    sh.verts.emplace_back(ImVec2(v.pos.x - centre.x, v.pos.y - centre.y), (v.col & IM_COL32_A_MASK) != 0);
  }
  // A circle the toolkit declined to draw leaves no indices, and such an empty shape must not be
  // stored.
  if (!sh.idx.empty() && sh.idx.size() % 3 == 0) shapes.push_back(std::move(sh));
}
void PainterCanvas::circle_stroke(ImVec2 centre, float radius, float w, Color32 c) {
  // The reach is widened by w, more than the half stroke that lies outside the radius, so nothing
  // visible is culled.
  if (centre.x + radius + w < min_.x || centre.x - radius - w > max_.x ||
      centre.y + radius + w < min_.y || centre.y - radius - w > max_.y)
    return;
  list()->AddCircle(centre, radius, packed(c), 0, w);
}
void PainterCanvas::text_rotated(ImVec2 pos, Anchor a, float angle, std::string_view s,
                                 deckwork::FontId f, Color32 c) {
  painter().text_rotated(pos, a, angle, s, f, c);
}
void PainterCanvas::mesh(std::span<const deckwork::MeshVertex> v, std::span<const uint32_t> idx) {
  // A trailing index or two that make no whole triangle are dropped.
  const size_t nv = v.size(), ni = idx.size() - idx.size() % 3;
  if (ni == 0 || nv == 0) return;
  // Large meshes and ones with stray indices go through the kit's painter, which checks them.
  if (nv >= 60000 || std::any_of(idx.begin(), idx.begin() + ptrdiff_t(ni), [nv](uint32_t i) { return i >= nv; }))
    return painter().mesh(deckwork::Mesh{v, idx});
  // The bounding box decides whether the mesh can be seen at all. This comes before the reserve,
  // so a hidden mesh takes no room in the list.
  ImVec2 lo = v[0].pos, hi = v[0].pos;
  for (const deckwork::MeshVertex& m : v) lo = ImMin(lo, m.pos), hi = ImMax(hi, m.pos);
  if (hi.x < min_.x || lo.x > max_.x || hi.y < min_.y || lo.y > max_.y) return;
  // Written straight into the list, already clipped by this canvas; colours by table.
  ImDrawList* l = list();
  l->PrimReserve(int(ni), int(nv));
  // Read after the reserve, which may have restarted the index count. The vertex limit above keeps
  // base plus index within a 16-bit ImDrawIdx.
  const ImDrawIdx base = ImDrawIdx(l->_VtxCurrentIdx);
  const ImVec2 uv = l->_Data->TexUvWhitePixel;
  ImDrawVert* vp = l->_VtxWritePtr;
  for (const deckwork::MeshVertex& m : v) *vp++ = {m.pos, uv, packed(m.color)};
  l->_VtxWritePtr = vp;
  l->_VtxCurrentIdx += unsigned(nv);
  ImDrawIdx* ip = l->_IdxWritePtr;
  for (size_t i = 0; i < ni; ++i) *ip++ = ImDrawIdx(base + idx[i]);
  l->_IdxWritePtr = ip;
}
void PainterCanvas::text(ImVec2 pos, Anchor a, std::string_view s, deckwork::FontId f, Color32 c) {
  painter().text(pos, a, s, f, c);
}

float pulse(double time) { return deckwork::pulse_strength(time); }

void glow_rect(Canvas& c, const ImRect& r, float radius, Color32 colour, float w, double time) {
  // Judged by the shorter side, the same measure square uses, so a bar and its glow agree on
  // whether corners are round.
  if (std::min(r.GetWidth(), r.GetHeight()) >= PainterCanvas::kSquareBelow) {
    // NaN becomes 0 before the clamp, because converting NaN to an integer has no defined result.
    const uint8_t rad = uint8_t(safe_clamp(std::isnan(radius) ? 0.0f : radius, 0.0f, 255.0f));
    c.with_painter([&](const deckwork::Painter& p) { deckwork::paint_pulse(p, r, rad, colour, w, time); });
    return;
  }
  // Around a bar a few points across, rounded rings would be blobs: the kit's three rings
  // (grown by w/6, w/2 and 5w/6, strength 5/6, 1/2 and 1/6 of the pulse), square.
  const float a = deckwork::pulse_strength(time);
  // With w = 4 the rings' outer edges come to 1.33, 2.67 and 4 points out, and each is 1.33 wide,
  // so they touch without overlapping.
  const float rings[3][2] = {{w / 6, a * 5 / 6}, {w / 2, a / 2}, {w * 5 / 6, a / 6}};
  for (const auto& ring : rings) {
    const float d = ring[0] + w / 6;  // the ring's middle runs d - w/6 out
    c.rect_stroke({r.Min.x - d, r.Min.y - d}, {r.Max.x + d, r.Max.y + d}, {}, w / 3,
                  deckwork::scale_channels(colour, ring[1]));
  }
}

// The diamond's counterpart of glow_rect, with the same three strengths, drawn as closed polylines
// through the middle of each ring.
void glow_diamond(Canvas& c, const ImRect& r, Color32 colour, float w, double time) {
  const float a = pulse(time);
  const float cx = (r.Min.x + r.Max.x) / 2, cy = (r.Min.y + r.Max.y) / 2;
  const float rings[3][2] = {{w / 6, a * 5 / 6}, {w / 2, a / 2}, {w * 5 / 6, a / 6}};
  for (const auto& ring : rings) {
    // A side at 45 degrees moves out by d when its tips move by d times the square root of 2, so
    // the rings keep the spacing they have around a rectangle. This relies on the box being
    // square, as diamond_box makes it.
    const float d = ring[0] * float(M_SQRT2);
    const Color32 col = fade(colour, ring[1]);
    // A ring faded to nothing, or one with no width, is not worth sending.
    if (col == Color32{} || !(w / 3 > 0)) continue;
    const ImVec2 pts[4] = {{cx, r.Min.y - d}, {r.Max.x + d, cy}, {cx, r.Max.y + d}, {r.Min.x - d, cy}};
    c.polyline(pts, w / 3, col, true);
  }
}

namespace {

constexpr Color32 kOutline = Color32::premultiplied(0, 0, 0, 90);
constexpr Color32 kWhite = Color32::rgb(255, 255, 255);
constexpr Color32 kBand = Color32::premultiplied(19, 25, 35, 40);

// State of one paint call. The passes are not independent: backgrounds_and_keys sets the row range
// that the note and context passes test, notes gathers glows and links to draw at its end, and
// lane sets the lane rectangle that playhead clips to. Frame, canvas and roll are held by
// reference and must outlive it.
struct Painting {
  Frame& fr;
  Canvas& c;
  PianoRoll& roll;
  const Layout& g;
  const RollStyle& st;
  ImVec2 whole_min, whole_max;  // the widget
  ImVec2 grid_clip_min;         // the grid and ruler painter's clip (no keys)
  int32_t lo = 0, hi = 0;       // rows in view

  Painting(Frame& f, Canvas& cv)
      : fr(f), c(cv), roll(f.roll), g(f.g), st(f.style), whole_min(f.g.r.Min), whole_max(f.g.r.Max),
        grid_clip_min(f.g.grid_left, f.g.r.Min.y) {}
  // Glows are queued while the bars are drawn and painted after them, so a later bar does not
  // cover the glow of an earlier one.
  struct Glow {
    ImRect r;
    bool diamond;
  };
  std::vector<Glow> glows;
  std::vector<size_t> fan_marks;  // the mark behind each fan item
  std::vector<FanItem> fan_items_drawn;
  std::vector<deckwork::MeshVertex> mesh_v;  // a tail's mesh, kept for the next tail
  std::vector<uint32_t> mesh_i;
  // Measured once, by the first mark that has text, and then shared by the rest of this paint.
  std::optional<ImVec2> zeros;    // five zeros in the 10-point monospace font

  // Setting a clip drops the previous one, so a method that narrows it for a single item calls
  // this or on_grid_side before others draw.
  void on_widget() { c.clip(whole_min, whole_max); }
  void on_grid_side() { c.clip(grid_clip_min, whole_max); }
  bool black(int32_t p) const { return is_black(p, roll.key_root); }
  // Takes 64 bits so that callers can ask about the pitch above or below without overflow at the
  // ends of the 32-bit range.
  bool in_range(int64_t p) const { return p >= roll.pitch_lo && p <= roll.pitch_hi; }

  // A white key reaches half a row behind each black neighbour. With rows 10 high and a white row
  // at y = 100 between two black ones, the key spans 95 to 115. Black keys keep to their own row
  // and to 60% of the length.
  ImRect key_rect(int32_t p) const {
    const float L = g.r.Min.x, K = g.grid_left - 1, B = L + (K - L) * 0.6f, y = g.y(p), h = g.row_h;
    if (black(p)) return {L, y + 0.5f, B, y + h - 0.5f};
    // The range is tested first, so a black pitch beyond the roll's range does not stretch the
    // key.
    const float top = in_range(int64_t(p) + 1) && black(p + 1) ? y - 0.5f * h : y;
    const float bottom = in_range(int64_t(p) - 1) && black(p - 1) ? y + 1.5f * h : y + h;
    return {L, top, K, bottom};
  }

  void backgrounds_and_keys() {
    on_widget();
    c.rect_filled(g.r.Min, g.r.Max, {}, st.bg);
    c.rect_filled({g.grid_left, g.grid_top}, {g.right, g.lane_top}, {}, st.bg_sunken);
    c.rect_filled({g.r.Min.x, g.grid_top}, {g.grid_left, g.bottom}, {}, st.panel);
    // Rows that fit between the ruler and the lane. With top_pitch 72.5 and 20 rows, hi is 73 and
    // lo is 52. Later passes read both, so they must be set here first.
    const double n = double(g.lane_top - g.grid_top) / g.row_h;
    hi = sat_i32(std::ceil(g.top_pitch));
    lo = sat_i32(std::floor(g.top_pitch - n));
    // A 64-bit counter, since lo and hi may have been held at the ends of the 32-bit range and lo
    // - 1 would overflow there.
    for (int64_t p = int64_t(lo) - 1; p <= hi; ++p) {
      if (!in_range(p)) continue;
      const float y = g.y(double(p));
      if (black(int32_t(p)))
        c.rect_filled({g.grid_left, y}, {g.right, y + g.row_h}, {}, Color32::premultiplied(0, 0, 0, 70));
      // The second remainder makes pitches below the root count properly: a difference of -1 gives
      // 11, not -1.
      const bool is_c = ((p - roll.key_root) % 12 + 12) % 12 == 0;
      c.line({g.grid_left, y}, {g.right, y}, 1, is_c ? st.line : st.line_hi);
    }
    // Keeps the keys out of the ruler and the lane, as the end keys reach past the visible rows.
    c.clip({g.r.Min.x, g.grid_top}, {g.grid_left - 1, g.lane_top});
    const bool labelled = !roll.key_labels.empty();
    auto has_label = [&](int32_t p) {
      for (const auto& kl : roll.key_labels)
        if (kl.first == p) return true;
      return false;
    };
    // The first tint listed for a pitch wins; a pitch without one keeps its plain colour.
    auto tint = [&](int32_t p) -> std::optional<Color32> {
      for (const auto& t : roll.key_tints)
        if (t.first == p) return t.second;
      return std::nullopt;
    };
    const Rounding right_round{0, 2, 2, 0};
    // The hit list is rebuilt from empty on each paint, so it holds the keys as they are drawn
    // now.
    roll.key_rects.clear();
    // The range is widened beyond the visible rows because a key whose own row is out of view can
    // still show the half row it reaches into a neighbour's.
    const std::vector<int32_t> whites =
        white_keys(sat_i32(double(lo) - 2), sat_i32(double(hi) + 1), roll.pitch_lo, roll.pitch_hi, roll.key_root);
    // Sizes held to the row are screen points; the font call multiplies by the text size again.
    const float name_size = std::min(std::max(11 * g.s, 7.0f), std::max(g.row_h - 1, 7.0f)) / g.s;
    for (int32_t p : whites) {
      const ImRect k = key_rect(p);
      const Color32 col = !labelled ? Color32::rgb(222, 222, 222)
                          : has_label(p) ? Color32::rgb(236, 236, 236) : Color32::rgb(205, 205, 205);
      c.rect_filled(k.Min, k.Max, right_round, col);
      if (auto t = tint(p)) c.rect_filled(k.Min, k.Max, right_round, *t);
      if (((int64_t(p) - roll.key_root) % 12 + 12) % 12 == 0 && k.GetHeight() >= 9) {
        // Octaves count from the root: with key_root 0, pitch 60 reads C5, and pitches below the
        // root get negative numbers.
        const int64_t octave = int64_t(std::floor((double(p) - roll.key_root) / 12));
        char name[24];
        std::snprintf(name, sizeof name, "C%lld", static_cast<long long>(octave));
        c.text({g.grid_left - 1 - 3, g.y(p) + g.row_h / 2}, Anchor::RightCenter, name,
               deckwork::mono_font(name_size), Color32::rgb(95, 95, 95));
      }
    }
    // A second pass, so that the fill of one white key cannot cover the line drawn for its
    // neighbour.
    for (int32_t p : whites) {
      const ImRect k = key_rect(p);
      c.line({k.Min.x, k.Min.y}, {k.Max.x, k.Min.y}, 1, Color32::rgb(150, 150, 150));
    }
    // Black keys come after the white ones, whose half-row extensions lie beneath them.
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
    // Labels need rows at least 7 high. They are drawn after both kinds of key, so no key hides
    // them.
    if (g.grid_left - 1 >= g.r.Min.x && g.row_h >= 7) {
      const float size = std::min(std::max(9 * g.s, 6.0f), std::max(g.row_h - 1, 6.0f)) / g.s;
      for (const auto& [p, text] : roll.key_labels) {
        if (!in_range(p)) continue;
        const ImRect k = key_rect(p);
        // The label list covers the whole pitch range, so keys out of view are passed over here.
        if (k.Min.y > g.lane_top || k.Max.y < g.grid_top) continue;
        c.text({g.r.Min.x + 4, g.y(p) + g.row_h / 2}, Anchor::LeftCenter, text,
               deckwork::mono_font(size), black(p) ? Color32::rgb(225, 225, 225) : Color32::rgb(30, 30, 30));
      }
    }
    // Last of the key drawing, so the outline of the key being dragged stays on top.
    if (roll.key_drag_pitch && in_range(*roll.key_drag_pitch)) {
      const ImRect k = key_rect(*roll.key_drag_pitch);
      c.rect_stroke(k.Min, k.Max, Rounding::all(2), 1.5f, st.accent);
    }
  }

  void ruler_and_grid() {
    on_grid_side();
    const ImRect ruler(g.grid_left, g.r.Min.y, g.right, g.grid_top);
    c.rect_filled(ruler.Min, ruler.Max, {}, st.bg_raised);
    // State 2 draws no locators, 1 draws them as on, and other values draw them as off. The
    // locators are in song ticks, so the view origin is taken off to place them in clip ticks.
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
    // The first line is rounded down in song time, not clip time, so bar lines match the song when
    // the clip starts inside a bar. With scroll 100, origin 50 and step 32, it falls at 128.
    const double first_song = std::floor((g.scroll + o) / double(step)) * double(step);
    const double last_song = g.t(g.right) + o;
    const deckwork::FontId font = deckwork::mono_font(std::max(10 * g.s, 7.0f) / g.s);
    int guard = 0;
    // Nothing is drawn before song time 0, and the count stops at 4000 lines however wide the span
    // is.
    for (double ts = std::max(first_song, 0.0); ts <= last_song && guard < 4000; ts += double(step), ++guard) {
      const int64_t ti = sat_i64(ts);
      const float x = g.x(ts - o);
      const bool is_bar = ti % bar == 0, is_beat = ti % beat == 0;
      c.line({x, g.grid_top}, {x, g.lane_top}, 1, is_bar ? st.line_hi : is_beat ? beat_line : st.line);
      // Bars mark the ruler's full height, other steps its last 4 points.
      c.line({x, is_bar ? g.r.Min.y : g.grid_top - 4}, {x, g.grid_top}, 1, is_bar ? st.text_dim : beat_tick);
      // Bars are numbered from 1, so a stride of 4 labels bars 1, 5, 9 and so on.
      if (is_bar && (ti / bar) % int64_t(stride) == 0)
        c.text({x + 3, g.r.Min.y + (g.grid_top - g.r.Min.y) / 2}, Anchor::LeftCenter,
               std::to_string(ti / bar + 1), font, st.text_dim);
    }
    // The ground outside the clip is shaded.
    const Color32 shade = Color32::premultiplied(0, 0, 0, 90);
    // Clip tick 0 and the clip's length bound the unshaded part; a side that is not in view gets
    // no shade.
    const float x0 = g.x(0), xe = g.x(fr.f.clip_len);
    if (x0 > g.grid_left) c.rect_filled({g.grid_left, g.grid_top}, {x0, g.lane_top}, {}, shade);
    if (xe < g.right) c.rect_filled({xe, g.grid_top}, {g.right, g.lane_top}, {}, shade);
    roll.gate_off_rects.clear();
    roll.gate_on_rects.clear();
    // Shades one-tick columns and records them for hit testing. Ticks out of view are neither
    // drawn nor recorded, while recorded rectangles may still reach past the grid's edges.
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

  // Admits one row below lo as a margin; the clip cuts what does not show.
  bool row_in_view(int32_t p) const { return p >= lo - 1 && p <= hi; }

  // A bar's outline as 3-on, 2-off dashes through the pixel centres of its edge.
  void dashed_box(const ImRect& b, float w, Color32 col) {
    const ImVec2 pts[4] = {{b.Min.x + 0.5f, b.Min.y + 0.5f}, {b.Max.x - 0.5f, b.Min.y + 0.5f},
                           {b.Max.x - 0.5f, b.Max.y - 0.5f}, {b.Min.x + 0.5f, b.Max.y - 0.5f}};
    c.dashed_path(pts, true, w, col, 3, 2);
  }

  // A delay moves the left edge but not the right one. The 2-point minimum keeps a very short or
  // fully delayed note visible, and a point is left free above and below.
  ImRect bar_of(const RollNote& n) const {
    const float x0 = g.x(n.start + n.delay);
    return {x0, g.y(n.pitch) + 1, std::max(x0 + 2, g.x(n.start + n.len)), g.y(n.pitch) + g.row_h - 1};
  }
  // Centred on the delayed start and independent of the note's length, since a drum hit is shown
  // as a moment.
  ImRect diamond_box(const RollNote& n) const {
    const float h = drum_half(g.row_h), cx = g.x(n.start + n.delay), cy = g.y(n.drum_pitch) + g.row_h / 2;
    return {cx - h, cy - h, cx + h, cy + h};
  }
  void diamond(const ImRect& b, Color32 fill) {
    const float cx = (b.Min.x + b.Max.x) / 2, cy = (b.Min.y + b.Max.y) / 2;
    // Points run clockwise from the top, the winding the toolkit's anti-aliased fill expects.
    const ImVec2 pts[4] = {{cx, b.Min.y}, {b.Max.x, cy}, {cx, b.Max.y}, {b.Min.x, cy}};
    c.convex_fill(pts, fill);
  }
  void diamond_outline(const ImRect& b, float w, Color32 col) {
    const float cx = (b.Min.x + b.Max.x) / 2, cy = (b.Min.y + b.Max.y) / 2;
    const ImVec2 pts[4] = {{cx, b.Min.y}, {b.Max.x, cy}, {cx, b.Max.y}, {b.Min.x, cy}};
    c.polyline(pts, w, col, true);
  }
  bool off_grid(const ImRect& b) const { return b.Max.x < g.grid_left || b.Min.x > g.right; }

  void context_layers() {
    // Cleared before the early return, so a roll without context does not keep the rectangles of
    // an earlier paint.
    roll.region_rects.clear();
    roll.shadow_rects.clear();
    if (!fr.f.context) return;
    const RollContext& cx = *fr.f.context;
    const ImVec2 gmin(g.grid_left, g.grid_top), gmax(g.right, g.lane_top);
    // The neighbour clip under the pointer, outside the clip's own span.
    std::optional<size_t> hovered;
    if (fr.resp.hovered && fr.hover && (fr.in_grid(*fr.hover) || fr.in_lane(*fr.hover))) {
      // The pointer's place in clip ticks. Inside the clip's own span no neighbour lights up;
      // outside it, the first region that holds the tick is taken, with its end excluded.
      const double t = double(fr.hover->x - g.grid_left) / roll.px_per_tick + roll.scroll_tick;
      if (t < 0 || t >= fr.f.clip_len)
        for (size_t i = 0; i < cx.regions.size() && !hovered; ++i)
          if (cx.regions[i].start <= t && t < cx.regions[i].end) hovered = i;
    }
    const deckwork::FontId name_font = deckwork::mono_font(9);
    for (size_t i = 0; i < cx.regions.size(); ++i) {
      const RegionRecord& r = cx.regions[i];
      const float x0 = std::max(g.x(r.start), g.grid_left), x1 = std::min(g.x(r.end), g.right);
      if (!(x1 > x0)) continue;
      const bool hot = hovered == i;
      // Clipped to the region, so a long name is cut at the region's edge and does not run into
      // the next one.
      c.clip(ImMax(gmin, ImVec2(x0, g.grid_top)), ImMin(gmax, ImVec2(x1, g.lane_top)));
      if (hot) c.rect_filled({x0, g.grid_top}, {x1, g.lane_top}, {}, Color32::premultiplied(10, 10, 10, 10));
      c.text({x0 + 3, g.grid_top + 2}, Anchor::LeftTop, r.name, name_font, fade(st.text_dim, hot ? 1.0f : 0.6f));
      roll.region_rects.push_back({r.clip, ImRect(x0, g.grid_top, x1, g.lane_top)});
    }
    on_grid_side();
    const bool any_hot_clip = hovered.has_value();
    // A neighbour note's id is compared with a region's clip, so in that list it identifies the
    // clip. The flag is tested along with it, because the 0 used when nothing is hot could also be
    // an id.
    const uint64_t hot_clip = any_hot_clip ? cx.regions[*hovered].clip : 0;
    for (const RollNote& n : cx.neighbour_notes) {
      const Color32 col = fade(n.colour, any_hot_clip && n.id == hot_clip ? 0.55f : 0.3f);
      if (roll.drum_view && n.is_drum) {
        const ImRect b = diamond_box(n);
        if (off_grid(b) || !row_in_view(n.drum_pitch)) continue;
        diamond(b, col);
      } else {
        const ImRect b = bar_of(n);
        if (off_grid(b) || !row_in_view(n.pitch)) continue;
        c.rect_filled(b.Min, b.Max, Rounding::all(2), col);
      }
    }
    // Bend lines can leave the grid vertically, so they are held out of the ruler and the lane.
    c.clip(gmin, gmax);
    if (!roll.drum_view)
      for (const BendLine& l : cx.neighbour_bend_lines) {
        const auto pts = points_to_screen(l, g);
        if (pts.size() >= 2) c.polyline(pts, 1, Color32::premultiplied(70, 70, 70, 70), false);
      }
    const bool any_hot_shadow = roll.hovered_shadow && *roll.hovered_shadow < cx.shadow_notes.size();
    // Matched by id, not by index, so shadow notes that share an id light up together.
    const uint64_t hot_shadow = any_hot_shadow ? cx.shadow_notes[*roll.hovered_shadow].id : 0;
    for (size_t k = 0; k < cx.shadow_notes.size(); ++k) {
      const RollNote& n = cx.shadow_notes[k];
      const bool drum = roll.drum_view && n.is_drum;
      const ImRect b = drum ? diamond_box(n) : bar_of(n);
      if (!row_in_view(drum ? n.drum_pitch : n.pitch) || off_grid(b)) continue;
      const bool hot = any_hot_shadow && hot_shadow == n.id;
      if (drum) {
        diamond(b, fade(n.colour, hot ? 0.6f : 0.38f));
        const Color32 o = fade(n.colour, hot ? 1.0f : 0.85f);
        if (o.a) diamond_outline(b, 1, o);
      } else {
        if (hot) c.rect_filled(b.Min, b.Max, Rounding::all(2), fade(n.colour, 0.15f));
        dashed_box(b, 1, fade(n.colour, hot ? 1.0f : roll.drum_view ? 0.3f : 0.6f));
        // In the drum view the plain bars are background and cannot be hit, so they do not reach
        // the list below.
        if (roll.drum_view) continue;
      }
      // Stores the index into shadow_notes, the same index hovered_shadow holds, and cuts the
      // rectangle to the grid so that a hidden part cannot be hit.
      roll.shadow_rects.push_back({k, ImRect(std::max(b.Min.x, g.grid_left), std::max(b.Min.y, g.grid_top),
                                             std::min(b.Max.x, g.right), std::min(b.Max.y, g.lane_top))});
    }
    const float a = roll.drum_view ? 0.5f : 1.0f;
    for (const RollNote& n : cx.arp_notes) {
      const ImRect b = bar_of(n);
      if (!row_in_view(n.pitch) || off_grid(b)) continue;
      // Under 8 points there is room for barely one or two dashes, so a short note is a stronger
      // plain fill instead.
      if (b.GetWidth() < 8) {
        c.rect_filled(b.Min, b.Max, Rounding::all(1), fade(n.colour, a * 0.45f));
      } else {
        c.rect_filled(b.Min, b.Max, Rounding::all(2), fade(n.colour, a * 0.2f));
        dashed_box(b, 1, fade(n.colour, a * 0.7f));
      }
    }
    on_grid_side();
  }

  // Draws a note's level over time as a strip whose opacity follows the levels in n.tail. Without
  // levels it is an even, pale bar.
  void tail(const RollNote& n, ImVec2 a, ImVec2 b) {
    const Color32 base = fade(n.colour, 0.3f);
    if (!n.tail.empty()) {
      std::vector<deckwork::MeshVertex>& v = mesh_v;
      std::vector<uint32_t>& idx = mesh_i;
      v.clear();
      idx.clear();
      // Adds a top and a bottom vertex at x and, from the second pair on, two triangles back to
      // the pair before. k is the index the new top vertex is about to get, so the indices must be
      // added before the two pushes.
      auto pair = [&](float x, float level) {
        const Color32 col = fade(base, safe_clamp(level, 0.0f, 1.0f));
        if (!v.empty()) {
          const uint32_t k = uint32_t(v.size());
          idx.insert(idx.end(), {k - 2, k - 1, k, k - 1, k + 1, k});
        }
        v.push_back({{x, a.y}, col});
        v.push_back({{x, b.y}, col});
      };
      // The first level is carried flat to the left edge and the last one to the right, so the
      // strip fills the bar even if the levels start late or end early.
      pair(a.x, n.tail.front().second);
      // Clamping keeps a level that lies outside the drawn part from pushing the strip past its
      // bar.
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
    // The text may run on over a release tail that reaches past the head; otherwise it ends 2
    // points inside the head. With 14 points or fewer to use, no label is drawn.
    const float limit = er - 2 > hr ? er - 2 : hr - 2;
    if (!(limit - (x0 + 2) > 14)) return;
    const float sock = 2 * socket_half(g);
    // The text starts right of the in socket, which exists when the note has no predecessor. With
    // the start at 100 and a socket 8 wide, that is 113, plus 3 makes 116. The huge negative value
    // drops out of the max below.
    const float in_right = n.prev_note ? -1e30f : g.x(n.start) + 5 + sock;
    const float xs = std::max(x0 + 5, in_right) + 3;
    const deckwork::FontId font =
        deckwork::mono_font(std::min(std::max(11 * g.s, 7.0f), std::max(g.row_h - 3, 7.0f)) / g.s);
    // A line taller than the bar would be cut to an unreadable strip: such a row gets no label.
    const ImVec2 size = c.measure(n.label, font);
    if (size.y > y1 - y0) return;
    // Perceived brightness decides between dark and light text on the note's colour; contrast uses
    // the same limit of 140.
    const float lum = 0.299f * n.colour.r + 0.587f * n.colour.g + 0.114f * n.colour.b;
    Color32 head = lum > 140 ? Color32::rgb(20, 20, 20) : Color32::rgb(235, 235, 235);
    Color32 beyond = st.text;
    if (n.faint_label) {
      head = fade(head, 0.45f);
      beyond = fade(beyond, 0.45f);
    }
    std::vector<std::pair<std::string_view, float>> pieces{{n.label, xs}};
    const float xe = g.x(n.start + n.len), sl = xe - 5 - sock;
    // With sockets on show, a text that would run under the out socket is split in two, and the
    // second part starts after the bar's end. This needs room there, which a release tail
    // provides.
    if (!roll.bends_shown) {
      const size_t chars = n.label.size();
      const float avg = size.x / float(std::max<size_t>(chars, 1));
      if (xs < sl && xs + size.x > sl - 1 && xe + 3 < limit) {
        // The number of characters that fit is estimated from the average width, then moved back
        // to just after a space. "C4 legato" with a fit of 5 becomes "C4 " and "legato". Without a
        // space k stays 0, and the whole label moves past the bar.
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
      // The areas cut the label where the bar ends and at its right limit; vertically they span
      // the whole row, so the line, centred on the bar and set on a whole pixel, is never cut.
      const float top = y0 - 1, bottom = y1 + 1;
      // The same text is drawn through two clips, over the head in the contrasting colour and
      // beyond it in the normal one, so a line that crosses the head's end changes colour there.
      const ImRect areas[2] = {{x0 + 2, top, hr - 2, bottom}, {hr, top, er - 2, bottom}};
      for (int a = 0; a < 2; ++a) {
        const ImRect& ar = areas[a];
        const float right = a == 0 ? std::min(ar.Max.x, limit) : std::min(ar.Max.x, limit);
        if (!(right > ar.Min.x)) continue;
        // The areas come from the note, which may start left of the grid, so they are also held to
        // the grid side.
        c.clip(ImMax(ar.Min, grid_clip_min), ImMin(ImVec2(right, ar.Max.y), whole_max));
        c.text({x, cy}, Anchor::LeftCenter, text, font, a == 0 ? head : beyond);
      }
    }
    // The clip was narrowed to the label's areas; the grips and later notes need the full one.
    on_grid_side();
  }

  // What the pointer is on, taken once before the note pass.
  std::optional<uint64_t> hot_out, hot_in;
  std::optional<std::pair<uint64_t, bool>> hot_grip;  // (note, start end)
  // Links are gathered during the note pass and drawn after it, so bars do not cover the lines.
  struct Link {
    ImVec2 a, b;
    Color32 colour;
    bool joined, overrun;
    ImVec2 over;
  };
  std::vector<Link> links;

  void take_hover() {
    if (!fr.resp.hovered || !fr.hover) return;
    const ImVec2 p = *fr.hover;
    // Sockets are drawn when bends are off in the note view, so they can be hot under the same
    // condition.
    if (!fr.bends && !roll.drum_view) {
      hot_out = out_socket_at(fr.notes, g, p);
      hot_in = in_socket_at(fr.notes, g, p);
    }
    // A bend point or an in socket under the pointer takes precedence over a grip; an out socket
    // does not.
    if (fr.bend_thing_at(p) || hot_in || !fr.in_grid(p)) return;
    if (auto h = note_part_at(fr.notes, g, roll.drum_view, p); h && h->part != Part::Body)
      hot_grip = std::make_pair(fr.notes[h->index].id, h->part == Part::StartGrip);
  }

  static Color32 contrast(const RollNote& n, float f) {
    const float lum = 0.299f * n.colour.r + 0.587f * n.colour.g + 0.114f * n.colour.b;
    const uint8_t l = lum > 140 ? 20 : 235;
    return fade(Color32::rgb(l, l, l), f);
  }

  // Fill and border both change when lit, and the border is picked against the note's colour so
  // that the socket stands out on bright and dark notes alike.
  void socket(const RollNote& n, const ImRect& r, bool lit) {
    c.rect_filled(r.Min, r.Max, Rounding::all(2), lit ? st.accent : st.surface);
    c.rect_stroke(r.Min, r.Max, Rounding::all(2), 1, contrast(n, lit ? 1.0f : 0.6f));
  }

  void grips_and_sockets(const RollNote& n, float x0, float hr, float y0, float y1) {
    const float xs = g.x(n.start), xe = g.x(n.start + n.len), ym = (y0 + y1) / 2;
    // Width of the solid head: for a bare note that is its first tick at most, else the note's
    // length.
    const float hw = g.x(n.start + (n.bare ? std::min(1.0, n.len) : n.len)) - x0;
    const float top = g.y(n.pitch);
    const bool over = fr.resp.hovered && fr.hover && fr.hover->x >= xs && fr.hover->x <= xe + 2 &&
                      fr.hover->y >= top && fr.hover->y <= top + g.row_h;
    const float d = std::max((y1 - y0) * 0.3f, 2.0f);
    // A grip is drawn and recorded when it is hot or the pointer is over its note, so grip_rects
    // lists the grips on show, not those of all notes.
    auto grip = [&](bool start, float l, float r) {
      const bool hot = hot_grip && hot_grip->first == n.id && hot_grip->second == start;
      if (!hot && !over) return;
      const float mx = (l + r) / 2;
      c.line({mx, ym - d}, {mx, ym + d}, 2, contrast(n, hot ? 1.0f : 0.6f));
      roll.grip_rects.push_back({n.id, start, ImRect(l, y0, r, y1)});
    };
    // The start grip takes up to 5 points, and so does the end grip. A head of 10 or less gives up
    // the start grip so that the two do not overlap.
    if (hw > 10) grip(true, x0, std::min(x0 + 5, hr));
    // A bare note's end grip sits at the end of its tail, where the note is seen to end.
    const float end = n.bare ? std::max(x0 + 2, xe) : hr;
    grip(false, std::max(x0, end - 5), end);
    if (roll.bends_shown) return;
    const float sz = 2 * socket_half(g), q = sz / 2, cy = top + g.row_h / 2;
    const ImRect out(xe - 5 - sz, cy - q, xe - 5, cy + q);
    // A socket under the pointer is the lit one; when there is none, the source of a running tie
    // drag stays lit.
    const bool out_lit = hot_out ? *hot_out == n.id : roll.socket_drag && roll.socket_drag->source == n.id;
    socket(n, out, out_lit);
    roll.out_socket_rects.push_back({n.id, out});
    // A note that continues another takes its link there, so it has no in socket to drop on.
    if (!n.prev_note) {
      const ImRect in(xs + 5, cy - q, xs + 5 + sz, cy + q);
      socket(n, in, hot_in && *hot_in == n.id);
      roll.in_socket_rects.push_back({n.id, in});
    }
  }

  // The line that joins a tied or gliding note to the note it continues, or comes in from
  // the left when that note is not in the clip.
  void add_link(size_t ni, const RollNote& n, float x0, float hr, float y0, float y1) {
    const float ym = (y0 + y1) / 2, q = socket_half(g);
    // The default is a short stub that comes in from the left, 1.5 rows long and cut at the grid's
    // edge. It stands if the earlier note is not found.
    Link l{{std::max(x0 - 1.5f * g.row_h, g.grid_left), ym}, {x0, ym}, n.colour, false, false, {hr, ym}};
    if (n.prev_note) {
      // The note just before is tried first, as it is often the one sought and saves the search by
      // id.
      const RollNote* p = ni > 0 && fr.notes[ni - 1].id == *n.prev_note ? &fr.notes[ni - 1]
                                                                       : fr.note_by_id(*n.prev_note);
      if (p) {
        // The centre of the earlier note's out socket, 5 points plus half a socket before its end,
        // so the line leaves from where the socket is drawn.
        l.a = {g.x(p->start + p->len) - 5 - q, g.y(p->pitch) + g.row_h / 2};
        l.joined = true;
      }
    }
    // A glide longer than its note gets a warning dot at the head's end. Lengths under 1 tick
    // count as 1, as they do where the glide is drawn.
    l.overrun = n.glide && *n.glide > std::max(n.len, 1.0);
    links.push_back(l);
  }

  void draw_links() {
    for (const Link& l : links) {
      c.line(l.a, l.b, 2, l.colour);
      if (l.joined) c.circle_filled(l.a, 3, l.colour);
      c.circle_filled(l.b, 3, l.colour);
      if (l.overrun) c.circle_filled(l.over, 2.5f, st.bad);
    }
  }

  void notes() {
    on_grid_side();
    roll.note_rects.clear();
    roll.grip_rects.clear();
    roll.out_socket_rects.clear();
    roll.in_socket_rects.clear();
    links.clear();
    // Must follow the clearing and come before the loop, which reads the hot socket and grip for
    // each note.
    take_hover();
    // A sorted copy for the binary search; the roll's own selection keeps its order.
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
        // A drum hit has its own shape, row and hit box, and leaves the loop here without label,
        // grips or sockets.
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
        // In the drum view a note that is no drum is a faint bar for orientation: it is not
        // recorded, so it cannot be hit.
        continue;
      }
      // The tail's last offset counts from the note's start. A note of length 48 whose tail ends
      // at 72 has a release, drawn from 48 to 72, and stays in view while that part is.
      const double e = n.tail.empty() ? 0 : n.tail.back().first;
      const bool release = !n.tail.empty() && !n.bare && n.len < e;
      const float drawn_right = release ? g.x(n.start + e) : xe;
      if (x0 > g.right || drawn_right < g.grid_left) continue;
      float hr;
      float er = std::max(x0 + 2, xe);
      if (n.bare) {
        // The tail covers the whole of a bare note, and the solid head shrinks to its first tick,
        // at least 2 points and no further than the bar's end.
        tail(n, {x0, y0}, {std::max(x0 + 2, xe), y1});
        hr = safe_clamp(g.x(n.start + 1), x0 + 2, std::max(x0 + 2, xe));
      } else {
        hr = std::max(x0 + 2, xe);
        if (release) {
          // The release strip gets at least 2 points, so it can still be seen at a far zoom.
          er = std::max(xe + 2, g.x(n.start + e));
          tail(n, {xe, y0}, {er, y1});
        }
      }
      if (n.glide) {
        // The glide is held to the note's length. With length 96, glide 24 and no delay, the first
        // quarter is pale and the rest solid; a glide that fills the note leaves it pale
        // throughout.
        const double ag = std::min(*n.glide, std::max(n.len, 1.0));
        const float xg = std::min(g.x(n.start + ag), hr);
        c.rect_filled({x0, y0}, {hr, y1}, Rounding::all(2), fade(n.colour, 0.3f));
        if (xg < hr) c.rect_filled({xg, y0}, {hr, y1}, Rounding::all(2), n.colour);
      } else if (!n.tied) {
        // Filled and outlined at once; nothing is drawn between the two.
        const bool p = picked;
        c.rect_filled_outlined({x0, y0}, {hr, y1}, Rounding::all(2), n.colour, p ? 2.0f : 1.0f, p ? kWhite : kOutline);
      } else {
        c.rect_filled({x0, y0}, {hr, y1}, Rounding::all(2), n.colour);
      }
      if (n.glide || n.tied) add_link(ni, n, x0, hr, y0, y1);
      if (n.glide || n.tied) {
        const Rounding outline = n.tied ? Rounding{} : Rounding::all(2);
        // These kinds are filled without an outline above, so they get it here, once their fills
        // are down.
        c.rect_stroke({x0, y0}, {hr, y1}, outline, picked ? 2.0f : 1.0f, picked ? kWhite : kOutline);
      }
      if (picked) glows.push_back({ImRect(x0, y0, hr, y1), false});
      label(n, x0, hr, y0, y1, er);
      // The rectangle covers the head alone; a tail or release is not part of the note's hit box.
      roll.note_rects.push_back({n.id, ImRect(x0, y0, hr, y1)});
      grips_and_sockets(n, x0, hr, y0, y1);
    }
    // Glows, the cursor cell, links.
    const double t = deckwork::pulse_time(1.6);
    for (const Glow& gl : glows) {
      if (gl.diamond)
        glow_diamond(c, gl.r, kWhite, 4, t);
      else
        glow_rect(c, gl.r, 2, kWhite, 4, t);
    }
    if (roll.cursor_cell) {
      const auto [tick, pitch] = *roll.cursor_cell;
      // The cell is as wide as the editing step, which need not equal the spacing of the visible
      // grid lines.
      c.rect_stroke({g.x(double(tick)), g.y(pitch)}, {g.x(double(tick) + double(g.step)), g.y(pitch) + g.row_h},
                    Rounding::all(2), 1.5f, st.accent);
    }
    draw_links();
  }

  // A small square button marked "x".
  void remove_button(const ImRect& b, bool hot) {
    // Draws alone: whether the pointer is over the button is decided by the caller, and nothing is
    // recorded here.
    c.rect_filled(b.Min, b.Max, Rounding::all(2), hot ? st.bad : st.surface);
    c.rect_stroke(b.Min, b.Max, Rounding::all(2), 1, hot ? st.bad : st.line);
    c.text(b.GetCenter(), Anchor::Center, "x", deckwork::mono_font(8.5f), hot ? st.text_strong : st.text_dim);
  }

  void bends() {
    c.clip({g.grid_left, g.grid_top}, {g.right, g.lane_top});
    // Both lists are emptied before the drum view returns, so it leaves no bend to hit.
    roll.bend_paths.clear();
    roll.point_rects.clear();
    if (roll.drum_view) return;
    // An empty overlay stands in when the frame has none, so the loops below need no null checks.
    static const BendOverlay none;
    const BendOverlay& b = fr.f.bends ? *fr.f.bends : none;
    if (roll.bends_shown) {
      const Color32 trace = fade(st.accent, 0.6f);
      for (const BendLine& w : b.wheel_traces) {
        const auto pts = points_to_screen(w, g);
        if (pts.size() >= 2 && trace.a) c.polyline(pts, 1.5f, trace, false);
      }
    }
    for (const BendLine* l : collect_bend_lines(b, roll.drum_view, roll.bends_shown)) {
      std::vector<ImVec2> pts = points_to_screen(*l, g);
      if (pts.size() >= 2) {
        // A wide dark line under a thin bright one keeps the bend readable over notes of any
        // colour.
        c.polyline(pts, 3.5f, Color32::premultiplied(0, 0, 0, 150), false);
        if (st.text.a) c.polyline(pts, 1.5f, st.text, false);
      }
      // Stored even when too short to draw, so entry i still belongs to line i of
      // collect_bend_lines.
      roll.bend_paths.push_back(std::move(pts));
    }
    // The hot point: the one dragged, else the one under the pointer, else the one whose
    // remove button the pointer is on (so the button stays while the pointer travels to it).
    std::optional<uint64_t> hot;
    // State 2 means no point is being dragged; in other states the drag's own id wins over
    // whatever lies under the pointer.
    if (roll.point_drag.state != 2) hot = roll.point_drag.id;
    if (!hot && fr.bends && fr.hover) {
      if (fr.resp.hovered && fr.in_grid(*fr.hover))
        if (auto k = point_at(fr.points, g, *fr.hover)) hot = fr.points[*k].id;
      if (!hot)
        for (const BendPoint& p : fr.points)
          if (!p.hollow && point_remove_button(p, g).Contains(*fr.hover)) {
            hot = p.id;
            break;
          }
    }
    const Color32 shadow = Color32::premultiplied(0, 0, 0, 150);
    for (const BendPoint& p : fr.points) {
      // With bends off, just the points marked always_shown are drawn and recorded.
      if (!fr.bends && !p.always_shown) continue;
      const ImVec2 ctr(g.x(double(p.tick)), g.y(p.pitch) + g.row_h / 2);
      const bool is_hot = hot && *hot == p.id;
      if (p.hollow) {
        c.circle_filled(ctr, 4, shadow);
        c.circle_stroke(ctr, 3.5f, 1.5f, is_hot ? st.accent : st.text);
      } else {
        c.circle_filled(ctr, 5, shadow);
        c.circle_filled(ctr, 4, is_hot ? st.accent : p.always_shown ? st.bad : st.text);
      }
      if (contains(roll.picked_points, p.id)) c.circle_stroke(ctr, 6.5f, 1.5f, kWhite);
      // The hit box is 8 points square for solid and hollow points alike, somewhat smaller than
      // the dark disc behind a solid one.
      roll.point_rects.push_back({p.id, ImRect(ctr.x - 4, ctr.y - 4, ctr.x + 4, ctr.y + 4)});
      if (!is_hot) continue;
      if (!p.label.empty()) {
        const deckwork::FontId f = deckwork::mono_font(9);
        const ImVec2 sz = c.measure(p.label, f);
        c.rect_filled({ctr.x + 6, ctr.y + 6}, {ctr.x + 12 + sz.x, ctr.y + 8 + sz.y}, Rounding::all(2), st.bg);
        c.text({ctr.x + 9, ctr.y + 7}, Anchor::LeftTop, p.label, f, st.text);
      }
      // No button during a drag, nor on a hollow point, matching the search for the hot point
      // above.
      if (roll.point_drag.state == 2 && !p.hollow) {
        const ImRect btn = point_remove_button(p, g);
        const bool over = fr.resp.hovered && fr.hover && btn.Min.x <= fr.hover->x &&
                          fr.hover->x <= btn.Max.x && btn.Min.y <= fr.hover->y && fr.hover->y <= btn.Max.y;
        remove_button(btn, over);
      }
    }
  }

  void previews() {
    on_grid_side();
    // Ghosts use the same 1-point gap above and below as real bars, so a preview lines up with the
    // note it will become.
    for (const GhostBar& gb : roll.ghost_bars) {
      const float x0 = g.x(gb.start), x1 = g.x(gb.start + gb.len);
      const float y0 = g.y(gb.pitch) + 1, y1 = g.y(gb.pitch) + g.row_h - 1;
      c.rect_filled({x0, y0}, {x1, y1}, Rounding::all(2), fade(gb.colour, 0.5f));
      c.rect_stroke({x0, y0}, {x1, y1}, Rounding::all(2), 1, kWhite);
    }
    for (const auto& sq : roll.ghost_squares) {
      diamond(sq.box, fade(sq.colour, 0.5f));
      diamond_outline(sq.box, 1, kWhite);
    }
    for (const ImVec2& d : roll.ghost_dots) c.circle_stroke(d, 4, 1.5f, kWhite);
    // The line needs its source note, so it is skipped when the frame has no notes.
    if (roll.socket_drag && !fr.notes.empty()) socket_line();
    if (roll.band_rect) {
      c.rect_filled(roll.band_rect->Min, roll.band_rect->Max, {}, kBand);
      c.rect_stroke(roll.band_rect->Min, roll.band_rect->Max, {}, 1, st.accent);
    }
  }

  // The line of a tie drag, coloured by what a drop there would do.
  void socket_line() {
    const PianoRoll::SocketDrag& sd = *roll.socket_drag;
    const RollNote* n = fr.note_by_id(sd.source);
    // The source is looked up by id on each paint, as the note may have gone while the drag was
    // running.
    if (!n) return;
    const float m = socket_half(g);
    const ImVec2 S(g.x(n->start + n->len) - 5 - m, g.y(n->pitch) + g.row_h / 2), P = sd.last;
    // Three outcomes: a valid target is good, a note that cannot take the tie is bad, and open
    // ground is the accent colour with a thinner line.
    const bool ok = tie_target(fr.notes, g, roll.drum_view, sd.source, P).first;
    const bool on_note = note_part_at(fr.notes, g, roll.drum_view, P) || note_bar_at(fr.notes, g, P);
    const Color32 col = ok ? st.good : on_note ? st.bad : st.accent;
    c.line(S, P, !ok && !on_note ? 1.5f : 2.0f, col);
    c.circle_stroke(P, 5, 1.5f, col);
  }

  // One mark's slot from the frame's counts: (slot width, centre).
  std::pair<float, float> slot(const MarkCounts& mc, const LaneMark& m, size_t i) const {
    // Marks that share a step split its width. For a step from 10 to 22 with three marks, each
    // slot is 4 wide and the second is centred at 10 + 1.5 * 4 = 16. i must index the same list
    // the counts were made for.
    const float x0 = g.x(double(m.step)), x1 = g.x(double(m.step) + 1);
    float w = (x1 - x0) / float(std::max<uint32_t>(mc.nk[i].first, 1));
    // Crowded slots stay 2 points wide, so they spill over the right edge of the step and do not
    // vanish.
    if (!(w >= 2)) w = 2;
    return {w, x0 + (float(mc.nk[i].second) + 0.5f) * w};
  }
  float row_top(uint64_t r) const { return g.lane_top + float(r) * g.lane_row_h; }
  // Leaves 3 points between a row's bars and the next row.
  float bar_bottom(uint64_t r) const { return row_top(r + 1) - 3; }

  // The filled part of a value bar: its top, or none when the range is broken.
  std::optional<float> value_top(const LaneMark& m, float bottom) const {
    if (m.max < m.min) return std::nullopt;
    // The value is held to its range first. With a range of 0 to 127, a value of 64 and bars 40
    // high, the top lies about 20 above the bottom. The divisor of at least 1 covers a range with
    // a single value.
    const float v = float(safe_clamp(m.value, m.min, m.max) - m.min);
    return bottom - v / float(std::max(m.max - m.min, 1)) * g.bar_h;
  }

  // A mark's colours, bright or dim; marks share a few colours, so they are kept.
  struct Palette {
    Color32 key;
    bool bright;
    Color32 c1, fill, value, outline;
  };
  std::array<Palette, 8> palettes{};
  size_t palettes_used = 0;
  const Palette& palette(Color32 colour, bool bright) {
    // Neighbouring marks tend to share a colour, so the last answer is tried before the search. It
    // cannot go stale: a slot is overwritten in find_palette alone, and last_palette is set to
    // that slot at once.
    if (last_palette && last_palette->key == colour && last_palette->bright == bright) return *last_palette;
    last_palette = &find_palette(colour, bright);
    return *last_palette;
  }
  const Palette* last_palette = nullptr;
  const Palette& find_palette(Color32 colour, bool bright) {
    // Before the table has filled, the slots past the used count hold no real entry and must not
    // be matched.
    const size_t n = std::min(palettes_used, palettes.size());
    for (size_t i = 0; i < n; ++i)
      if (palettes[i].key == colour && palettes[i].bright == bright) return palettes[i];
    const Color32 c1 = bright ? colour : fade(colour, 0.8f);
    // Slots are reused in turn once eight are taken, so a returned reference is good until its
    // slot comes round again. Callers use it for the mark at hand.
    Palette& p = palettes[palettes_used++ % palettes.size()];
    p = {colour, bright, c1, fade(c1, bright ? 0.3f : 0.18f), fade(c1, 0.5f), bright ? c1 : fade(c1, 0.55f)};
    return p;
  }

  void mark_outline(const ImRect& b, bool dashed, Color32 o) {
    if (dashed)
      dashed_box(b, 1, o);
    else
      c.rect_stroke(b.Min, b.Max, Rounding::all(2), 1, o);
  }

  static std::string operand_text(const Operand& op) {
    static const char* digits = "0123456789ABCDEF";
    if (!op.hex) return std::to_string(op.value);
    // The digit count follows the operand's range, not its value: 10 reads "A" when the maximum is
    // 15 and "0A" when it is 255.
    if (op.max < 16 && op.value < 16) return std::string(1, digits[op.value]);
    return {digits[op.value >> 4], digits[op.value & 15]};
  }

  // The longest prefix of `s` no wider than `room`.
  std::string_view fit(std::string_view s, deckwork::FontId f, float room) {
    size_t n = s.size();
    while (n > 0 && c.measure(s.substr(0, n), f).x > room) {
      // One byte is dropped and then any UTF-8 continuation bytes at the cut, so the prefix ends
      // on a whole character.
      --n;
      while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
    }
    return s.substr(0, n);
  }

  // The mark's own text in the space its name and cells leave, across or turned.
  void mark_text(const LaneMark& m, const ImRect& b, float ys, Color32 col, const ImRect& lr) {
    // The space under the name and cells, 1 point in from the left, top and right and 2 from the
    // bottom. Nothing is drawn if the cells have used it up.
    const ImRect F(b.Min.x + 1, ys + 1, b.Max.x - 1, b.Max.y - 2);
    const float fw = F.GetWidth(), fh = F.GetHeight();
    if (!(fw > 0 && fh > 0)) return;
    if (!zeros) zeros = c.measure("00000", deckwork::mono_font(10));
    const float W0 = zeros->x, H0 = zeros->y, Wt = c.measure(m.text, deckwork::mono_font(10)).x;
    if (!(W0 > 0 && H0 > 0)) return;
    // Size for turned text: five zeros must fit the height and one line the width, up to 36. With
    // zeros 30 by 12 at size 10 and a space 24 wide and 60 high, both limits give 20.
    const float size_r = std::min({10 * fh / W0, 10 * fw / H0, 36.0f});
    const float len_r = std::min(size_r * Wt / 10, fh);
    // Text that would fit the width at that size is set across, otherwise turned. In the case
    // above, a text 12 wide at size 10 grows to 24, more than the 22 allowed, so it is turned.
    const bool across = len_r <= fw - 2;
    // Text set across may grow beyond the turned size while it fits both the width and the height.
    const float size = across ? std::max(size_r, std::min({10 * (fw - 2) / std::max(Wt, W0), 10 * fh / H0, 36.0f}))
                              : size_r;
    // Below 7 points nothing is drawn; the negated test also drops NaN.
    if (!(size >= 7)) return;
    const deckwork::FontId f = deckwork::mono_font(size);
    const ImVec2 sz = c.measure(m.text, f);
    c.clip(ImMax(F.Min, lr.Min), ImMin(F.Max, lr.Max));
    if (across)
      c.text({F.Min.x + 2, (F.Min.y + F.Max.y) / 2 - sz.y / 2}, Anchor::LeftTop, m.text, f, col);
    else
      c.text_rotated({(F.Min.x + F.Max.x) / 2 + sz.y / 2, F.Min.y}, Anchor::LeftTop, float(M_PI / 2), m.text, f, col);
    // Back to the lane's clip, which the loop over the marks goes on drawing under.
    c.clip(lr.Min, lr.Max);
  }

  void lane() {
    const ImRect R = g.r;
    on_widget();
    c.line({g.grid_left, g.grid_top}, {R.Max.x, g.grid_top}, 1, st.line);
    c.line({g.grid_left, R.Min.y}, {g.grid_left, R.Max.y}, 1, st.line);
    const ImRect lr = g.lane();
    // Both rectangles are set before the early return below, as playhead clips to lane_rect even
    // when the lane has no height.
    roll.lane_rect = lr;
    roll.lane_gutter_rect = ImRect(R.Min.x, g.lane_top, g.grid_left, R.Max.y);
    roll.mark_rects.clear();
    fan_items_drawn.clear();
    // Reset along with the lists, so a closed lane or a pointer elsewhere leaves no mark hovered
    // from the last paint.
    roll.hovered_mark.reset();
    if (lr.GetHeight() <= 0) return;
    c.rect_filled(lr.Min, lr.Max, {}, st.bg_sunken);
    c.rect_filled(roll.lane_gutter_rect.Min, roll.lane_gutter_rect.Max, {}, st.panel);
    c.line({R.Min.x, g.lane_top}, {R.Max.x, g.lane_top}, 1, st.line);
    c.clip(lr.Min, lr.Max);

    // Neighbour marks' boxes, then the rows with their labels.
    static const std::vector<LaneMark> no_marks;
    const std::vector<LaneMark>& nm = fr.f.context ? fr.f.context->neighbour_marks : no_marks;
    // The second set of counts belongs to the neighbour marks and the first to the clip's own.
    // Passing a mark to slot with the wrong set would misplace it.
    const MarkCounts& ncount = *g.counts[1];
    const MarkCounts& mcount = *g.counts[0];
    struct Box {
      size_t i;
      ImRect r;
    };
    // Boxes are worked out once and used twice: to see which row labels are covered, and later to
    // draw the neighbour marks over the shade.
    std::vector<Box> boxes;
    for (size_t i = 0; i < nm.size(); ++i) {
      if (nm[i].row >= g.lane_count) continue;
      const auto [w, cx] = slot(ncount, nm[i], i);
      const float e = std::max(w / 2 - 1, 1.0f);
      // Written so that a box with NaN edges is dropped, together with those out of view.
      if (!(lr.Min.x <= cx + e && lr.Max.x >= cx - e)) continue;
      const float bb = bar_bottom(nm[i].row);
      boxes.push_back({i, ImRect(cx - e, bb - g.bar_h, cx + e, bb)});
    }
    const Color32 label_col = fade(st.text_dim, 0.7f);
    const deckwork::FontId label_font = deckwork::prop_font(8.5f);
    for (uint64_t r = 0; r < g.lane_count; ++r) {
      const float top = row_top(r), bb = bar_bottom(r);
      c.line({g.grid_left, bb}, {R.Max.x, bb}, 1, st.line_hi);
      if (r > 0) c.line({g.grid_left, top}, {R.Max.x, top}, 1, st.line);
      if (r >= roll.row_labels.size()) continue;
      const std::string& text = roll.row_labels[r];
      const ImVec2 sz = c.measure(text, label_font);
      const ImRect L(g.grid_left + 3, top + 1, g.grid_left + 3 + sz.x, top + 1 + sz.y);
      bool covered = false;
      // Only marks of the steps under the label can reach it.
      for (size_t i = 0; i < fr.marks.size() && !covered; ++i) {
        const LaneMark& m = fr.marks[i];
        // A slot's centre lies right of its step's x: a mark whose step lies more than 6 past
        // the label cannot reach it.
        if (m.row != r || g.x(double(m.step)) - 6 > L.Max.x) continue;
        const auto [w, cx] = slot(mcount, m, i);
        // Counts at least 6 points to each side of the centre. The early test above allows for the
        // same 6, so the two numbers have to change together.
        const float e = std::max(w / 2, 6.0f);
        covered = cx - e <= L.Max.x && cx + e >= L.Min.x;
      }
      for (const Box& b : boxes)
        covered = covered || (nm[b.i].row == r && b.r.Overlaps(L));
      // A label gives way as a whole when a mark of its row touches it; it is not partly
      // overdrawn.
      if (!covered) c.text(L.Min, Anchor::LeftTop, text, label_font, label_col);
    }
    const Color32 shade = Color32::premultiplied(0, 0, 0, 70);
    const float x0 = g.x(0), xe = g.x(fr.f.clip_len);
    // Drawn after the row lines and labels, which it dims, but before the marks, which keep their
    // colours.
    if (g.grid_left < x0) c.rect_filled({g.grid_left, g.lane_top}, {x0, R.Max.y}, {}, shade);
    if (xe < R.Max.x) c.rect_filled({xe, g.lane_top}, {R.Max.x, R.Max.y}, {}, shade);
    const deckwork::FontId name_font = deckwork::mono_font(9);
    for (const Box& b : boxes) {
      const LaneMark& m = nm[b.i];
      const Color32 c2 = fade(m.colour, 0.5f);
      c.rect_filled(b.r.Min, b.r.Max, Rounding::all(2), fade(c2, 0.18f));
      // Kind 1 carries a value, shown as a filled part with a line at its top; a broken range
      // leaves the plain box.
      if (m.kind == 1)
        if (auto top = value_top(m, b.r.Max.y)) {
          c.rect_filled({b.r.Min.x, *top}, b.r.Max, Rounding::all(2), fade(c2, 0.5f));
          c.line({b.r.Min.x, *top}, {b.r.Max.x, *top}, 1.5f, c2);
        }
      mark_outline(b.r, m.dashed, fade(c2, 0.55f));
      if (b.r.GetWidth() + 2 >= 20 * g.s) c.text({b.r.Min.x + 3, b.r.Min.y + 1}, Anchor::LeftTop, m.label, name_font, c2);
    }
    // Tag 2 means there is no lane cursor. The step's column is tinted for the others, and tag 1
    // also names a mark, which is drawn bright further down.
    if (roll.lane_cursor.tag != 2) {
      const double t = double(roll.lane_cursor.step);
      c.rect_filled({g.x(t), g.lane_top}, {g.x(t + 1), R.Max.y}, {}, Color32::premultiplied(14, 14, 14, 14));
    }
    const bool in_lane = fr.resp.hovered && fr.hover && lr.Min.x <= fr.hover->x && fr.hover->x <= lr.Max.x &&
                         lr.Min.y <= fr.hover->y && fr.hover->y <= lr.Max.y;
    // Found before the marks are drawn, since hovering brightens a mark. The fan may replace it at
    // the end.
    if (in_lane) roll.hovered_mark = mark_at(fr.marks, g.lane_row_at(fr.hover->y), fr.hover->x, g);
    auto inside = [&](const ImRect& r) {
      return in_lane && r.Min.x <= fr.hover->x && fr.hover->x <= r.Max.x && r.Min.y <= fr.hover->y &&
             fr.hover->y <= r.Max.y;
    };

    // The clip's marks; the narrow ones are offered to the fan.
    std::vector<uint64_t> picks = roll.picked_marks;
    std::sort(picks.begin(), picks.end());
    // Runs parallel to fan_items_drawn: entry k is the index in fr.marks of the k-th fan item. The
    // two must be filled together, because the fan answers with an item's index.
    std::vector<size_t>& behind = fan_marks;
    behind.clear();
    const bool has_cursor_mark = roll.lane_cursor.tag == 1;
    const uint64_t cursor_mark = roll.lane_cursor.mark;
    roll.mark_rects.reserve(fr.marks.size());
    fan_items_drawn.reserve(fr.marks.size());
    behind.reserve(fr.marks.size());
    for (size_t i = 0; i < fr.marks.size(); ++i) {
      const LaneMark& m = fr.marks[i];
      if (m.row >= g.lane_count) continue;
      const auto [w, cx] = slot(mcount, m, i);
      const float hw = std::max(w / 2 - 1, 1.0f);
      if (!(cx + hw >= g.grid_left && cx - hw <= R.Max.x)) continue;
      const float top = row_top(m.row), bb = bar_bottom(m.row);
      // The hit box is at least 6 points wide and takes the row's full height, while the bar drawn
      // may be just 2 wide.
      roll.mark_rects.push_back({m.id, ImRect(cx - std::max(w / 2, 3.0f), top, cx + std::max(w / 2, 3.0f), bb)});
      if (w < 12) {
        fan_items_drawn.push_back({m.label, m.id, cx, m.colour});
        behind.push_back(i);
      }
      const bool picked = std::binary_search(picks.begin(), picks.end(), m.id);
      const bool bright = picked || roll.hovered_mark == i || (has_cursor_mark && cursor_mark == m.id);
      const Palette& pal = palette(m.colour, bright);
      const Color32 c1 = pal.c1;
      const ImRect B(cx - hw, bb - g.bar_h, cx + hw, bb);
      // Fill and outline can be drawn in one go when nothing belongs between them. A value bar, a
      // white selection outline or dashes need the separate steps below.
      if (m.kind != 1 && !picked && !m.dashed) {
        c.rect_filled_outlined(B.Min, B.Max, Rounding::all(2), pal.fill, 1, pal.outline);
      } else {
        c.rect_filled(B.Min, B.Max, Rounding::all(2), pal.fill);
        if (m.kind == 1)
          if (auto vt = value_top(m, bb)) {
            c.rect_filled({B.Min.x, *vt}, B.Max, Rounding::all(2), pal.value);
            c.line({B.Min.x, *vt}, {B.Max.x, *vt}, 2, c1);
          }
        if (picked) c.rect_stroke(B.Min, B.Max, Rounding::all(2), 2, kWhite);
        mark_outline(B, m.dashed, pal.outline);
      }
      // ys tracks the top of the free space. At scale 1, a name and two cells move it down by 12 +
      // 2 * 13 = 38, and mark_text uses what remains.
      float ys = B.Min.y;
      if (w >= 20 * g.s) {  // the name, the button and the cells need room
        c.text({B.Min.x + 3, B.Min.y + 1}, Anchor::LeftTop, m.label, name_font, c1);
        ys += 12 * g.s;
        if (auto btn = mark_remove_button(fr.marks, i, g)) remove_button(*btn, inside(*btn));
        const std::vector<ImRect> cells = mark_operand_cells(fr.marks, i, g);
        for (size_t j = 0; j < cells.size(); ++j) {
          const ImRect& cell = cells[j];
          // Cell j shows operand j. It stays lit while its operand is being dragged, even if the
          // pointer has left the cell.
          const bool lit = (roll.lane_drags.operand_mark == m.id && roll.lane_drags.operand == j) ||
                           inside(cell);
          c.rect_filled(cell.Min, cell.Max, Rounding::all(2), lit ? st.surface_hi : st.surface);
          c.rect_stroke(cell.Min, cell.Max, Rounding::all(2), 1, lit ? c1 : st.line);
          const std::string value = operand_text(m.operands[j]);
          const deckwork::FontId vf = deckwork::mono_font(9.5f);
          const float vw = c.measure(value, vf).x, cy = (cell.Min.y + cell.Max.y) / 2;
          c.text({cell.Max.x - 3, cy}, Anchor::RightCenter, value, vf, lit ? st.text : c1);
          // The 9 points are three gaps of 3: left of the name, between name and value, and right
          // of the value. A cell 60 wide with a value of 18 leaves 33 for the name, which is
          // dropped at 8 or less.
          const float room = cell.GetWidth() - 9 - vw;
          if (room > 8) {
            const deckwork::FontId nf = deckwork::prop_font(8.5f);
            const std::string_view name = fit(m.operands[j].name, nf, room);
            if (!name.empty()) c.text({cell.Min.x + 3, cy}, Anchor::LeftCenter, name, nf, st.text_dim);
          }
          ys += 13 * g.s;
        }
      }
      if (!m.text.empty()) mark_text(m, B, ys, c1, lr);
    }
    // The lane's band selection.
    if (roll.lane_band && fr.primary_down && fr.pointer) {
      const ImVec2 o = *roll.lane_band, p = *fr.pointer;
      const float dx = p.x - o.x, dy = p.y - o.y;
      // The band appears once the pointer has moved past the toolkit's drag threshold, so a plain
      // click does not flash one.
      if (std::sqrt(dx * dx + dy * dy) > ImGui::GetIO().MouseDragThreshold) {
        const ImRect band(ImMin(o, p), ImMax(o, p));
        c.rect_filled(band.Min, band.Max, {}, kBand);
        c.rect_stroke(band.Min, band.Max, {}, 1, st.accent);
      }
    }
    // Shown after the marks, so the fan lies over them. It gets the pointer just while the widget
    // is hovered, and asks through repaint for another frame.
    std::optional<double> repaint;
    const fan::FanResult fres =
        fan::show(roll.fan_state, c, st, fan_items_drawn, lr, lr.Min.y - 18, lr.Min.y - 2,
                  fan::FanParams{}, fr.resp.hovered ? fr.hover : std::nullopt, ImGui::GetTime(), &repaint);
    if (repaint) deckwork::kit().repaint = true;
    // Turns the fan's item index back into a mark index. A mark picked in the fan replaces the one
    // found under the pointer, and the tooltip below follows it.
    if (fres.shown && fres.hovered && fres.hovered_index < behind.size())
      roll.hovered_mark = behind[size_t(fres.hovered_index)];
    if (roll.hovered_mark && *roll.hovered_mark < fr.marks.size())
      tooltip(*roll.hovered_mark, fres.shown != 0);
  }

  // The hovered mark's label and tooltip in a box above the lane (above the fan when open).
  void tooltip(size_t i, bool fan_shown) {
    const LaneMark& m = fr.marks[i];
    const std::string text = m.tooltip.empty() ? m.label : m.label + "  " + m.tooltip;
    const deckwork::FontId f = deckwork::mono_font(10);
    const ImVec2 sz = c.measure(text, f);
    // i is an index into fr.marks, so the first set of counts applies.
    const auto [w, cx] = slot(*g.counts[0], m, i);
    (void)w;
    // Centred on the mark but kept inside the widget. The inner max keeps the upper bound from
    // falling below the lower one when the text is wider than the space.
    const float x0 = safe_clamp(cx - sz.x / 2, g.grid_left, std::max(g.grid_left, g.r.Max.x - sz.x - 6));
    // The box is the text's height plus 4, so its bottom edge meets the lane's top, or lies 18
    // above it when the fan takes that strip.
    const float y0 = g.lane_top - (fan_shown ? 22 : 4) - sz.y;
    // The box lies above the lane, so the lane's clip has to be widened first.
    on_widget();
    c.rect_filled({x0, y0}, {x0 + sz.x + 6, y0 + sz.y + 4}, Rounding::all(3), st.bg);
    c.rect_stroke({x0, y0}, {x0 + sz.x + 6, y0 + sz.y + 4}, Rounding::all(3), 1, fade(m.colour, 0.7f));
    c.text({x0 + 3, y0 + 2}, Anchor::LeftTop, text, f, st.text);
  }

  void playhead() {
    if (!fr.f.playhead) return;
    const float x = g.x(*fr.f.playhead);
    // Two lines, because the clips differ: the ruler and grid part is held to the grid side, the
    // lower part to the rectangle lane has just set.
    on_grid_side();
    c.line({x, g.r.Min.y}, {x, g.lane_top}, 1.5f, st.play_line);
    c.clip(roll.lane_rect.Min, roll.lane_rect.Max);
    c.line({x, g.lane_top}, {x, g.r.Max.y}, 1.5f, st.play_line);
  }
};

}  // namespace

// The order is both the stacking, with later passes on top, and a chain of dependencies: the row
// range comes from the first pass and the lane rectangle from the one before the playhead.
void paint(Frame& fr, Canvas& c) {
  Painting p(fr, c);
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
