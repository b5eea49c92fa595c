/*
 * Draws clipped shapes, meshes and text into an ImGui draw list. A typical call fades its colour
 * by the global alpha, adds a record to the thread's paint log if there is one, pushes the
 * painter's clip for its own duration and then emits geometry. Text goes through font_use first,
 * and measuring uses the same face and size as drawing, so measured boxes match drawn ones.
 * Rotated text is drawn upright and its new vertices are turned afterwards.
 */
#include "deckwork/painter.h"

#include "deckwork/kit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace deckwork {

// Pushes the painter's clip for one call.
struct Painter::Scope {
  ImDrawList* l;
  // The `true` intersects with the clip already on the list, so a painter can narrow the visible
  // area but not widen it.
  Scope(ImDrawList* list, ImVec2 a, ImVec2 b) : l(list) { l->PushClipRect(a, b, true); }
  ~Scope() { l->PopClipRect(); }
};

namespace {

// Limits a radius to half the shorter side so that neighbouring arcs cannot overlap: in a 100 by
// 50 box, 40 becomes 25. A box with an empty, inverted or NaN side gets 0, which also keeps the
// upper bound given to std::clamp from falling below the lower one.
float clamp_radius(float r, ImVec2 min, ImVec2 max) {
  float lim = std::min(max.x - min.x, max.y - min.y) * 0.5f;
  if (!(lim > 0)) return 0;
  return std::clamp(r, 0.0f, lim);
}

// Builds the outline of a rectangle with its own radius at each corner.
void path_round_rect(ImDrawList* l, ImVec2 a, ImVec2 b, Rounding r) {
  // The outline is only left in the list's path; the caller has to fill or stroke it, which also
  // empties the path for the next shape.
  const float tl = clamp_radius(r.tl, a, b), tr = clamp_radius(r.tr, a, b);
  const float br = clamp_radius(r.br, a, b), bl = clamp_radius(r.bl, a, b);
  constexpr float pi = 3.14159265358979f;
  auto corner = [l](ImVec2 c, float rad, float a0, float a1) {
    // With no radius the arc's centre is the corner itself, so one point is enough.
    if (rad <= 0.0f) l->PathLineTo(c);
    else l->PathArcTo(c, rad, a0, a1);
  };
  // The corners run clockwise on screen from the top left. As y grows downwards, the angles from
  // pi to 1.5 pi sweep from the left edge up to the top edge.
  corner(ImVec2(a.x + tl, a.y + tl), tl, pi, 1.5f * pi);
  corner(ImVec2(b.x - tr, a.y + tr), tr, 1.5f * pi, 2.0f * pi);
  corner(ImVec2(b.x - br, b.y - br), br, 0.0f, 0.5f * pi);
  corner(ImVec2(a.x + bl, b.y - bl), bl, 0.5f * pi, pi);
}

// Relies on the order of Anchor: three columns by three rows, left to right and top to bottom.
// RightCenter is 5, so column 2 and row 1, and an 80 by 20 text moves by (-80, -10).
ImVec2 anchor_offset(Anchor a, ImVec2 size) {
  const int i = int(a);
  const float fx = (i % 3) * 0.5f, fy = (i / 3) * 0.5f;
  return ImVec2(-size.x * fx, -size.y * fy);
}

// The log that receives this thread's records, or null when nothing is logged.
thread_local PaintLog* g_log = nullptr;

// The toolkit's global alpha: BeginDisabled multiplies it by the style's disabled alpha, and
// the toolkit fades its own colours by it; the kit's colours fade the same way (all four
// channels, as they are premultiplied).
float fade() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  // No context counts as full alpha, and an alpha above 1 does not brighten anything.
  return g && g->Style.Alpha < 1.0f ? std::max(g->Style.Alpha, 0.0f) : 1.0f;
}
Color32 shown(Color32 c) {
  const float f = fade();
  return f < 1.0f ? c.times(f) : c;
}

}  // namespace

// The newest log on a thread takes over the records; an older one is not put back when it ends.
PaintLog::PaintLog() { g_log = this; }
PaintLog::~PaintLog() {
  // Only the current log unhooks itself, so an older one that ends first leaves its successor in
  // place.
  if (g_log == this) g_log = nullptr;
}

// The pointers lead into `items`, so painting more while this log is current can invalidate them.
std::vector<const PaintRecord*> PaintLog::of(PaintRecord::Kind k) const {
  std::vector<const PaintRecord*> out;
  for (const PaintRecord& r : items)
    if (r.kind == k) out.push_back(&r);
  return out;
}

const PaintRecord* PaintLog::find_text(std::string_view text) const {
  for (const PaintRecord& r : items)
    if (r.kind == PaintRecord::Kind::Text && r.text == text) return &r;
  return nullptr;
}

// The colour must match exactly as recorded, which means after fading.
bool PaintLog::drew(PaintRecord::Kind k, Color32 c) const {
  for (const PaintRecord& r : items)
    if (r.kind == k && r.colour == c) return true;
  return false;
}

namespace {

void note(PaintRecord::Kind k, ImVec2 a, ImVec2 b, Color32 c, float w, ImVec2 cmin, ImVec2 cmax,
          std::string_view text = {}) {
  if (!g_log) return;
  // The text is copied, so a record stays valid after the caller's string is gone.
  g_log->items.push_back(PaintRecord{k, a, b, c, w, std::string(text), cmin, cmax});
}

}  // namespace

Painter::Painter(ImDrawList* list, ImVec2 min, ImVec2 max) : list_(list), min_(min), max_(max) {}

Painter Painter::window(ImVec2 min, ImVec2 max) {
  return Painter(ImGui::GetWindowDrawList(), min, max);
}

Painter Painter::foreground(ImVec2 min, ImVec2 max) {
  return Painter(ImGui::GetForegroundDrawList(), min, max);
}

Painter Painter::clipped(ImVec2 min, ImVec2 max) const {
  ImVec2 a(std::max(min.x, min_.x), std::max(min.y, min_.y));
  ImVec2 b(std::min(max.x, max_.x), std::min(max.y, max_.y));
  // Without overlap the maximum is raised to the minimum, giving an empty clip and not an inverted
  // one: 50..100 cut to 300..400 becomes 300..300.
  b = ImVec2(std::max(a.x, b.x), std::max(a.y, b.y));
  return Painter(list_, a, b);
}

void Painter::line(ImVec2 a, ImVec2 b, float width, Color32 c) const {
  c = shown(c);
  note(PaintRecord::Kind::Line, a, b, c, width, min_, max_);
  Scope s(list_, min_, max_);
  list_->AddLine(a, b, c.to_imgui(), width);
}

void Painter::dashed_line(ImVec2 a, ImVec2 b, float width, Color32 c, float dash, float gap,
                          float offset) const {
  c = shown(c);
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  const float period = dash + gap;
  // Past this check the length and the period are both above zero, so the divisions and the fmod
  // below are well defined and each step moves forward. The negated comparisons also catch NaN.
  if (!(len > 0) || !(dash > 0) || !(gap >= 0)) return;
  Scope s(list_, min_, max_);
  const uint32_t col = c.to_imgui();
  const float ux = dx / len, uy = dy / len;
  // Starts at or before the line's beginning so that the pattern is already partly run. With dash
  // 6, gap 4 and offset 13, t is -3 and the first dash shows only its last 3 points. Negative
  // offsets count as 0.
  float t = -std::fmod(std::max(offset, 0.0f), period);
  // At most 100000 dashes: a huge line with tiny dashes stays bounded.
  for (int n = 0; t < len && n < 100000; t += period, ++n) {
    // Dashes reaching over either end of the line are trimmed to it.
    const float t0 = std::max(t, 0.0f), t1 = std::min(t + dash, len);
    if (t1 > t0)
      list_->AddLine(ImVec2(a.x + ux * t0, a.y + uy * t0), ImVec2(a.x + ux * t1, a.y + uy * t1),
                     col, width);
  }
}

void Painter::polyline(std::span<const ImVec2> pts, float width, Color32 c, bool closed) const {
  c = shown(c);
  if (pts.size() < 2) return;
  // The bounding box serves only the record, so it is computed only when a log is listening.
  if (g_log) {
    ImRect bb(pts[0], pts[0]);
    for (ImVec2 q : pts) bb.Add(q);
    note(PaintRecord::Kind::Polyline, bb.Min, bb.Max, c, width, min_, max_);
  }
  Scope s(list_, min_, max_);
  list_->AddPolyline(pts.data(), int(pts.size()), c.to_imgui(),
                     closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
}

// The points must form a convex outline, as the toolkit's fill assumes one and does not check.
void Painter::convex_fill(std::span<const ImVec2> pts, Color32 c) const {
  c = shown(c);
  if (pts.size() < 3) return;
  if (g_log) {
    ImRect bb(pts[0], pts[0]);
    for (ImVec2 q : pts) bb.Add(q);
    note(PaintRecord::Kind::Fill, bb.Min, bb.Max, c, 0, min_, max_);
  }
  Scope s(list_, min_, max_);
  list_->AddConvexPolyFilled(pts.data(), int(pts.size()), c.to_imgui());
}

void Painter::rect_filled(ImVec2 a, ImVec2 b, Rounding r, Color32 c) const {
  c = shown(c);
  // Empty, inverted or NaN rectangles leave neither geometry nor a record.
  if (!(b.x > a.x && b.y > a.y)) return;
  note(PaintRecord::Kind::Fill, a, b, c, 0, min_, max_);
  Scope s(list_, min_, max_);
  path_round_rect(list_, a, b, r);
  list_->PathFillConvex(c.to_imgui());
}

void Painter::rect_stroke(ImVec2 a, ImVec2 b, Rounding r, float width, Color32 c,
                          StrokeKind kind) const {
  c = shown(c);
  // The record keeps the rectangle as the caller gave it, before the shift for the stroke kind.
  note(PaintRecord::Kind::Stroke, a, b, c, width, min_, max_);
  // The toolkit centres a stroke on its path, so the path moves by half the width. An inside
  // stroke of width 4 on 10..110 runs along 12..108 and covers exactly 10..110.
  const float h = kind == StrokeKind::Inside ? width * 0.5f
                  : kind == StrokeKind::Outside ? -width * 0.5f : 0.0f;
  a = ImVec2(a.x + h, a.y + h), b = ImVec2(b.x - h, b.y - h);
  // Equality is let through: a box 4 wide with an inside stroke of 4 collapses to a line and is
  // still drawn.
  if (!(b.x >= a.x && b.y >= a.y)) return;
  // Radii change by the same amount as the edges, so the curves keep their centres.
  r = {std::max(r.tl - h, 0.0f), std::max(r.tr - h, 0.0f), std::max(r.br - h, 0.0f),
       std::max(r.bl - h, 0.0f)};
  Scope s(list_, min_, max_);
  path_round_rect(list_, a, b, r);
  list_->PathStroke(c.to_imgui(), ImDrawFlags_Closed, width);
}

void Painter::circle_filled(ImVec2 centre, float radius, Color32 c) const {
  c = shown(c);
  note(PaintRecord::Kind::Circle, ImVec2(centre.x - radius, centre.y - radius),
       ImVec2(centre.x + radius, centre.y + radius), c, 0, min_, max_);
  Scope s(list_, min_, max_);
  list_->AddCircleFilled(centre, radius, c.to_imgui());
}

void Painter::circle_stroke(ImVec2 centre, float radius, float width, Color32 c) const {
  c = shown(c);
  note(PaintRecord::Kind::CircleStroke, ImVec2(centre.x - radius, centre.y - radius),
       ImVec2(centre.x + radius, centre.y + radius), c, width, min_, max_);
  Scope s(list_, min_, max_);
  // The 0 lets the toolkit choose the number of segments from the radius.
  list_->AddCircle(centre, radius, c.to_imgui(), 0, width);
}

void Painter::mesh(const Mesh& m) const {
  const size_t nv = m.vertices.size();
  // A trailing incomplete triangle is dropped: 8 indices count as 6.
  const size_t ni = m.indices.size() - m.indices.size() % 3;
  if (ni == 0) return;
  if (g_log && nv > 0) {
    ImRect bb(m.vertices[0].pos, m.vertices[0].pos);
    for (const auto& v : m.vertices) bb.Add(v.pos);
    // A mesh can hold many colours; the record carries that of the first vertex.
    note(PaintRecord::Kind::Mesh, bb.Min, bb.Max, shown(m.vertices[0].color), 0, min_, max_);
  }
  Scope s(list_, min_, max_);
  // The font texture's white pixel leaves the vertex colours unchanged.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  const float f = fade();
  const auto col = [f](Color32 c) { return (f < 1.0f ? c.times(f) : c).to_imgui(); };
  // Small meshes go in whole; larger ones (past the 16-bit index range) triangle by triangle.
  const bool whole = nv < 60000 && std::all_of(m.indices.begin(), m.indices.begin() + ni,
                                                [nv](uint32_t i) { return i < nv; });
  if (whole) {
    list_->PrimReserve(int(ni), int(nv));
    // Read after PrimReserve, which may begin a new vertex range and restart this counter. The
    // reserved space must then be filled exactly.
    const ImDrawIdx base = ImDrawIdx(list_->_VtxCurrentIdx);
    for (const auto& v : m.vertices) list_->PrimWriteVtx(v.pos, uv, col(v.color));
    for (size_t i = 0; i < ni; ++i) list_->PrimWriteIdx(ImDrawIdx(base + m.indices[i]));
    return;
  }
  for (size_t i = 0; i + 2 < ni; i += 3) {
    const uint32_t t[3] = {m.indices[i], m.indices[i + 1], m.indices[i + 2]};
    // Tested before reserving, since reserved space that stays unwritten would be drawn as
    // garbage. With no vertices at all, every triangle ends here.
    if (t[0] >= nv || t[1] >= nv || t[2] >= nv) continue;  // an index pointing at nothing
    list_->PrimReserve(3, 3);
    const ImDrawIdx base = ImDrawIdx(list_->_VtxCurrentIdx);
    // Each triangle writes its own three vertices, so its indices stay small however large the
    // mesh is.
    for (uint32_t k : t) list_->PrimWriteVtx(m.vertices[k].pos, uv, col(m.vertices[k].color));
    for (int k = 0; k < 3; ++k) list_->PrimWriteIdx(ImDrawIdx(base + k));
  }
}

FontUse font_use(FontId font) {
  Kit* k = kit_of(ImGui::GetCurrentContext());
  // Without a kit or its fonts, the toolkit's current font stands in at the requested size.
  if (!k || !k->fonts) return {ImGui::GetFont(), font.size};
  FontUse u = k->fonts->use(font);
  if (!u.font) u.font = ImGui::GetFont();
  return u;
}

ImVec2 measure_text(std::string_view text, FontId font) {
  const FontUse u = font_use(font);
  if (!u.font) return ImVec2(0, 0);
  // FLT_MAX and 0 turn off the width limit and wrapping. Passing the end pointer means the view
  // needs no terminating zero.
  return u.font->CalcTextSizeA(u.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

std::string fit_text(std::string_view text, FontId font, float width, bool* cut) {
  if (cut) *cut = false;
  if (text.empty() || measure_text(text, font).x <= width) return std::string(text);
  if (cut) *cut = true;
  // Where each UTF-8 character after the first starts: a cut falls only there.
  std::vector<std::size_t> ends;
  // Continuation bytes have the form 10xxxxxx and are passed over. For a one-byte character, a
  // three-byte one and another one-byte one, the offsets are 1 and 4.
  for (std::size_t i = 1; i < text.size(); ++i)
    if ((uint8_t(text[i]) & 0xC0) != 0x80) ends.push_back(i);
  // The first `k` characters, without the spaces they end in, and the dots.
  const auto with_dots = [&](std::size_t k) {
    std::string_view start = text.substr(0, k == 0 ? 0 : ends[k - 1]);
    while (!start.empty() && start.back() == ' ') start.remove_suffix(1);
    return std::string(start) + "...";
  };
  // Bisected, as a longer start is never narrower: a long text costs a few measurements.
  // `lo` characters fit with the dots (or are none); more than `hi` do not.
  std::size_t lo = 0, hi = ends.size();
  // For seven characters of which three fit with the dots, hi starts at 6 and the tries are 3
  // (fits), 5 and 4 (too wide), leaving lo at 3.
  while (lo < hi) {
    // Rounded up so that lo = mid always advances; rounded down, lo 0 and hi 1 would repeat
    // forever.
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (measure_text(with_dots(mid), font).x <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  // With lo at 0 this is the dots alone, even where they are wider than the width.
  return with_dots(lo);
}

ImRect Painter::text(ImVec2 pos, Anchor anchor, std::string_view text, FontId font,
                     Color32 c) const {
  c = shown(c);
  const FontUse u = font_use(font);
  if (!u.font) return ImRect(pos, pos);
  const ImVec2 size =
      u.font->CalcTextSizeA(u.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  const ImVec2 off = anchor_offset(anchor, size);
  // Snapped to whole points, so the returned box can sit up to half a point off the exact anchor
  // position.
  const ImVec2 at(std::round(pos.x + off.x), std::round(pos.y + off.y));
  note(PaintRecord::Kind::Text, at, ImVec2(at.x + size.x, at.y + size.y), c, font.size, min_, max_, text);
  Scope s(list_, min_, max_);
  list_->AddText(u.font, u.size, at, c.to_imgui(), text.data(), text.data() + text.size());
  return ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
}

void Painter::text_rotated(ImVec2 pos, Anchor anchor, float angle, std::string_view text,
                           FontId font, Color32 c) const {
  // Vertices from this index on belong to the text about to be drawn; earlier ones must not turn.
  const int first = list_->VtxBuffer.Size;
  this->text(pos, anchor, text, font, c);
  const float cs = std::cos(angle), sn = std::sin(angle);
  for (int i = first; i < list_->VtxBuffer.Size; ++i) {
    ImVec2& p = list_->VtxBuffer[i].pos;
    const float x = p.x - pos.x, y = p.y - pos.y;
    // With y pointing down, a positive angle turns clockwise: at a quarter turn, a vertex 10 to
    // the right of `pos` lands 10 below it.
    p = ImVec2(pos.x + x * cs - y * sn, pos.y + x * sn + y * cs);
  }
}

}  // namespace deckwork
