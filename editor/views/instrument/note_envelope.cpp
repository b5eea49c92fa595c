/*
 * Draws a strip showing one note's envelope and lets the user drag its gate-off marker to choose
 * another hold. A played run is first reduced to a cache with one entry per pixel column: the
 * level traced, the lowest and highest level possible, and the gate edges. Drawing reuses that
 * cache until the run or the column count changes. Cycles count from the start of the run and
 * become pixels relative to the cache's start. A drag lives in the kit's temp store between
 * frames, and its result is returned once, in the frame the drag stops.
 */
#include "views/instrument/note_envelope.h"

#include "sidcore/render/envelope.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace instrument {

using deckwork::Anchor;
using deckwork::Painter;

namespace {

// This is the PAL C64 clock, 985,248 cycles a second, so the lateness in ms holds for that clock.
constexpr double kCyclesPerMs = 985.248;

// An empty line is measured as a space so that it keeps a line's height. The status line is drawn
// with the same rule, which keeps the reserved and the drawn heights in step.
float wrapped_height(const std::string& text, deckwork::FontId font, float width) {
  float h = 0;
  for (const std::string& l : wrapped_lines(text, font, width)) h += deckwork::measure_text(l.empty() ? " " : l, font).y;
  return h;
}

std::string ms_text(double ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f", ms);
  return b;
}

// The phrase of one edge, none when it is on time.
std::optional<std::string> edge_phrase(const StripEdge& e, const char* what) {
  const auto [lo, hi] = edge_lateness(e);
  // Under 1 ms counts as on time. lateness_sentence uses the same limit for its warning flag, so
  // the two must change together.
  if (hi < 1) return std::nullopt;
  const std::string w(what);
  // A spread below 1 ms is given as one figure: 5.2 to 5.9 ms reads "5 ms late".
  if (lo >= 1 && hi - lo < 1) return "the " + w + " starts " + ms_text(lo) + " ms late";
  if (lo >= 1) return "the " + w + " starts " + ms_text(lo) + "-" + ms_text(hi) + " ms late";
  return "the " + w + " may start up to " + ms_text(hi) + " ms late";
}

}  // namespace

// Fills each line greedily, breaking at spaces. A single word wider than the width stays whole on
// its own line, and the result has at least one line, even for empty text.
std::vector<std::string> wrapped_lines(const std::string& text, deckwork::FontId font, float width) {
  std::vector<std::string> lines{""};
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
    if (!lines.back().empty() && deckwork::measure_text(joined, font).x > width) lines.push_back(word);
    else lines.back() = joined;
    at = end + 1;
  }
  return lines;
}

// Finds the first two frames, from the given one on, where the step number rises; a fall or a
// repeat is passed over. The search begins at 1 at the earliest because each frame is compared
// with the one before. Fewer than two rises give nothing.
std::optional<std::pair<uint64_t, uint64_t>> step_frames(const still::StillRun& run, uint64_t from) {
  std::optional<uint64_t> first;
  for (uint64_t f = std::max<uint64_t>(from, 1); f < run.lanes.size(); ++f) {
    if (run.lanes[f].step <= run.lanes[f - 1].step) continue;
    if (first) return std::make_pair(*first, f);
    first = f;
  }
  return std::nullopt;
}

// The cycles count from the start of first_frame, not of the run. Each frame holds 128 samples:
// sample 300 lies two frames on, at index 44. Moments past the run's end read as 0, so the result
// has one level per cycle asked for.
std::vector<uint8_t> trace_levels(const still::StillRun& run, uint64_t first_frame, std::span<const uint64_t> cycles) {
  std::vector<uint8_t> out;
  out.reserve(cycles.size());
  for (uint64_t c : cycles) {
    const uint64_t sample = c * 128 / kStripFrameCycles;
    const uint64_t frame = first_frame + sample / 128;
    out.push_back(frame < run.chip.size() && run.voice < 3 ? run.chip[frame][run.voice][sample % 128].envelope : 0);
  }
  return out;
}

EnvStripCache build_strip_cache(std::shared_ptr<const still::StillRun> run_ptr, uint32_t columns, uint32_t frames_per_step) {
  EnvStripCache c;
  c.run = run_ptr;
  c.columns = columns;
  if (!run_ptr) return c;
  const still::StillRun& run = *run_ptr;
  const uint64_t F = run.frames.size();
  const uint64_t view_frame = run.view_span().first;
  uint64_t end = F * kStripFrameCycles;
  const uint64_t start = std::min(view_frame * kStripFrameCycles, end);
  // The voice's own control and envelope writes over the whole run.
  std::vector<envelope::Write> kept;
  // Each voice has seven registers, and offsets 4 to 6 are control, attack/decay and
  // sustain/release. Register 11 is 7 + 4, the control of voice 1 counted from 0. Registers from
  // 21 up belong to no voice.
  for (const still::Write& w : run.writes(0, float(F)))
    if (w.reg < 21 && w.reg / 7 == run.voice && w.reg % 7 >= 4) kept.push_back({w.time, w.reg, w.value});
  if (run.gate_off_frame) {
    const uint64_t G = *run.gate_off_frame * kStripFrameCycles;
    // The view runs past gate-off by one and a half times the held part, if the run is that long.
    // With start at frame 0 and gate-off at frame 10 it ends at frame 25.
    end = std::min(end, G + (G > start ? G - start : 0) * 3 / 2);
  }
  // At least one cycle remains, so end - start can neither wrap nor be zero.
  end = std::max(end, start + 1);
  c.start = start;
  c.end = end;
  std::vector<uint64_t> at(columns);
  std::vector<uint32_t> at32(columns);
  for (uint32_t i = 0; i < columns; ++i) {
    // Each column reads the moment at its middle: for 1,000 cycles over 10 columns, the first
    // reads 50 cycles after start.
    at[i] = start + uint64_t(double(end - start) * (double(i) + 0.5) / double(columns));
    at32[i] = uint32_t(at[i]);
  }
  // The band starts where the note's envelope settings are written, else at the note's frame.
  const uint64_t f = run.note_frame;
  uint64_t band_start = f * kStripFrameCycles;
  // Offset 4 is skipped, so a gate write alone does not move the band's start. Writes after the
  // note's own frame do not count either.
  for (const envelope::Write& w : kept)
    if (w.reg % 7 != 4 && w.cycle >= start && w.cycle < (f + 1) * kStripFrameCycles) {
      band_start = w.cycle;
      break;
    }
  const envelope::Spread s = envelope::spread(kept, uint8_t(run.voice), at32, 64, uint32_t(band_start));
  c.lowest = s.lowest;
  c.highest = s.highest;
  std::vector<uint64_t> rel(columns);
  // trace_levels counts from the view's first frame, so start is taken off; column i then shows
  // the same moment in the trace and in the band.
  for (uint32_t i = 0; i < columns; ++i) rel[i] = at[i] - start;
  c.level = trace_levels(run, view_frame, rel);
  // Takes the first gate-on from the note's frame onward, then the first gate-off after it. Later
  // gates in the run are ignored.
  for (const envelope::GateEvent& e : s.events) {
    if (!c.gate_on) {
      if (e.gate && e.cycle >= f * kStripFrameCycles) c.gate_on = StripEdge{e.cycle, e.shortest, e.longest, e.period};
    } else if (!e.gate && e.cycle > c.gate_on->cycle) {
      c.gate_off = StripEdge{e.cycle, e.shortest, e.longest, e.period};
      break;
    }
  }
  // The distance between the next two step rises gives the step's length: rises at frames 6 and 12
  // make 6 frames. The caller's figure, at least 1, serves when the run is too short to show both.
  const auto two = step_frames(run, f + 1);
  const uint64_t frames = two ? two->second - two->first : std::max<uint32_t>(frames_per_step, 1);
  c.cycles_per_step = frames * kStripFrameCycles;
  return c;
}

// Lateness is the wait beyond the edge's normal period, in ms. The values become doubles before
// subtracting, so a wait shorter than the period goes negative and is raised to 0.
std::pair<double, double> edge_lateness(const StripEdge& e) {
  const double lo = std::max(double(e.shortest) - double(e.period), 0.0) / kCyclesPerMs;
  const double hi = std::max(double(e.longest) - double(e.period), 0.0) / kCyclesPerMs;
  return {lo, hi};
}

std::pair<std::string, bool> lateness_sentence(const std::optional<StripEdge>& gate_on, const std::optional<StripEdge>& gate_off) {
  if (!gate_on) return {"This instrument raises no gate of its own.", false};
  const std::optional<std::string> a = edge_phrase(*gate_on, "attack");
  const std::optional<std::string> r = gate_off ? edge_phrase(*gate_off, "release") : std::nullopt;
  const bool warn = edge_lateness(*gate_on).second >= 1 || (gate_off && edge_lateness(*gate_off).second >= 1);
  if (!a && !r) return {"The attack and the release start on time.", warn};
  // The phrase begins with "the", so dropping its first letter and putting "T" in front makes it
  // open a sentence.
  if (a && !r) return {"T" + a->substr(1) + ".", warn};
  if (a) return {"T" + a->substr(1) + "; at this hold, " + *r + ".", warn};
  return {"At this hold, " + *r + ".", warn};
}

std::optional<uint32_t> draw_note_strip(const NoteStripInputs& in, EnvStripCache& cache) {
  const deckwork::Theme& t = *in.theme;
  // A run of another instrument counts as none, and the placeholder is shown until the right one
  // arrives.
  const bool have = in.run && in.run->instrument == in.open;
  const deckwork::FontId f10 = deckwork::prop_font(10), f11 = deckwork::prop_font(11);
  // The header.
  std::string header = "ON A NOTE";
  if (have) header += "   hold " + std::to_string(in.run->hold) + (in.run->auto_hold ? " (auto)" : "");
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 sz = deckwork::measure_text(header, f11);
    Painter::window(at, ImVec2(at.x + sz.x + 2, at.y + sz.y + 2)).text(at, Anchor::LeftTop, header, f11, t.text_dim);
    ImGui::Dummy(sz);
    ImGui::Dummy(ImVec2(1, 2));
  }
  const float avail = ImGui::GetContentRegionAvail().x;
  // Room for a long warning is reserved whatever the status says, and in the placeholder too, so
  // what lies below does not jump as the text changes.
  const float status_h = wrapped_height(
      "The attack may start up to 33 ms late; at this hold, the release may start up to 33 ms late.", f10, avail);
  if (!have) {
    const deckwork::Response r = deckwork::area("envstrip", ImVec2(avail, 56), deckwork::Sense::Hover);
    const Painter p = Painter::window(r.rect.Min, r.rect.Max);
    p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(4), t.inset);
    p.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(4), 1, t.border);
    if (in.error) p.text(r.rect.GetCenter(), Anchor::Center, *in.error, f10, t.warn);
    else p.text(r.rect.GetCenter(), Anchor::Center, "playing the note ...", f10, t.text_dim);
    ImGui::Dummy(ImVec2(1, status_h));
    return std::nullopt;
  }
  const deckwork::Response r = deckwork::area("envstrip", ImVec2(avail, 56), deckwork::Sense::ClickAndDrag);
  const float left = r.rect.Min.x + 8, w = std::max(r.rect.GetWidth() - 16, 1.0f);
  const float y_top = r.rect.Min.y + 6, y_base = r.rect.Max.y - 6, h = y_base - y_top;
  const uint32_t columns = uint32_t(std::floor(w));
  // Runs are compared by pointer. The cache shares ownership of its run, so a new run cannot turn
  // up at the old address and pass for it.
  if (!cache.run || cache.run != in.run || cache.columns != columns)
    cache = build_strip_cache(in.run, columns, in.frames_per_step);
  cache.plot_left = left, cache.plot_width = w, cache.plot_top = y_top;
  const double span = double(std::max<uint64_t>(cache.end - cache.start, 1));
  auto x_of = [&](uint64_t c) { return left + w * float(double(c > cache.start ? c - cache.start : 0) / span); };
  // Pixels per step: 300 pixels showing 50 frames, at 6 frames a step, give 36.
  const float pps = w * float(double(cache.cycles_per_step) / span);
  // The gate-off marker's drag.
  deckwork::TempStore& store = deckwork::kit().temp;
  const ImGuiID hold_id = ImGui::GetID("envstrip_hold"), to_id = ImGui::GetID("envstrip_to");
  std::optional<uint32_t> chosen;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool mouse_known = ImGui::IsMousePosValid(&mouse);
  std::optional<float> marker_x;
  if (cache.gate_off) marker_x = x_of(cache.gate_off->cycle);
  if (marker_x) {
    // The grab is decided once, by where the press began. A drag begun elsewhere stores false and
    // cannot pick up the marker by crossing it.
    if (r.drag_started) store.insert(hold_id, std::abs(r.press_origin.x - *marker_x) <= 10);
    const bool* grabbed = store.get<bool>(hold_id);
    if (r.dragged && grabbed && *grabbed) {
      if (mouse_known) {
        // The hold comes from the run's own hold and the whole distance moved, so rounding does
        // not build up. At 36 pixels a step, hold 4 dragged 80 pixels gives 6.2, rounded to 6.
        const double to = double(in.run->hold) + double(r.pointer.x - r.press_origin.x) / std::max(double(pps), 1.0);
        store.insert(to_id, uint32_t(std::clamp(std::round(to), 1.0, 64.0)));
      } else {
        // Without a known mouse position the pending hold is dropped, and letting go then chooses
        // nothing.
        store.remove(to_id);
      }
    }
    if (r.drag_stopped && grabbed && *grabbed)
      if (const uint32_t* to = store.get<uint32_t>(to_id)) chosen = *to;
  }
  // The cleanup must follow the read of the chosen hold above. It stands outside the marker test,
  // so a drag also ends cleanly if the marker has gone.
  if (r.drag_stopped) {
    store.remove(hold_id);
    store.remove(to_id);
  }
  const bool* grabbed = store.get<bool>(hold_id);
  const bool holding = grabbed && *grabbed && r.dragged;
  const uint32_t* pending = holding ? store.get<uint32_t>(to_id) : nullptr;
  // Drawing.
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(4), t.inset);
  const std::array<float, 256>& loud = *in.loudness;
  // The channels are scaled by 90/255 to match the alpha of 90; adding 127 rounds to nearest, so
  // 200 becomes 71.
  const deckwork::Color32 band{uint8_t((t.warn.r * 90 + 127) / 255), uint8_t((t.warn.g * 90 + 127) / 255),
                               uint8_t((t.warn.b * 90 + 127) / 255), 90};
  for (uint32_t i = 0; i < cache.columns && i < cache.lowest.size(); ++i) {
    // Where lowest and highest meet the level is certain, and the trace alone shows it.
    if (cache.lowest[i] >= cache.highest[i]) continue;
    const float x = left + float(i) + 0.5f;
    p.line(ImVec2(x, y_base - h * loud[cache.lowest[i]]), ImVec2(x, y_base - h * loud[cache.highest[i]]), 1, band);
  }
  std::vector<ImVec2> pts;
  pts.reserve(cache.level.size());
  for (uint32_t i = 0; i < cache.level.size(); ++i) pts.emplace_back(left + float(i) + 0.5f, y_base - h * loud[cache.level[i]]);
  if (pts.size() >= 2) p.polyline(pts, 1.5f, in.current ? t.accent : t.text_dim, false);
  if (cache.gate_on) {
    const float x = x_of(cache.gate_on->cycle);
    p.line(ImVec2(x, y_top), ImVec2(x, y_base), 1, t.text_dim);
  }
  if (marker_x) {
    // The marker stays highlighted during a drag even when the mouse runs ahead of it or leaves
    // the strip.
    const bool near = holding || (mouse_known && r.rect.Contains(mouse) && std::abs(mouse.x - *marker_x) <= 10);
    if (near) deckwork::kit().cursor = deckwork::CursorShape::ResizeHorizontal;
    p.line(ImVec2(*marker_x, y_top), ImVec2(*marker_x, y_base), 1, t.accent);
    p.circle_filled(ImVec2(*marker_x, y_top + 4), near ? 5 : 4, t.panel);
    p.circle_stroke(ImVec2(*marker_x, y_top + 4), near ? 5 : 4, 1.5f, t.accent);
    if (pending) {
      // The marker itself stays at the played run's gate-off; this second line shows the pending
      // hold. From hold 4 to 6 at 36 pixels a step, it stands 72 pixels to the right.
      const float px = *marker_x + pps * (float(*pending) - float(in.run->hold));
      p.line(ImVec2(px, y_top), ImVec2(px, y_base), 1, t.accent.lightened(0.4f));
      p.text(ImVec2(px + 4, y_top), Anchor::LeftTop, "hold " + std::to_string(*pending), f10, t.text);
    }
  }
  p.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(4), 1, t.border);
  if (r.hovered && !holding)
    deckwork::tooltip(
        "One note as the chip plays it; the band is every level it could start from. Drag the gate-off "
        "marker for the hold.");
  // The status line, in its reserved height.
  const auto [sentence, warn] = lateness_sentence(cache.gate_on, cache.gate_off);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const Painter sp = Painter::window(at, ImVec2(at.x + avail, at.y + status_h + 2));
  float y = at.y;
  for (const std::string& line : wrapped_lines(sentence, f10, avail)) {
    sp.text(ImVec2(at.x, y), Anchor::LeftTop, line, f10, warn ? t.warn : t.text_dim);
    y += deckwork::measure_text(line.empty() ? " " : line, f10).y;
  }
  // The area takes the reserved height, not the height of the lines just drawn.
  const deckwork::Response s = deckwork::area("envstrip_status", ImVec2(avail, status_h), deckwork::Sense::Hover);
  if (s.hovered) deckwork::tooltip("Without hard restart, an attack can start up to 33 ms late.");
  return chosen;
}

}  // namespace instrument
