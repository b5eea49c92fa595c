/*
 * Draws voice spectra as curves or segmented bars, single sample traces, and a scrolling output
 * wave. Band levels pass through update_peaks into the peaks member, which adds a slow fall and a
 * held peak; show and show_bars draw from that member and request a repaint while it is still
 * moving. Each of those two advances the decay by the frame time, so using both on one Scope in a
 * frame makes it fall twice as fast. The trace and wave functions keep no state between frames.
 */
#include "deckwork/scope/scope.h"

#include "deckwork/kit.h"
#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>

namespace deckwork {

namespace {

Painter area_painter(const ImRect& r) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  return Painter::window(r.Min, r.Max).clipped(w->ClipRect.Min, w->ClipRect.Max);
}

// Lines climb at 45 degrees, 10 units apart. Starting one height left of the rectangle covers its
// upper left corner too; the ends that stick out are left to the painter's clip.
void hatch(const Painter& p, const ImRect& r) {
  const float H = r.GetHeight();
  for (float q = r.Min.x - H; q < r.Max.x; q += 10)
    p.line(ImVec2(q, r.Max.y), ImVec2(q + H, r.Min.y), 1, Color32::premultiplied(30, 31, 34, 42));
}

// The negated test sends NaN to 0 along with zero and negatives. The upper cap keeps the float
// within uint32_t, since converting an out-of-range value is undefined.
uint32_t round_count(float v) {
  const float r = std::round(v);
  if (!(r > 0)) return 0;
  return r >= 4e9f ? 4000000000u : uint32_t(r);
}

}  // namespace

namespace scope {

// One point per two units of width: 600 gives 300, while 100 gives 50 and is raised to 64.
uint32_t points_for_width(float width) { return safe_clamp(round_count(width * 0.5f), 64u, 1024u); }

// Takes the 4-unit gaps between panels off the width, then allows about 22 units per bar: 600 over
// 3 panels is 592 / 3 / 22 = 8.97, so 9.
uint32_t bars_per_panel(float width, uint32_t panels) {
  const float p = float(std::max(panels, 1u));
  return safe_clamp(round_count((width - (p - 1) * 4) / p / 22), 8u, 64u);
}

// A voice beyond the end of the hidden list counts as shown, so the list may be shorter than the
// number of voices.
std::vector<size_t> shown_voices(const std::vector<bool>& hidden, size_t voices) {
  std::vector<size_t> out;
  for (size_t i = 0; i < voices; ++i)
    if (!(i < hidden.size() && hidden[i])) out.push_back(i);
  return out;
}

// The original voice index travels with the colour because paint_bars uses it to look up peaks and
// to choose the column in split mode.
std::vector<std::pair<size_t, Color32>> shown_voice_colours(const std::vector<bool>& hidden,
                                                            const std::vector<Color32>& colours) {
  std::vector<std::pair<size_t, Color32>> out;
  for (size_t i : shown_voices(hidden, colours.size())) out.emplace_back(i, colours[i]);
  return out;
}

// Allows about 5 units per segment inside 3-unit margins: a height of 96 gives 90 / 5 = 18. NaN
// and small heights give 4, and the cap of 40 is applied before the conversion to int.
int segments_for(float H) {
  const float q = (H - 6) / 5;
  const int s = q < 5 || std::isnan(q) ? 4 : int(std::min(q, 40.0f));
  return std::max(s, 4);
}

// Builds one mesh of unlit and lit segments. With split 1 the given voices share each bar and
// their colours mix; with a larger split each bar has one column per voice index, and the column
// of a voice left out of the list stays unlit.
void paint_bars(const std::vector<std::vector<PeakCell>>& peaks, const Painter& p, const ImRect& rect,
                const std::vector<std::pair<size_t, Color32>>& voices, size_t split) {
  const size_t B = peaks.empty() ? 0 : peaks[0].size();
  const float x0 = rect.Min.x, y1 = rect.Max.y, H = rect.GetHeight();
  const float inner = x0 + 3;
  const float slot = (rect.Max.x - 3 - inner) / float(std::max<size_t>(B, 1));
  const float gap = slot >= 8 ? 2 : 1;
  const int s = segments_for(H);
  const float pitch = (H - 6) / float(s);
  split = std::max<size_t>(split, 1);
  // Each column gives up 1 unit on its right as a gap, and the added 1 makes up for the last one:
  // slot 22, gap 2 and split 3 give columns 7 apart, ending at 6, 13 and 20.
  const float sub = (slot - gap + 1) / float(split);
  const float ppp = kit().pixels_per_point > 0 ? kit().pixels_per_point : 1;
  // Rounds to whole physical pixels. Neighbouring cells snap the same shared edge, so the gap
  // between them stays even at fractional scales.
  const auto snap = [ppp](float v) { return std::round(v * ppp) / ppp; };
  std::vector<MeshVertex> vs;
  std::vector<uint32_t> idx;
  vs.reserve(B * split * size_t(s) * 4);
  idx.reserve(B * split * size_t(s) * 6);
  for (size_t u = 0; u < B; ++u) {
    const float R = inner + float(u) * slot;
    for (size_t c = 0; c < split; ++c) {
      const float xa = snap(R + float(c) * sub), xb = snap(R + float(c + 1) * sub) - 1;
      for (int f = 0; f < s; ++f) {
        const float ya = snap(y1 - 3 - float(f + 1) * pitch) + 1, yb = snap(y1 - 3 - float(f) * pitch);
        int sr = 0, sg = 0, sb = 0, m = 0, lit = 0;
        for (size_t k = 0; k < voices.size(); ++k) {
          const auto& [vi, col] = voices[k];
          if (split > 1 && vi != c) continue;
          if (vi >= peaks.size() || u >= peaks[vi].size()) continue;
          const PeakCell& cell = peaks[vi][u];
          // Segments count from the bottom. With 18 segments, level 0.5 lights 0 to 8 and peak
          // 0.75 rounds to 14, lighting segment 13 alone. A peak that rounds to zero matches no
          // segment.
          const bool on = float(f) < std::round(cell.level * float(s)) || float(f + 1) == std::round(cell.peak * float(s));
          if (!on) continue;
          ++lit;
          sr += col.r, sg += col.g, sb += col.b;
          m = std::max({m, int(col.r), int(col.g), int(col.b)});
        }
        Color32 colour = Color32::premultiplied(10, 10, 10, 10);
        if (lit) {
          // Scales the summed channels so the largest equals the brightest input channel: red plus
          // green gives full yellow, and two voices of 200, 100, 0 give 200, 100, 0 again instead
          // of growing brighter. The 1 avoids dividing by zero when the lit colours are black.
          const float S = float(std::max({sr, sg, sb, 1}));
          const auto ch = [&](int v) { return uint8_t(safe_clamp(std::round(float(v) * float(m) / S), 0.0f, 255.0f)); };
          colour = Color32::rgb(ch(sr), ch(sg), ch(sb));
        }
        const uint32_t b = uint32_t(vs.size());
        vs.push_back({ImVec2(xa, ya), colour});
        vs.push_back({ImVec2(xb, ya), colour});
        vs.push_back({ImVec2(xb, yb), colour});
        vs.push_back({ImVec2(xa, yb), colour});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(b + i);
      }
    }
  }
  p.mesh({vs, idx});
}

Response show_trace(const TraceOptions& o, const Theme& t, const std::vector<int16_t>& smp,
                    Color32 colour, float gain) {
  const Response r = area("scope_trace", ImVec2(0, o.height), Sense::Click);
  const ImRect& b = r.rect;
  const Painter p = area_painter(b);
  const float left = b.Min.x, top = b.Min.y, bottom = b.Max.y, W = b.GetWidth(), H = b.GetHeight();
  const float mid = (top + bottom) / 2;
  p.rect_filled(b.Min, b.Max, Rounding::all(3), t.inset);
  p.line(ImVec2(left, mid), ImVec2(b.Max.x, mid), 1, Color32::premultiplied(18, 18, 18, 18));
  if (o.dimmed) colour = colour.linear_times(0.28f);
  const size_t count = smp.size();
  if (count >= 2) {
    const float Wm = std::max(W, 1.0f);
    const size_t N = size_t(Wm);
    std::vector<ImVec2> pts;
    pts.reserve(N + 1);
    if (!o.envelope) {
      size_t k = 0;
      // Looks for a rising zero crossing in the first half, so a repeating wave starts at the same
      // phase each frame and at least half the samples remain to draw. Without a crossing the
      // trace starts at sample 0.
      for (size_t i = 1; i < count / 2 + (count % 2); ++i)
        if (2 * i < count && smp[i - 1] < 0 && smp[i] >= 0) {
          k = i;
          break;
        }
      for (size_t j = 0; j <= N; ++j) {
        const size_t index = k + size_t(float(j) / Wm * float(count - k));
        // The last point (j = N) maps one past the end: it takes the last sample rather than
        // dropping to the centre line.
        const float v = float(smp[std::min(index, count - 1)]) / 32768.0f;
        pts.emplace_back(left + float(j), mid - safe_clamp(v * gain, -1.0f, 1.0f) * (H / 2 - 2));
      }
      p.polyline(pts, 1.5f, colour, false);
    } else {
      const float base = bottom - 1, span = H - 2;
      for (size_t j = 0; j <= N; ++j) {
        const size_t S = std::min(count - 1, size_t(float(j) / Wm * float(count)));
        // At least one sample falls in each column, even when the area is wider than the data.
        // With 1000 samples over 400 units, column 0 covers 0 to 2 and column 1 starts at 2, so
        // rounding skips nothing.
        const size_t E = safe_clamp(size_t(std::ceil(float(j + 1) / Wm * float(count))), S + 1, count);
        int16_t lo = smp[S], hi = smp[S];
        for (size_t i = S; i < E; ++i) lo = std::min(lo, smp[i]), hi = std::max(hi, smp[i]);
        // The envelope rises from the bottom edge, so negative samples are flattened to the base
        // line.
        const float l = safe_clamp(float(lo) / 32768.0f * gain, 0.0f, 1.0f);
        const float h = safe_clamp(float(hi) / 32768.0f * gain, 0.0f, 1.0f);
        const float x = left + float(j);
        p.line(ImVec2(x, base - l * span), ImVec2(x, base - h * span), 1, colour);
        pts.emplace_back(x, base - h * span);
      }
      p.polyline(pts, 1.5f, colour, false);
    }
  }
  // Hatching comes last so that it lies over the dimmed trace.
  if (o.dimmed) hatch(p, b);
  return r;
}

// Reads v as pairs, two values per time slot, with the last pair at slot end - 1. The right edge
// stands for position, capped at end, and o.window slots span the width, so the wave moves left as
// position grows. An odd last value is ignored.
Response show_output_wave(const WaveOptions& o, const Theme& t, const std::vector<int16_t>& v,
                          uint64_t end, double position, Color32 stroke, Color32 outline,
                          Color32 centre, float gain) {
  const Response r = area("scope_wave", ImVec2(0, o.height), Sense::Click);
  const ImRect& b = r.rect;
  const Painter p = area_painter(b);
  const float left = b.Min.x, top = b.Min.y, right = b.Max.x, bottom = b.Max.y;
  const float W = b.GetWidth(), H = b.GetHeight(), mid = (top + bottom) / 2;
  p.rect_filled(b.Min, b.Max, Rounding::all(3), t.inset);
  for (float f : {0.25f, 0.5f, 0.75f}) p.line(ImVec2(left + W * f, top), ImVec2(left + W * f, bottom), 1, t.border_hi);
  for (float f : {0.25f, 0.75f}) p.line(ImVec2(left, top + H * f), ImVec2(right, top + H * f), 1, t.border_hi);
  p.line(ImVec2(left, mid), ImVec2(right, mid), 1, centre);
  if (v.size() < 2) return r;
  const size_t P = v.size() / 2;
  const double G = double(W) / double(std::max<uint64_t>(o.window, 1));
  const double pos = std::min(position, double(end));
  std::vector<ImVec2> firsts, seconds;
  firsts.reserve(P), seconds.reserve(P);
  for (size_t i = 0; i < P; ++i) {
    // Computed in double because the unsigned end - P would wrap whenever there are more pairs
    // than end. With G = 2, end 1000 and 300 pairs, the first lies 600 units left of the right
    // edge and the last 2.
    const double slot = double(end) - double(P) + double(i);
    const float x = right - float((pos - slot) * G);
    const float a = safe_clamp(float(v[2 * i]) / 32768.0f * gain, -1.0f, 1.0f);
    const float bb = safe_clamp(float(v[2 * i + 1]) / 32768.0f * gain, -1.0f, 1.0f);
    const ImVec2 pa(x, mid - a * (H / 2 - 1)), pb(x, mid - bb * (H / 2 - 1));
    // A stroke is as wide as its slot, but at least 1, so zoomed-in strokes meet without gaps.
    p.line(pb, pa, std::max(float(G), 1.0f), stroke);
    firsts.push_back(pa), seconds.push_back(pb);
  }
  p.polyline(seconds, 1, outline, false);
  p.polyline(firsts, 1, outline, false);
  return r;
}

}  // namespace scope

// Levels rise at once and fall by 1.6 per second. A peak holds for 0.45 seconds after the level
// last reached it, then falls by 0.9 per second but not below the level. Returns true while some
// level is above its input or some peak above its level.
bool Scope::update_peaks(const Bands& bands, float dt) {
  if (bands.empty() && peaks.empty()) return false;
  const size_t nb = bands.empty() ? 0 : bands[0].size();
  // A change in the number of voices or bands discards the old decay state, since its cells would
  // no longer match.
  if (bands.size() != peaks.size() || (!peaks.empty() && nb != peaks[0].size()))
    peaks.assign(bands.size(), std::vector<PeakCell>(nb));
  // Limiting the step to 0.1 seconds means that a long stall lowers a level by at most 0.16 in one
  // frame.
  dt = std::isnan(dt) ? 0.0f : safe_clamp(dt, 0.0f, 0.1f);
  bool moving = false;
  for (size_t i = 0; i < bands.size(); ++i) {
    for (size_t j = 0; j < std::min(bands[i].size(), peaks[i].size()); ++j) {
      PeakCell& c = peaks[i][j];
      const float v = bands[i][j];
      // A NaN input passes through both max calls because it is their first argument; the check
      // below then turns it into 0.
      float l = std::isnan(c.level) ? v : std::max(v, c.level - 1.6f * dt);
      l = std::max(l, 0.0f);
      if (std::isnan(l)) l = 0;
      c.level = l;
      if (c.level >= c.peak) {
        c.peak = c.level, c.hold = 0.45f;
      } else if (c.hold > 0) {
        c.hold -= dt;
      } else {
        c.peak = std::max(c.peak - 0.9f * dt, c.level);
      }
      moving = moving || c.level > v || c.peak > c.level;
    }
  }
  return moving;
}

Response Scope::show(const Theme& t, const Bands& bands, const std::vector<Color32>& colours,
                     const std::vector<bool>& hidden, const std::vector<FreqMark>& freq,
                     const std::vector<LevelMark>& levels) {
  // Must run before the drawing below, which reads the cells it resizes and updates.
  if (update_peaks(bands, ImGui::GetIO().DeltaTime)) kit().repaint = true;
  const Response r = area("scope_fft", ImVec2(0, height), Sense::Click);
  const ImRect& b = r.rect;
  const Painter p = area_painter(b);
  const float left = b.Min.x, top = b.Min.y, bottom = b.Max.y, W = b.GetWidth(), H = b.GetHeight();
  const float G = H - 4;
  // Level 0 lies 1 unit below the bottom edge and level 1 lies 5 below the top: with a height of
  // 100, 101 - 96 = 5.
  auto y_of = [&](float l) { return bottom + 1 - l * G; };
  p.rect_filled(b.Min, b.Max, Rounding::all(3), t.inset);
  for (const FreqMark& m : freq) {
    const float x = std::round(left + m.position * W);
    p.line(ImVec2(x, top), ImVec2(x, bottom), 1, Color32::premultiplied(16, 16, 16, 16));
  }
  for (const LevelMark& m : levels) {
    const float y = std::round(y_of(m.level));
    p.line(ImVec2(left, y), ImVec2(b.Max.x, y), 1, Color32::premultiplied(12, 12, 12, 12));
  }
  // Limited to the shorter of the two lists, so each index is valid in both peaks and colours.
  const auto shown = scope::shown_voices(hidden, std::min(peaks.size(), colours.size()));
  std::vector<std::vector<ImVec2>> curves;
  for (size_t vi : shown) {
    const auto& cells = peaks[vi];
    std::vector<ImVec2> pts;
    for (size_t i = 0; i < cells.size(); ++i)
      pts.emplace_back(left + (float(i) + 0.5f) / float(cells.size()) * W, y_of(cells[i].level));
    if (pts.size() >= 2) {
      const Color32 fill = colours[vi].linear_times(0.16f);
      std::vector<MeshVertex> vs;
      std::vector<uint32_t> idx;
      // Each curve point gets a partner on the bottom edge, at indices 2i and 2i + 1; every
      // neighbouring pair of points then forms two triangles, the first pair being 0, 2, 3 and 0,
      // 3, 1.
      for (size_t i = 0; i < pts.size(); ++i) {
        vs.push_back({pts[i], fill});
        vs.push_back({ImVec2(pts[i].x, bottom), fill});
      }
      for (uint32_t i = 0; i + 1 < pts.size(); ++i)
        for (uint32_t k : {2 * i, 2 * i + 2, 2 * i + 3, 2 * i, 2 * i + 3, 2 * i + 1}) idx.push_back(k);
      p.mesh({vs, idx});
    }
    // Stored even when too short to fill, so that curves[k] stays matched to shown[k]. Strokes
    // wait until all fills are done, so no fill covers another voice's line.
    curves.push_back(std::move(pts));
  }
  for (size_t k = 0; k < shown.size(); ++k) p.polyline(curves[k], 1.5f, colours[shown[k]], false);
  const FontId f = FontId{kProportional, 9 * ui_scale()};
  for (const FreqMark& m : freq)
    if (!m.label.empty())
      p.text(ImVec2(std::round(left + m.position * W) + 3, bottom - 2), Anchor::LeftBottom, m.label, f, t.text_dim);
  for (const LevelMark& m : levels) {
    if (m.label.empty()) continue;
    const float y = std::round(y_of(m.level));
    // A label hangs below its line, so one that would run past the bottom edge is skipped.
    if (y + 1 + measure_text(m.label, f).y > bottom) continue;
    p.text(ImVec2(left + 3, y + 1), Anchor::LeftTop, m.label, f, t.text_dim);
  }
  return r;
}

Response Scope::show_bars(const Theme& t, const Bands& bands, const std::vector<Color32>& colours,
                          const std::vector<bool>& hidden, uint8_t kind) {
  if (update_peaks(bands, ImGui::GetIO().DeltaTime)) kit().repaint = true;
  const Response r = area("scope_bars", ImVec2(0, height), Sense::Click);
  const ImRect& b = r.rect;
  const Painter p = area_painter(b);
  const size_t n = std::min(peaks.size(), colours.size());
  // Kind 2 gives each voice its own panel and keeps hidden ones, dimmed and hatched. Other kinds
  // share one area and leave hidden voices out: kind 1 splits each bar by voice, the rest mix
  // colours.
  if (kind == 2) {
    const float pw = (b.GetWidth() - float(n > 0 ? n - 1 : 0) * 4) / float(std::max<size_t>(n, 1));
    for (size_t i = 0; i < n; ++i) {
      const ImRect panel(b.Min.x + float(i) * (pw + 4), b.Min.y, b.Min.x + float(i) * (pw + 4) + pw, b.Max.y);
      // Clipping to the panel keeps the hatch lines, which start outside it, off the neighbouring
      // panels.
      const Painter pp = p.clipped(panel.Min, panel.Max);
      const bool hid = i < hidden.size() && hidden[i];
      pp.rect_filled(panel.Min, panel.Max, Rounding::all(3), t.inset);
      scope::paint_bars(peaks, pp, panel, {{i, hid ? colours[i].linear_times(0.28f) : colours[i]}}, 1);
      if (hid) hatch(pp, panel);
    }
  } else {
    p.rect_filled(b.Min, b.Max, Rounding::all(3), t.inset);
    scope::paint_bars(peaks, p, b, scope::shown_voice_colours(hidden, std::vector<Color32>(colours.begin(), colours.begin() + ptrdiff_t(n))),
                      kind == 1 ? n : 1);
  }
  return r;
}

}  // namespace deckwork
