// The instrument panels: the column of foldable frames and the bodies of ENVELOPE (knobs,
// readouts, graph, Hard restart and Re-attack), INSTRUMENT (Gate lead, player flags,
// percussive mark), VIBRATO (source, knobs, Generator, Glide), PULSE and FILTER (source and
// sweep knobs, with the filter response) and SPEED TABLE.
#include "views/instrument/instrument_page.h"
#include "views/instrument/page_parts.h"
#include "views/instrument/panel_frame.h"
#include "views/instrument/speed_rows.h"

#include "mapping/texts.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/render/envelope.h"
#include "sidcore/render/analysis/filter_response.h"
#include "sidcore/store/lib_instr_panel.h"
#include "ui/number_field.h"

#include "deckwork/controls/knob.h"
#include "deckwork/controls/number_text.h"
#include "deckwork/controls/range_knob.h"
#include "deckwork/controls/section.h"
#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace instrument {

using deckwork::Anchor;
using deckwork::Painter;

namespace {

// The value is narrowed to float before formatting, so expect about seven significant digits at
// most.
std::string fixed(double v, int places) { return deckwork::type_in::fixed_text(float(v), places); }

// A text in lines that fit the panel's width, broken between words.
void colour_text(const std::string& text, float size, deckwork::Color32 c) {
  const deckwork::FontId font = deckwork::prop_font(size);
  // Eight points are held back at the right edge, and the floor of 40 keeps the wrapping workable
  // in a column that has almost no room left.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 8, 40.0f);
  for (const std::string& line : wrapped_lines(text, font, width)) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 sz = deckwork::measure_text(line, font);
    // The clip rectangle is two points larger than the measured line, and at least three wide even
    // when the line is empty, so glyph edges are not cut.
    Painter::window(at, ImVec2(at.x + std::max(sz.x, 1.0f) + 2, at.y + sz.y + 2)).text(at, Anchor::LeftTop, line, font, c);
    // The painter draws without moving the layout cursor. This dummy item takes up the line's
    // space so that the next line lands below it.
    ImGui::Dummy(ImVec2(sz.x, sz.y));
  }
}

void dim_text(const ListFrame& f, const std::string& text, float size) { colour_text(text, size, f.in.theme->text_dim); }

void space(float h) { ImGui::Dummy(ImVec2(1, h)); }

// A switch and its label in one row; true when either was clicked.
bool switch_row(const ListFrame& f, const char* label, bool on, const char* tip, bool enabled = true) {
  if (!enabled) ImGui::BeginDisabled();
  // The label is the ID scope for the two inner items, which are named alike in each row. Two rows
  // with the same label in one scope would share their IDs.
  ImGui::PushID(label);
  const deckwork::Response s = deckwork::Switch::show("switch", 30, 16, *f.in.theme, on);
  ImGui::SameLine();
  const deckwork::FontId font = deckwork::prop_font(12);
  const ImVec2 sz = deckwork::measure_text(label, font);
  const deckwork::Response l = deckwork::area("label", ImVec2(sz.x + 4, 16), deckwork::Sense::Click);
  Painter::window(l.rect.Min, l.rect.Max)
      .text(ImVec2(l.rect.Min.x, l.rect.GetCenter().y), Anchor::LeftCenter, label, font,
            enabled ? f.in.theme->text : f.in.theme->text_dim);
  if ((s.hovered || l.hovered) && tip && *tip) deckwork::tooltip(tip);
  ImGui::PopID();
  if (!enabled) ImGui::EndDisabled();
  // The row keeps no state: it reports the click, and the caller works out the flipped value and
  // writes it. A disabled row reports nothing.
  return enabled && (s.clicked || l.clicked);
}

// A byte knob over a float copy; the new byte, clamped.
// The width a knob's label needs beside its face, so that the label is never cut.
float knob_width(const char* label, float diameter) {
  // Two widths are compared: the one the knob class works out for itself, and the label measured
  // in the knob's label font plus six points. The wider one wins.
  return std::max(deckwork::Knob::width_for(label, diameter),
                  deckwork::measure_text(label, deckwork::prop_font(deckwork::knob::label_size(diameter))).x + 6);
}

uint8_t byte_knob(const ListFrame& f, const char* id, const char* label, uint8_t value, float lo, float hi,
                  float diameter, float min_width = 0) {
  // A caller may ask for more room to line up several knobs, but not for less than the label
  // needs.
  min_width = std::max(min_width, knob_width(label, diameter));
  float v = value;
  deckwork::Knob{.step = 1.0f, .value = v, .label = label, .unit = "", .max_text = "", .min = lo, .max = hi,
                 .diameter = diameter, .min_width = min_width, .hex = f.in.hex_data, .hex_caption = false}
      .show(id, *f.in.theme);
  // Untouched, the knob hands back the stored byte even where it lies outside the knob's range.
  if (std::isnan(v) || v == float(value)) return value;
  // The fraction is cut off, not rounded, and the small addition guards against float error:
  // 6.99995 becomes 7.00005 and gives 7, while 6.9 still gives 6. The clamp keeps the cast to a
  // byte in range.
  return uint8_t(std::clamp(std::trunc(v + 0.0001f), 0.0f, 255.0f));
}

// Works like byte_knob for 16-bit values, with three differences: the range starts at 0, the value
// is shown in hex whatever the page's setting, and the result is rounded to the nearest whole
// number.
uint16_t word_knob(const ListFrame& f, const char* id, const char* label, uint16_t value, float hi, float diameter) {
  float v = value;
  deckwork::Knob{.step = 1.0f, .value = v, .label = label, .unit = "", .max_text = "", .min = 0, .max = hi,
                 .diameter = diameter, .min_width = knob_width(label, diameter), .hex = true, .hex_caption = false}
      .show(id, *f.in.theme);
  // NaN and an untouched knob both give back the stored word, so a value above hi survives being
  // drawn and changes only when the knob is moved.
  if (std::isnan(v) || v == float(value)) return value;
  return uint16_t(std::clamp(std::round(v), 0.0f, 65535.0f));
}

std::optional<size_t> segmented(const ListFrame& f, const char* id, std::optional<size_t> now,
                                std::vector<std::string> labels, float height, const char* tip) {
  // With nothing selected the index is one past the last label, which matches no segment. It has
  // to be read before labels is moved into the control below.
  size_t sel = now.value_or(labels.size());
  const size_t before = sel;
  const deckwork::Response r = deckwork::Segmented{sel, std::move(labels), {}, {}, height}.show(id, *f.in.theme);
  if (r.hovered && tip) deckwork::tooltip(tip);
  // A result comes back only when the selection differs from the one passed in, so a click on the
  // segment that is already lit gives no value and causes no edit.
  if (sel != before) return sel;
  return std::nullopt;
}

// A framed button with its label; true when clicked.
bool text_button(const ListFrame& f, const char* label, const char* tip, bool lit = false) {
  const deckwork::Theme& t = *f.in.theme;
  const deckwork::FontId font = deckwork::prop_font(12);
  const ImVec2 sz = deckwork::measure_text(label, font);
  // The label is also the item's ID, so two buttons with the same text need different ID scopes.
  const deckwork::Response r = deckwork::area(label, ImVec2(sz.x + 16, sz.y + 8), deckwork::Sense::Click);
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), lit ? t.accent : r.hovered ? t.widget_hover : t.widget);
  p.text(r.rect.GetCenter(), Anchor::Center, label, font, lit ? t.text_strong : r.disabled ? t.text_dim : t.text);
  if (r.hovered && tip) deckwork::tooltip(tip);
  return r.clicked;
}

// Stores only the name for the undo step; the edit itself is made by the caller. There is one
// slot, so when several edits happen in one frame the last label stands.
void stage(ListFrame& f, const char* label) { f.st.pending_undo_label = label; }

// ---- The envelope graph

struct EnvLayout {
  // The x values are the screen positions where attack, decay, sustain and release end, x0 being
  // the start. ySus is the height of the sustain line, and k is the number of points per unit of
  // logarithmic time.
  float x0, xA, xD, xS, xR, top, bottom, ySus, k;
};

EnvLayout envelope_layout(const ImRect& inner, std::array<uint8_t, 4> n, std::optional<float> scale) {
  const double ta = attack_seconds(n[0]);
  // A stage with nothing to fall has no time and counts as 0, which gives it zero width: decay at
  // sustain 15 and release at sustain 0.
  const double td = decay_seconds(n[1], n[2]).value_or(0), tr = release_seconds(n[3], n[2]).value_or(0);
  // Times are drawn on a logarithmic scale so that milliseconds and seconds fit in one graph. 10
  // ms gives ln 2 = 0.69 and 1 s gives ln 101 = 4.62.
  const float wA = float(std::log1p(ta / 0.01)), wD = float(std::log1p(td / 0.01)), wR = float(std::log1p(tr / 0.01));
  const float W = inner.GetWidth(), H = inner.GetHeight();
  // The three timed stages share 80% of the width and the sustain plateau takes the other 20%. The
  // floor of 6.5 stops short envelopes from being stretched: at a width of 400, k is at most 320 /
  // 6.5 = 49.2, so 10 ms takes about 34 points. A scale passed in replaces this, and the curve may
  // then run past the right edge.
  const float k = scale ? *scale : 0.8f * W / std::max(wA + wD + wR, 6.5f);
  EnvLayout l{};
  l.x0 = inner.Min.x;
  l.xA = l.x0 + wA * k;
  l.xD = l.xA + wD * k;
  l.xS = l.xD + 0.2f * W;
  l.xR = l.xS + wR * k;
  l.top = inner.Min.y;
  l.bottom = inner.Max.y;
  // The nibble is scaled over 15, which agrees with the curve's levels over 255 because a nibble n
  // stands for level 17 * n: nibble 8 is level 136, and 136 / 255 equals 8 / 15.
  l.ySus = l.bottom - float(n[2]) / 15 * H;
  l.k = k;
  return l;
}

// Rate periods from level hi down to lo on the chip's exponential counter.
uint32_t steps(int hi, int lo) { return envelope::decay_time(uint8_t(hi), uint8_t(lo)); }

// Appends the falling curve between two levels. The start point is not added, so the caller must
// already have put it at the end of pts.
void curve_points(std::vector<ImVec2>& pts, float x_from, float x_to, int from, int to, const ImRect& inner) {
  auto y_of = [&](int level) { return inner.Max.y - float(level) / 255 * inner.GetHeight(); };
  // With no fall or no width, the end point alone is enough. Leaving here also keeps a total of
  // zero steps out of the division below.
  if (from <= to || x_to <= x_from) {
    pts.emplace_back(x_to, y_of(to));
    return;
  }
  // The whole fall in rate periods. Each level's share of it sets how far along x the curve has
  // come, so the slope flattens where the exponential counter slows down.
  const float total = float(steps(from, to));
  float sum = 0, last = x_from;
  for (int l = from; l > to; --l) {
    sum += float(envelope::exp_period(uint8_t(l)));
    const float x = x_from + sum / total * (x_to - x_from);
    // Points closer than one point in x to the last one are dropped, so a narrow stage does not
    // fill up with invisible segments. The final level is added in any case, which closes the
    // curve.
    if (l - 1 == to || x >= last + 1) {
      pts.emplace_back(x, y_of(l - 1));
      last = x;
    }
  }
}

// Tries all sixteen nibbles and keeps the one whose handle lands nearest the target, so the
// logarithmic layout needs no inverse. The comparison is strict: on a tie, or when every nibble
// gives the same x, the lowest one is returned.
uint8_t nearest_nibble(const std::function<float(uint8_t)>& x_of, float target) {
  uint8_t best = 0;
  float d = std::fabs(x_of(0) - target);
  for (uint8_t n = 1; n < 16; ++n)
    if (float e = std::fabs(x_of(n) - target); e < d) {
      d = e;
      best = n;
    }
  return best;
}

// Where each voice sounding the open instrument stands in its envelope: a line and a dot in the
// voice's colour, from the scope thread's newest level and state and the time in that state.
void follow_cursors(const ListFrame& f, const Painter& p, const EnvLayout& l, std::array<uint8_t, 4> n, const ImRect& inner) {
  bool any = false;
  // Leaves before any scope data is read when no voice plays the open instrument.
  for (const auto& v : f.in.voice_instrument) any = any || v == f.in.open;
  if (!any) return;
  // Whatever the two callbacks below do not fill stays empty, and a voice without a level gets no
  // cursor this frame.
  std::array<std::optional<uint8_t>, 3> level{};
  std::array<uint8_t, 3> state{};
  engine::SCOPE_READOUTS.envelope_history.try_with([&](auto& h) {
    if (!h) return;
    for (size_t v = 0; v < 3; ++v)
      if (!(*h)[v].empty()) level[v] = (*h)[v].back();
  });
  engine::SCOPE_READOUTS.envelope_states.try_with([&](auto& s) {
    if (s) state = *s;
  });
  // Places the cursor along the sustain plateau, on the same logarithmic scale as the graph. The
  // divisor 5.3033 is ln 201, the value for 2 s, so the cursor reaches the plateau's end after two
  // seconds and waits there. After 0.5 s it stands at ln 51 / ln 201, about 74% of the way.
  const std::array<float, 3> held = lib::envelope_hold_times();
  // The sustain nibble as an envelope level: 10 becomes 170 and 15 becomes 255.
  const int sus = 17 * n[2];
  for (size_t v = 0; v < 3; ++v) {
    if (f.in.voice_instrument[v] != f.in.open || !level[v]) continue;
    const int lv = *level[v];
    // This default holds for a voice in release whose level has not yet fallen below the sustain
    // level, for instance when the gate closed during the decay. Its dot comes down on the
    // release's starting line until the drawn release curve covers its level.
    float x = l.xS;
    // The attack is linear, so the level gives the position directly: 128 of 255 is halfway. Decay
    // and release instead compare the rate periods already spent with those of the whole fall,
    // which keeps the dot on the curve drawn by curve_points.
    if (state[v] == envelope::kAttack) x = l.x0 + float(lv) / 255 * (l.xA - l.x0);
    else if (state[v] == envelope::kDecaySustain && lv > sus)
      x = l.xA + float(steps(255, lv)) / float(std::max<uint32_t>(steps(255, sus), 1)) * (l.xD - l.xA);
    else if (state[v] == envelope::kDecaySustain)
      x = l.xD + std::min(float(std::log1p(held[v] / 0.01) / 5.3033047), 1.0f) * (l.xS - l.xD);
    else if (lv < sus)
      x = l.xS + float(steps(sus, lv)) / float(std::max<uint32_t>(steps(sus, 0), 1)) * (l.xR - l.xS);
    const deckwork::Color32 c = f.in.voice_colours[v];
    p.line(ImVec2(x, inner.Min.y), ImVec2(x, inner.Max.y), 2, c);
    p.circle_filled(ImVec2(x, inner.Max.y - float(lv) / 255 * inner.GetHeight()), 3.5f, c);
  }
}

// One drag on the graph, kept in the kit's temporary store between frames. A handle of -1 means
// that the press hit none of the four, and the drag then changes nothing.
struct GraphDrag {
  int handle = -1;
  // The offset is the horizontal distance from the handle to the press, and k is the time scale at
  // that moment.
  float offset = 0, k = 0;
};

// Draws the graph and, during a drag, changes the nibbles in n. Nothing is written to the song
// here; envelope_body compares n with its starting values afterwards and commits the difference.
void envelope_graph(ListFrame& f, std::array<uint8_t, 4>& n) {
  const deckwork::Theme& t = *f.in.theme;
  const float w = ImGui::GetContentRegionAvail().x;
  const deckwork::Response r = deckwork::area("adsr_graph", ImVec2(w, 150), deckwork::Sense::ClickAndDrag);
  const ImRect inner(ImVec2(r.rect.Min.x + 8, r.rect.Min.y + 8), ImVec2(r.rect.Max.x - 8, r.rect.Max.y - 8));
  deckwork::TempStore& store = deckwork::kit().temp;
  const ImGuiID id = ImGui::GetID("adsr_h");
  if (r.drag_started) {
    const EnvLayout l = envelope_layout(inner, n, std::nullopt);
    // The index order is attack, decay, sustain, release. The sustain handle sits in the middle of
    // the plateau. The handles drawn further down repeat these positions and must stay in step
    // with them, or presses would miss what is shown.
    const ImVec2 h[4] = {ImVec2(l.xA, l.top), ImVec2(l.xD, l.ySus), ImVec2((l.xD + l.xS) / 2, l.ySus), ImVec2(l.xR, l.bottom)};
    GraphDrag g;
    // Slightly above 14 because the comparison is strict: a press at exactly 14 points still takes
    // the handle, as the hover highlight does.
    float best = 14.0001f;
    for (int i = 0; i < 4; ++i) {
      const float d = std::hypot(r.press_origin.x - h[i].x, r.press_origin.y - h[i].y);
      if (d < best) {
        best = d;
        g.handle = i;
        // Without this offset the handle would jump to the pointer on the first frame of the drag.
        g.offset = r.press_origin.x - h[i].x;
      }
    }
    g.k = l.k;
    // Stored even when no handle was hit, so that the values of an earlier drag cannot act on this
    // one.
    store.insert(id, g);
  }
  std::optional<float> scale;
  if (r.dragged)
    if (const GraphDrag* g = store.get<GraphDrag>(id); g && g->handle >= 0) {
      // The scale stays as it was at the press. If it were worked out anew from the changing
      // times, the whole graph would stretch or shrink during the drag and the handle would slide
      // away from the pointer.
      scale = g->k;
      const float target = r.pointer.x - g->offset;
      // Builds a function that gives the handle's x for a trial nibble while the other three stay
      // as they are. Index 0 reads the attack's end, 1 the decay's end, and 3 falls through to the
      // release's end.
      auto with = [&](int which) {
        return [&, which](uint8_t v) {
          std::array<uint8_t, 4> m = n;
          m[size_t(which)] = v;
          const EnvLayout l = envelope_layout(inner, m, scale);
          return which == 0 ? l.xA : which == 1 ? l.xD : l.xR;
        };
      };
      // Attack, decay and release follow the pointer's x. Decay is left alone at sustain 15 and
      // release at sustain 0, since their stages have no width there and every trial nibble would
      // give the same x.
      if (g->handle == 0) n[0] = nearest_nibble(with(0), target);
      else if (g->handle == 1 && n[2] < 15) n[1] = nearest_nibble(with(1), target);
      else if (g->handle == 2)
        n[2] = uint8_t(std::clamp(std::round((inner.Max.y - r.pointer.y) / inner.GetHeight() * 15), 0.0f, 15.0f));
      else if (g->handle == 3 && n[2] > 0) n[3] = nearest_nibble(with(3), target);
    }
  // Laid out again after the edit, so the graph already shows the new nibbles in this frame, still
  // at the held scale.
  const EnvLayout l = envelope_layout(inner, n, scale);
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(4), t.inset);
  for (float x : {l.xA, l.xD, l.xS, l.xR}) p.line(ImVec2(x, inner.Min.y), ImVec2(x, inner.Max.y), 1, t.border);
  for (float q : {0.25f, 0.5f, 0.75f}) {
    const float y = inner.Min.y + q * inner.GetHeight();
    p.line(ImVec2(inner.Min.x, y), ImVec2(inner.Max.x, y), 1, t.border);
  }
  // The attack is a straight line from silence to the top, so two points are enough. They also
  // provide the start point that curve_points expects.
  std::vector<ImVec2> pts{ImVec2(l.x0, l.bottom), ImVec2(l.xA, l.top)};
  curve_points(pts, l.xA, l.xD, 255, 17 * n[2], inner);
  // This point ends the plateau and starts the release, so it has to come between the two curves.
  pts.emplace_back(l.xS, l.ySus);
  curve_points(pts, l.xS, l.xR, 17 * n[2], 0, inner);
  // The area under the curve is filled in one four-sided strip per segment, because the shape as a
  // whole is not convex and a convex fill could not draw it.
  for (size_t i = 1; i < pts.size(); ++i) {
    const ImVec2 quad[4] = {pts[i - 1], pts[i], ImVec2(pts[i].x, l.bottom), ImVec2(pts[i - 1].x, l.bottom)};
    p.convex_fill(quad, t.accent.times(38 / 255.0f));
  }
  p.polyline(pts, 2, t.accent, false);
  auto seg = [&](float a, float b, double secs, bool below) {
    // A stage narrower than 34 points gets no time label, as the text would run into its
    // neighbours.
    if (b - a < 34) return;
    p.text(ImVec2((a + b) / 2, below ? inner.Max.y - 2 : inner.Min.y + 2), below ? Anchor::CenterBottom : Anchor::CenterTop,
           secs < 1 ? fixed(secs * 1000, 0) + " ms" : fixed(secs, 2) + " s", deckwork::prop_font(10), t.text_dim);
  };
  seg(l.x0, l.xA, attack_seconds(n[0]), true);
  if (auto d = decay_seconds(n[1], n[2])) seg(l.xA, l.xD, *d, false);
  if (auto rl = release_seconds(n[3], n[2])) seg(l.xS, l.xR, *rl, false);
  follow_cursors(f, p, l, n, inner);
  const ImVec2 handles[4] = {ImVec2(l.xA, l.top), ImVec2(l.xD, l.ySus), ImVec2((l.xD + l.xS) / 2, l.ySus), ImVec2(l.xR, l.bottom)};
  for (const ImVec2& h : handles) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    // During a drag all four handles are drawn enlarged, not just the one being moved.
    const bool near = r.dragged || std::hypot(m.x - h.x, m.y - h.y) <= 14;
    p.circle_filled(h, near ? 5 : 4, t.bg);
    p.circle_stroke(h, near ? 5 : 4, 1.5f, t.accent);
    if (near) p.circle_filled(h, 3, t.accent);
  }
  p.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(4), 1, t.border);
}

}  // namespace

// ---- Envelope math

double attack_seconds(uint8_t a) { return 255.0 * envelope::kRatePeriods[a & 15] / 985248.6; }
// Dividing the attack time by its 255 equal steps gives the length of one rate period, which is
// then multiplied by the periods of the fall. With a rate of 9 clock cycles the attack lasts 255 *
// 9 / 985248.6 = 2.33 ms, so one period is 9.1 microseconds.
std::optional<double> decay_seconds(uint8_t d, uint8_t s) {
  // Sustain 15 is the top level itself. The empty result tells callers to show a dash instead of a
  // time of zero.
  if ((s & 15) == 15) return std::nullopt;
  return attack_seconds(d) / 255.0 * steps(255, 17 * (s & 15));
}
std::optional<double> release_seconds(uint8_t r, uint8_t s) {
  // The counterpart at the other end: from sustain 0 there is nothing left to release.
  if ((s & 15) == 0) return std::nullopt;
  return attack_seconds(r) / 255.0 * steps(17 * (s & 15), 0);
}
std::string time_text(double t) {
  // Precision follows size: 0.00233 gives 2.3 ms, 0.25 gives 250 ms and 1.5 gives 1.50 s.
  if (t < 0.01) return fixed(t * 1000, 1) + " ms";
  if (t < 1) return fixed(t * 1000, 0) + " ms";
  return fixed(t, 2) + " s";
}


// ---- ENVELOPE

void envelope_body(ListFrame& f) {
  const uint8_t open = f.in.open;
  const std::array<uint8_t, 4> start = lib::envelope_nibbles(open);
  // The working copy that the knobs and the graph change in turn. The untouched start is kept so
  // that the commit can tell which nibbles moved.
  std::array<uint8_t, 4> n = start;
  static constexpr const char* kLabels[4] = {"Attack", "Decay", "Sustain", "Release"};
  float min_w = 0;
  // All four knobs take the width of the widest label, which keeps the columns of knobs and
  // readouts evenly spaced.
  for (const char* l : kLabels) min_w = std::max(min_w, knob_width(l, 46));
  space(6);
  std::array<ImRect, 4> knobs{};
  for (int i = 0; i < 4; ++i) {
    if (i) ImGui::SameLine();
    ImGui::PushID(i);
    // byte_knob hands back an untouched value even outside its range, so the mask is what keeps
    // each nibble within 0 to 15. The table lookups below depend on that.
    n[size_t(i)] = byte_knob(f, "env_knob", kLabels[i], n[size_t(i)], 0, 15, 46, min_w) & 15;
    // The item rectangle belongs to the last item drawn, so it must be taken before anything else
    // is. The readouts are centred under it later.
    knobs[size_t(i)] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (f.in.learn) {
      // Adding i relies on the four envelope kinds being numbered consecutively, in the same order
      // as the knobs.
      const keys::LearnEntry entry{{uint8_t(keys::kind::EnvAttack + i), 0}, ""};
      f.in.learn(knobs[size_t(i)], ImGui::IsItemClicked(ImGuiMouseButton_Right), std::span(&entry, 1));
    }
    ImGui::PopID();
  }
  // The readouts under the knobs: times from the chip's rates, the sustain level's loudness
  // from the song's chip model's envelope DAC.
  const std::optional<Params> song_params = lib::song_transport_params();
  // Without a song the readouts assume the 8580.
  const bool mos6581 = song_params && song_params->sid_model == 1;
  const std::array<float, 256> loud = filtershape::dac_levels(mos6581 ? 1 : 0, lib::CONTROL.dac_leakage.load());
  const float row_h = deckwork::scaled(12);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the two text rows in the layout first; the readouts are then painted into that space
  // and add no layout items themselves.
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 2 * row_h));
  const Painter p = Painter::window(at, ImVec2(at.x + 2000, at.y + 2 * row_h));
  const auto& kPeriods = envelope::kRatePeriods;
  for (int i = 0; i < 4; ++i) {
    std::string text;
    if (i == 0) text = time_text(attack_seconds(n[0]));
    else if (i == 1) text = decay_seconds(n[1], n[2]) ? time_text(*decay_seconds(n[1], n[2])) : "-";
    else if (i == 2) text = fixed(loud[17 * n[2]] * 100, 0) + "%";
    else text = release_seconds(n[3], n[2]) ? time_text(*release_seconds(n[3], n[2])) : "-";
    const float cx = knobs[size_t(i)].GetCenter().x;
    p.text(ImVec2(cx, at.y), Anchor::CenterTop, text, deckwork::prop_font(10), f.in.theme->text);
    const uint8_t v = n[size_t(i)];
    // Compares the next nibble's rate period with this one's. Sustain is not a rate and nibble 15
    // has no next entry, so both give 0. Rates of 100 and 250 cycles would give 2.5, and x2.5 is
    // then shown, since only jumps of 1.9 and more are pointed out.
    const double ratio = i != 2 && v < 15 ? double(kPeriods[v + 1]) / kPeriods[v] : 0;
    if (ratio >= 1.9)
      p.text(ImVec2(cx, at.y + row_h), Anchor::CenterTop, "x" + fixed(ratio, 1), deckwork::prop_font(9.5f), f.in.theme->text_dim);
    // The column's sentence while the pointer is over it.
    const float half = knobs[size_t(i)].GetWidth() / 2;
    ImGui::PushID(i);
    const deckwork::Response h = deckwork::interact(ImGui::GetID("adsrnum"), ImRect(ImVec2(cx - half, at.y), ImVec2(cx + half, at.y + 2 * row_h)),
                                                    deckwork::Sense::Hover);
    ImGui::PopID();
    if (!h.hovered) continue;
    const std::string nib = deckwork::type_in::hex_text(v, 1);
    // Reading nibble v + 1 is in range here, because a ratio above zero exists only for v below
    // 15.
    const std::string jump = ratio >= 1.9 ? " On the SID, " + std::string(kLabels[i]) + " " + deckwork::type_in::hex_text(v + 1, 1) +
                                                " is " + fixed(ratio, 1) + "x slower."
                                          : "";
    std::string tip;
    if (i == 0) tip = "Attack " + nib + ": " + text + " from silence to the top." + jump;
    else if (i == 1) tip = n[2] == 15 ? "Decay " + nib + ": nothing to fall, the sustain level is the top." + jump
                                      : "Decay " + nib + ": " + text + " from the top down to the sustain level." + jump;
    else if (i == 3) tip = n[2] == 0 ? "Release " + nib + ": nothing to release, the sustain level is silence." + jump
                                     : "Release " + nib + ": " + text + " from the sustain level to silence." + jump;
    else {
      tip = "Sustain " + nib + ": " + fixed(loud[17 * n[2]] * 100, 1) + "% of the top's loudness on the " + (mos6581 ? "6581" : "8580") + ".";
      // Both neighbouring steps are quoted, so 0 and 15 are left out: the table index would fall
      // to -17 or rise to 272.
      if (n[2] >= 1 && n[2] <= 14)
        tip += " A step from " + deckwork::type_in::hex_text(n[2] - 1, 1) + " is " + fixed((loud[17 * n[2]] - loud[17 * (n[2] - 1)]) * 100, 1) +
               "% and to " + deckwork::type_in::hex_text(n[2] + 1, 1) + " " + fixed((loud[17 * (n[2] + 1)] - loud[17 * n[2]]) * 100, 1) + "%.";
    }
    deckwork::tooltip(tip);
  }
  space(4);
  dim_text(f, "ENV (ADSR)", 11);
  space(2);
  // The readouts above were drawn before this call, so a drag in the graph reaches them on the
  // next frame, while the commit below already takes it in this one.
  envelope_graph(f, n);
  space(6);
  if (f.in.note_strip) f.in.note_strip(f.st.note_strip);
  // The commit: only the nibbles that changed, on every target.
  std::vector<lib::RecordEdit> edits;
  // Each edit gives a record byte, the mask of the bits to replace and their new value. Byte 4
  // holds attack in the high nibble and decay in the low one; byte 5 holds sustain and release the
  // same way. Attack 10 is therefore byte 4, mask 0xF0, value 0xA0.
  if (n[0] != start[0]) edits.push_back({4, 0xF0, uint8_t(n[0] << 4)});
  if (n[1] != start[1]) edits.push_back({4, 0x0F, n[1]});
  if (n[2] != start[2]) edits.push_back({5, 0xF0, uint8_t(n[2] << 4)});
  if (n[3] != start[3]) edits.push_back({5, 0x0F, n[3]});
  if (!edits.empty()) {
    lib::set_record_bits(f.targets, edits);
    stage(f, "ADSR");
  }
  // Hard restart and Re-attack.
  space(8);
  const std::array<uint8_t, 19> rec = lib::instrument_record(open);
  // With no song open, the song's hard restart counts as on and does not disable the switch.
  const bool song_hr = !song_params || song_params->hard_restart != 0;
  // Both bits are stored inverted: 0x02 set means no re-attack and 0x40 set means no hard restart,
  // so a record with both clear shows both switches on.
  const bool reattack = !(rec[15] & 0x02), hr = !(rec[15] & 0x40);
  if (switch_row(f, "Hard restart", hr,
                 "Two frames before each note prepare the envelope, so every attack sounds the same. Needs the song's hard restart.",
                 song_hr && reattack)) {
    // Because of the inversion, switching off sets the bit and switching on clears it. The new
    // state comes from the open instrument and goes to every target, so targets that differed end
    // up alike.
    const lib::RecordEdit e{15, 0x40, uint8_t(hr ? 0x40 : 0)};
    lib::set_record_bits(f.targets, std::span(&e, 1));
    stage(f, "Hard restart");
  }
  // Gives the reason why the switch above is disabled. When both reasons hold, the song's setting
  // is the one named.
  if (!song_hr || !reattack) {
    ImGui::SameLine();
    dim_text(f, !song_hr ? "(song HR off)" : "(Re-attack off)", 10);
  }
  if (switch_row(f, "Re-attack", reattack,
                 "Each note attacks again. Off: the envelope carries on, with no hard restart, but the programs start over - GoatTracker's legato.")) {
    // The same inversion as for hard restart: the bit is set when re-attack was on and is now
    // being turned off.
    const lib::RecordEdit e{15, 0x02, uint8_t(reattack ? 0x02 : 0)};
    lib::set_record_bits(f.targets, std::span(&e, 1));
    stage(f, "Re-attack");
  }
}

// ---- INSTRUMENT

namespace {

// The drum view's row note, dragged up and down (a note every 4 points) or typed as a name
// after a double click; the new note, or none.
std::optional<uint8_t> drum_note_field(const ListFrame& f, uint8_t note) {
  const deckwork::Theme& t = *f.in.theme;
  const deckwork::Response r = deckwork::area("drum_note", ImVec2(52, 18), deckwork::Sense::ClickAndDrag);
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), r.hovered ? t.widget_hover : t.widget);
  p.text(r.rect.GetCenter(), Anchor::Center, note ? app::song_note_name(note) : "---", deckwork::mono_font(11),
         r.disabled ? t.text_dim : t.text);
  if (r.hovered) deckwork::tooltip("The drum view row its notes are drawn on (C-1, F#2).");
  deckwork::TempStore& store = deckwork::kit().temp;
  const ImGuiID id = ImGui::GetID("drum_note_drag");
  // The note is kept as a float for the length of the drag, so movements smaller than one note add
  // up over several frames instead of being rounded away.
  if (r.drag_started) store.insert(id, float(note));
  if (!r.dragged) return std::nullopt;
  const float* kept = store.get<float>(id);
  // Screen y grows downward, so dragging up raises the note. From note 37, three points up give
  // 37.75, which shows as 38; three more give 38.5, which rounds to 39.
  const float v = (kept ? *kept : float(note)) - r.drag_delta.y / 4;
  store.insert(id, v);
  // Note 0 is shown as dashes and stands for no note, so a drag stays within 1 to 95.
  const uint8_t n = uint8_t(std::clamp(std::lround(v), 1L, 95L));
  return n != note ? std::optional<uint8_t>(n) : std::nullopt;
}

}  // namespace

// Percussive, Auto and the row note: every target takes the change by the drum view's rules.
void drum_row(ListFrame& f) {
  const uint8_t open = f.in.open;
  const auto rows = lib::with_song([](const Song* s) { return s ? s->drum_note_rows() : std::array<Song::DrumRow, MAX_INSTRUMENTS>{}; });
  // The three bytes are the percussive mark, the row note and the automatic flag, in that order.
  const std::array<uint8_t, 3> d = f.drums[open];
  const bool marked = d[0] != 0, autom = d[2] != 0;
  // Shows the row the drum view works out from the song where there is one, otherwise the
  // instrument's own stored note.
  const uint8_t shown = rows[open].drum ? rows[open].note : d[1];
  const bool flip_mark = switch_row(f, "Percussive", marked, "Its notes become diamonds in the drum view, on the row beside this. The player never sees it.");
  ImGui::SameLine();
  // Auto and the note field are disabled without the mark, and the note field also while Auto is
  // on. The two disabled scopes nest, so they must be closed in reverse order.
  if (!marked) ImGui::BeginDisabled();
  const bool flip_auto = text_button(f, "Auto", "On: drawn on the note the song plays it at most. Off: on the note beside this.", autom);
  ImGui::SameLine();
  if (autom) ImGui::BeginDisabled();
  const std::optional<uint8_t> typed = drum_note_field(f, shown);
  if (autom) ImGui::EndDisabled();
  if (!marked) ImGui::EndDisabled();
  const char* label = nullptr;
  // One change per frame, with the mark going first, then Auto, then the note. The branches inside
  // the edit follow the same order, so the label fits what is done.
  if (flip_mark) label = "Percussive";
  else if (flip_auto && marked) label = "Drum note auto";
  else if (typed && marked && !autom) label = "Drum note";
  if (!label) return;
  lib::with_song_audition_ended([&](Song* song) {
    if (!song) return;
    for (uint8_t t : f.targets) {
      if (t >= MAX_INSTRUMENTS) continue;
      std::array<uint8_t, 3>& x = song->instr_drum[t];
      if (flip_mark) {
        // Taken from the open instrument and applied to every target, rather than flipping each
        // target's own mark.
        const bool on = !marked;
        // An instrument marked for the first time has no note yet, so it starts with note 37 and
        // Auto on. In every other case only the mark changes, and the note and Auto setting are
        // still there when it is marked again.
        x = on && x[1] == 0 ? std::array<uint8_t, 3>{1, 37, 1} : std::array<uint8_t, 3>{uint8_t(on), x[1], x[2]};
      } else if (flip_auto) {
        const bool on = !autom;
        // Turning Auto off freezes the note on display, so the instrument stays on its row in the
        // drum view. The other targets do the same with their own rows. Turning Auto on leaves the
        // stored note as it is.
        if (t == open) x = {1, on ? d[1] : shown, uint8_t(on)};
        else x = {1, !on && rows[t].drum ? rows[t].note : x[1], uint8_t(on)};
      } else {
        // Reaching this branch means that a label was set without either flip, and that happens
        // only when typed holds a note.
        x = {1, *typed, 0};
      }
    }
  });
  stage(f, label);
}

void flags_body(ListFrame& f) {
  const uint8_t open = f.in.open;
  if (open >= f.names.size()) return;
  const std::array<uint8_t, 19> rec = lib::instrument_record(open);
  const std::optional<Params> params = lib::song_transport_params();
  const uint8_t song_gt = lib::with_song([&](const Song* s) { return s ? uint8_t(s->instr_gt[open] & 0x3F) : uint8_t(0); });
  // A lead that was changed but is still pending takes precedence over the song's value, so the
  // knob does not spring back. It counts only for the instrument it was set on.
  const uint8_t shown = f.st.pending_gate_lead && f.st.pending_gate_lead->first == open ? f.st.pending_gate_lead->second : song_gt;
  space(4);
  const uint8_t v = byte_knob(f, "gate_lead", "Gate lead", shown, 0, 15, 42);
  if (ImGui::IsItemHovered())
    deckwork::tooltip(
        "How many frames before the note the hard restart starts. 0 takes the voice's own lead, which is "
        "what nearly every instrument wants.");
  // The speed decides whether the text mentions clamping: at speed 6, a lead of 7 is reported as
  // clamped to 5. The test for s above 1 comes first, since with a speed of 0 the unsigned
  // subtraction would wrap around.
  const unsigned s = params ? params->speed : 0;
  dim_text(f,
           v == 0 ? "Auto -- the voice's own lead"
           : s > 1 && v > s - 1 ? std::to_string(v) + " frames, clamped to " + std::to_string(s - 1) + " by the tick"
                                : std::to_string(v) + " frames before the note",
           10);
  // The new lead is only noted as pending here; this function does not write it to the song.
  if (v != shown) f.st.pending_gate_lead = std::pair{open, v};
  space(6);
  // Writes the same bit value to every target in one labelled edit of the song, so these switches
  // do not call stage.
  auto bit_edit = [&](const char* label, uint8_t byte, uint8_t mask, bool set) {
    lib::edit_song(label, [&](Song& song) {
      for (uint8_t t : f.targets)
        if (t < MAX_INSTRUMENTS) song.instruments[t][byte] = uint8_t(set ? song.instruments[t][byte] | mask : song.instruments[t][byte] & ~mask);
    });
  };
  // Stored inverted: the bit set means that the pitch does not accumulate. Passing the current
  // state as the new bit value is therefore what flips it.
  const bool accumulates = !(rec[3] & 0x01);
  if (switch_row(f, "Pitch accumulates", accumulates,
                 "A relative waveform row's note is stored back, so a looping row keeps stepping rather than repeating. This is 1.7's behaviour, and what the WAVE_ACC code path plays."))
    bit_edit("Pitch accumulates", 3, 0x01, accumulates);
  // Without a song this is false as well, so the switch is then disabled and the note below it
  // names the conditions.
  const bool arp_ok = params && params->origin == 3 && params->hr_window != 0 && params->low_raster == 0;
  if (switch_row(f, "Arp holds through gate-off", rec[15] & 0x04,
                 "The pulse program keeps walking through the next note's gate-off window while this instrument is the outgoing one -- SidFactory2's arpeggio exception.",
                 arp_ok))
    bit_edit("Arp holds through gate-off", 15, 0x04, !(rec[15] & 0x04));
  if (!arp_ok) dim_text(f, "needs SidFactory2 origin, a running hard-restart window, and low rastertime off", 10);
  if (switch_row(f, "Routes filter", rec[15] & 0x80,
                 "A note on this instrument routes its voice into the filter, and clears the routing when it does not -- SidFactory2's instrument flag, maintained by the note init."))
    bit_edit("Routes filter", 15, 0x80, !(rec[15] & 0x80));
  space(6);
  drum_row(f);
}

// ---- VIBRATO

void vibrato_body(ListFrame& f) {
  const uint8_t open = f.in.open;
  const lib::VibratoSettings vs = lib::vibrato_settings(open);
  // A non-zero first vibrato byte wins over everything else; only when it is zero does the
  // generator's flag bit choose between generator and curve. The numbers match the order of the
  // segments.
  const uint8_t source = vs.vibrato[0] ? 0 : (vs.vibgen[4] & 1) ? 2 : 1;
  space(6);
  // The choice is only recorded here and is applied after all knobs have been drawn, so the rest
  // of the panel still shows the old source for this frame.
  const std::optional<size_t> chosen =
      segmented(f, "vib_source", source, {"Vibrato", "Curve", "Generator"}, 18,
                "Vibrato: the knobs. Curve: drawn by hand. Generator: the knobs draw the curve.");
  // Remembers why an edit was refused, together with the instrument it concerns. The next edit
  // that is accepted clears it.
  auto note_refusal = [&](std::optional<std::string> r) {
    if (r) f.st.vibrato_not_applied = std::pair{open, *r};
    else f.st.vibrato_not_applied.reset();
  };
  if (source == 0) {
    // The first byte is shared: bit 7 says that the depth follows the note, and the low seven bits
    // are the rate.
    const bool follows = vs.vibrato[0] & 0x80;
    const uint8_t rate = std::max<uint8_t>(vs.vibrato[0] & 0x7F, 2);
    // Each knob offers Learn MIDI of its own value action.
    const auto learnable_knob = [&](uint8_t kind) {
      if (!f.in.learn) return;
      const keys::LearnEntry entry{{kind, 0}, ""};
      f.in.learn(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), ImGui::IsItemClicked(ImGuiMouseButton_Right),
                 std::span(&entry, 1));
    };
    uint8_t k_rate = byte_knob(f, "vib_rate", "Rate", rate, 2, 127, 42);
    learnable_knob(keys::kind::VibRate);
    ImGui::SameLine();
    uint8_t k_depth = byte_knob(f, "vib_depth", "Depth", vs.vibrato[1], 0, follows ? 127 : 255, 42);
    learnable_knob(keys::kind::VibDepth);
    ImGui::SameLine();
    uint8_t k_delay = byte_knob(f, "vib_delay", "Delay", vs.vibrato[2], 0, 127, 42);
    learnable_knob(keys::kind::VibDelay);
    const bool flipped = switch_row(f, "Depth follows the note", follows,
                                    "On: as wide in every octave. Off: a fixed frequency step, wider the lower the note.");
    // Worked out from the stored settings, not from the knobs just drawn, so the text catches up
    // with a turned knob on the next frame.
    const float step = vibrato_step(vs.vibrato[1], follows);
    colour_text("Period " + std::to_string(2 * (vs.vibrato[0] & 0x7F)) + " frames, swing " + fixed(swing_cents(vs.vibrato[0] & 0x7F, step), 0) + " cents" +
                    (follows ? "" : " at A-4"),
                10, f.in.theme->text);
    const bool now_follows = flipped ? !follows : follows;
    uint8_t depth = k_depth;
    if (flipped && now_follows) {
      // Turning the switch on converts the fixed step to the nearest power of two, eight depth
      // units apart. Depth 28 gives log2(445.5 / 28) = 3.99, rounded to 4, and so 120 - 32 = 88.
      // Depth 0 is treated as 1, which keeps the division defined.
      const int x = std::clamp(int(std::lround(std::log2(445.52725 / std::max<int>(vs.vibrato[1], 1)))), 0, 15);
      depth = uint8_t(120 - 8 * x);
    } else if (flipped) {
      // The way back turns the stored depth into its step and scales that to a fixed depth. The
      // lower limit of 1 means that flipping the switch does not land on depth 0, which would
      // silence the vibrato.
      depth = uint8_t(std::clamp<long>(std::lround(vibrato_step(vs.vibrato[1], true) * 7492.5), 1, 255));
    } else if (now_follows) {
      // While following the note, depth has only the range 0 to 127. When the switch was flipped,
      // the converted depth above replaces whatever the depth knob returned.
      depth = std::min<uint8_t>(depth, 127);
    }
    k_rate = std::clamp<uint8_t>(k_rate, 2, 127);
    k_delay = std::min<uint8_t>(k_delay, 127);
    // Rate and follow bit are packed back into one byte: rate 5 with following on becomes 0x85.
    const std::array<uint8_t, 3> now{uint8_t(k_rate | (now_follows ? 0x80 : 0)), depth, k_delay};
    if (now != vs.vibrato) {
      // One bit per field that moved: 1 rate, 2 follow, 4 depth, 8 delay. Flipping the switch at
      // depth 28 also changes the depth to 88, so it reports 2 + 4 = 6.
      uint8_t changed = 0;
      if ((now[0] & 0x7F) != (vs.vibrato[0] & 0x7F)) changed |= 1;
      if ((now[0] & 0x80) != (vs.vibrato[0] & 0x80)) changed |= 2;
      if (now[1] != vs.vibrato[1]) changed |= 4;
      if (now[2] != vs.vibrato[2]) changed |= 8;
      note_refusal(lib::set_vibrato_fields(f.targets, open, now, changed));
      stage(f, "Vibrato");
    }
  }
  // Only the four knob values are copied. The fifth byte carries the generator flag and is changed
  // through the source switch.
  std::array<uint8_t, 4> gen{vs.vibgen[0], vs.vibgen[1], vs.vibgen[2], vs.vibgen[3]};
  if (source != 0) {
    // With a hand-drawn curve the generator's knobs stay visible but take no input.
    if (source != 2) ImGui::BeginDisabled();
    static constexpr const char* kGen[4] = {"Rate", "Depth", "Delay", "Ramp"};
    static constexpr float kLo[4] = {2, 0, 0, 0}, kHi[4] = {127, 255, 127, 255};
    for (int i = 0; i < 4; ++i) {
      if (i) ImGui::SameLine();
      ImGui::PushID(i);
      gen[size_t(i)] = byte_knob(f, "gen_knob", kGen[i], gen[size_t(i)], kLo[i], kHi[i], 42);
      ImGui::PopID();
    }
    if (source == 2)
      colour_text("Period " + std::to_string(2 * (vs.vibgen[0] & 0x7F)) + " frames, swing " +
                      fixed(swing_cents(vs.vibgen[0] & 0x7F, vibrato_step(vs.vibgen[1], vs.vibgen[0] & 0x80)), 0) + " cents at A-4",
                  10, f.in.theme->text_dim);
    if (source != 2) ImGui::EndDisabled();
  }
  // The status line.
  if (f.st.vibrato_not_applied && f.st.vibrato_not_applied->first == open && source != 1)
    colour_text("Not applied: " + f.st.vibrato_not_applied->second, 10, f.in.theme->warn);
  else if (source == 0)
    dim_text(f, vs.vibrato[1] == 0 ? "Depth 0: no vibrato." : "Plays instead of the Vibrato curve, which is kept.", 10);
  else if (source == 2)
    dim_text(f, vs.vibgen[1] == 0 ? "Depth 0: no vibrato." : "The knobs write the Vibrato curve.", 10);
  else
    dim_text(f, "The curve is drawn by hand; the knobs are resting.", 10);
  const uint8_t glide = byte_knob(f, "glide", "Glide", vs.glide, 0, 255, 42);
  // A change of source wins over generator knob edits in the same frame. The source call receives
  // its own label, so stage is not called for it.
  if (chosen && *chosen != source) {
    static constexpr const char* kNames[3] = {"Vibrato", "curve", "generator"};
    note_refusal(lib::set_vibrato_source(std::string("Vibrato: ") + kNames[*chosen], f.targets, open, uint8_t(*chosen)));
  } else if (source != 0 && gen != std::array<uint8_t, 4>{vs.vibgen[0], vs.vibgen[1], vs.vibgen[2], vs.vibgen[3]}) {
    uint8_t changed = 0;
    for (int i = 0; i < 4; ++i)
      if (gen[size_t(i)] != vs.vibgen[size_t(i)]) changed |= uint8_t(1u << i);
    note_refusal(lib::set_vibgen_fields(f.targets, open, gen, changed));
    f.st.lanes.open_slot = 4;  // the LANES panel shows the curve the knobs write
    stage(f, "Vibrato");
  }
  // Glide belongs to no vibrato source, so it is compared and written separately, whatever
  // happened above.
  if (glide != vs.glide) {
    lib::set_glide(f.targets, glide);
    stage(f, "Glide");
  }
}

// ---- PULSE and FILTER

void sweep_body(ListFrame& f, uint8_t slot) {
  const uint8_t open = f.in.open;
  const std::optional<lib::SweepSettings> ss = lib::sweep_settings(open, slot);
  // Without sweep settings for this instrument the panel body stays empty.
  if (!ss) return;
  const bool pulse = slot == 2;
  const float hi = pulse ? 4095 : 255;
  space(4);
  std::vector<std::string> labels = pulse ? std::vector<std::string>{"Sweep", "Curve"} : std::vector<std::string>{"Sweep", "Table", "Curve"};
  // Translates the stored source to a segment. Pulse has no Table segment, so there Curve is index
  // 1 for source 2, and a pulse source of 1 lights no segment at all.
  std::optional<size_t> shown;
  if (ss->source == 0) shown = 0;
  else if (ss->source == 2) shown = pulse ? 1 : 2;
  else if (!pulse) shown = 1;
  const std::optional<size_t> chosen =
      segmented(f, pulse ? "pulse_source" : "filter_source", shown, labels, 20,
                pulse ? "Sweep: the knobs write the curve. Curve: your own. Start applies to both."
                      : "Sweep: the knobs write the curve. Table, Curve: your own.");
  std::array<uint16_t, 4> v = ss->values;  // Min, Max, Rate, Start
  const bool sweeping = ss->source == 0;
  if (!sweeping) {
    // A filter program that sets its own first cutoff makes Start meaningless, so the knob is then
    // disabled. For pulse it applies in every case.
    const bool applies = pulse || lib::cutoff_start_applies(open) != 0;
    if (!applies) ImGui::BeginDisabled();
    v[3] = word_knob(f, "sweep_start", "Start", v[3], hi, 44);
    if (!applies) {
      ImGui::EndDisabled();
      // A disabled item does not normally count as hovered, so the flag is needed for the
      // explanation to appear at all.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        deckwork::tooltip("This program sets its own first value.");
    }
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(8, 1));
    ImGui::SameLine();
  }
  // Outside Sweep the range, rate and direction controls stay in view but disabled, so the stored
  // settings can still be read.
  if (!sweeping) ImGui::BeginDisabled();
  // The range knob: the start on its face, Min and Max as the arc's two handles; its start is
  // taken only while sweeping (otherwise the lone Start knob owns it).
  float start = v[3], lo = v[0], top = v[1];
  deckwork::RangeKnob{.step = 1.0f, .start = start, .min = lo, .max = top, .label = pulse ? "PW" : "Cutoff", .lo = 0, .hi = hi,
                      .diameter = 54, .hex = true}
      .show("sweep_range", *f.in.theme);
  // The same rule as in word_knob: NaN or an untouched handle keeps the stored value, anything
  // else is rounded and clamped to 16 bits.
  auto taken = [](float now, uint16_t was) {
    return std::isnan(now) || now == float(was) ? was : uint16_t(std::clamp(std::round(now), 0.0f, 65535.0f));
  };
  v[0] = taken(lo, v[0]);
  v[1] = taken(top, v[1]);
  if (sweeping) v[3] = taken(start, v[3]);
  ImGui::SameLine();
  ImGui::Dummy(ImVec2(10, 1));
  ImGui::SameLine();
  v[2] = word_knob(f, "sweep_rate", "Rate", v[2], hi, 44);
  // Bit 2 means down and bit 4 means latch. The two selectors below replace only their own bit, so
  // the other flags pass through.
  uint8_t flags = ss->flags;
  space(6);
  if (auto d = segmented(f, "sweep_dir", (flags & 2) ? 1 : 0, {"Up", "Down"}, 18, nullptr))
    flags = uint8_t((flags & ~2) | (*d ? 2 : 0));
  if (!pulse) {
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(8, 1));
    ImGui::SameLine();
    if (auto l = segmented(f, "sweep_end", (flags & 4) ? 1 : 0, {"Reverse", "Latch"}, 18, nullptr))
      flags = uint8_t((flags & ~4) | (*l ? 4 : 0));
  }
  if (!sweeping) ImGui::EndDisabled();
  // Translates the clicked segment back to a source number. For pulse the second segment is Curve
  // and gives 2, while for filter it is Table and gives 1.
  const uint8_t new_source = chosen ? (pulse ? (*chosen == 0 ? 0 : 2) : uint8_t(*chosen == 0 ? 0 : *chosen == 1 ? 1 : 2)) : ss->source;
  // Field edits are taken only when the source stays the same. In a frame where it changes, the
  // source change goes first and knob movements are dropped.
  if (new_source == ss->source && (v != ss->values || flags != ss->flags)) {
    const std::optional<std::string> r = lib::set_sweep_fields(f.targets, slot, open, ss->values, v, ss->flags, flags);
    // One slot serves both panels, so the key combines instrument and panel: instrument 5 gives 5
    // for pulse and 69 for filter. The keys stay distinct as long as instrument numbers are below
    // 64.
    if (r) f.st.sweep_not_applied = std::pair{uint8_t(open + 64 * (slot - 2)), *r};
    else f.st.sweep_not_applied.reset();
    stage(f, pulse ? "Pulse sweep" : "Filter sweep");
  } else if (new_source != ss->source) {
    lib::set_sweep_source(std::string(pulse ? "Pulse: " : "Filter: ") + (new_source == 0 ? "Sweep" : new_source == 1 ? "Table" : "Curve"),
                          f.targets, slot, new_source);
  }
  if (sweeping && f.st.sweep_not_applied && f.st.sweep_not_applied->first == uint8_t(open + 64 * (slot - 2)))
    colour_text("Not applied: " + f.st.sweep_not_applied->second, 10, f.in.theme->warn);
}

void pulse_body(ListFrame& f) { sweep_body(f, 2); }

void filter_body(ListFrame& f) {
  sweep_body(f, 3);
  // Drawn after the sweep controls, so it comes out below them in the same panel.
  filter_response(f);
}

// ---- SPEED TABLE

void speed_body(ListFrame& f) {
  const std::optional<lib::SpeedTable> table = lib::speed_table_and_uses();
  if (!table) return;
  if (table->entries.empty())
    dim_text(f, "No speed table. GoatTracker-style portamento rates live here; a glide step or an FX. command refers to an entry.", 10);
  std::optional<app::SpeedChange> change;
  // The rows report an edit through change, which stays empty when nothing was touched. It is
  // applied only after the rows are drawn, while they still read the table fetched above.
  app::draw_speed_rows(table->entries, *f.in.theme, table->uses, f.in.hex_data, change);
  if (!table->entries.empty()) dim_text(f, "g glide   c command", 9);
  if (text_button(f, "+ entry", "Add a speed-table entry. One nothing uses costs the export nothing.")) lib::add_speed_entry();
  // A dragged byte changes the song quietly; the gesture is one step once the button is up.
  if (change) {
    lib::set_speed_entry_quietly(std::get<0>(*change), std::get<1>(*change), std::get<2>(*change));
    stage(f, "Speed table");
  }
}

// ---- The column of panels

namespace {

// One panel in its frame: the header (a click folds it, a drag lifts it) and, while open, the
// body. Gives the header's response and the frame's rectangle.
// A panel in its frame; the lifted copy under the pointer has no drag and casts a shadow.
std::pair<deckwork::Response, ImRect> panel_frame(ListFrame& f, uint8_t kind, float width, bool lifted = false) {
  // A set bit in folds means folded, so a value of 0 shows every panel open.
  bool open = !(f.folds & (1u << kind));
  std::optional<deckwork::Response> header;
  PanelFrame panel;
  // The lifted copy gets no drag ID and no header response. The panel's place in its column goes
  // on answering the drag, and a second item with that role would compete with it.
  if (!lifted) {
    panel.drag_id = ImGui::GetID("instr_panel_header");
    panel.header_response = &header;
  }
  panel.lifted = lifted;
  panel.title = kPanelTitles[kind];
  panel.width = width;
  panel.open = &open;
  const ImRect frame = panel.show(*f.in.theme, [&] {
    ImGui::PushItemWidth(width - 20);
    switch (kind) {
      case kEnvelope: envelope_body(f); break;
      case kFlags: flags_body(f); break;
      case kVibrato: vibrato_body(f); break;
      case kPulse: pulse_body(f); break;
      case kFilter: filter_body(f); break;
      default: speed_body(f); break;
    }
    ImGui::PopItemWidth();
  }).first;
  // A fold is view state only: the bit follows the frame's open flag.
  f.folds = open ? uint8_t(f.folds & ~(1u << kind)) : uint8_t(f.folds | (1u << kind));
  // For the lifted copy the header is empty, and callers receive a default response.
  return {header.value_or(deckwork::Response{}), frame};
}

// The gap nearest the pointer's y within 26 points, or below the last panel down to the
// column's foot; -1 elsewhere.
int drop_gap(const std::vector<ImRect>& places, float y, float column_bottom) {
  // A column without panels has no gaps to aim at.
  if (places.empty()) return -1;
  // Half the item spacing puts the first and last drop lines just outside the panels. The
  // threshold is scaled with the interface like the other sizes.
  const float h = ImGui::GetStyle().ItemSpacing.y / 2, threshold = deckwork::scaled(26);
  int best = -1;
  float best_d = 0;
  for (size_t g = 0; g <= places.size(); ++g) {
    const float line = g == 0 ? places[0].Min.y - h
                       : g == places.size() ? places.back().Max.y + h
                                            : (places[g - 1].Max.y + places[g].Min.y) / 2;
    float d = std::fabs(line - y);
    // The pointer in the empty space below the last panel counts as exactly on the last gap,
    // however far down it is, so a panel can be dropped anywhere below the stack.
    if (g == places.size() && y > line && y <= column_bottom) d = 0;
    if (d > threshold) continue;
    if (best < 0 || d < best_d) best = int(g), best_d = d;
  }
  return best;
}

}  // namespace

// Moves one panel within or between the two columns. The first split entries of order form the
// first column and the rest the second; a split of 6 means a single column. The gap is counted in
// the target column as drawn, with the moved panel still in its old place.
void move_panel(std::array<uint8_t, 6>& order, uint8_t& split, uint8_t kind, uint8_t column, size_t gap) {
  const size_t at = std::min<size_t>(split, 6);
  std::vector<uint8_t> first(order.begin(), order.begin() + long(at)), second(order.begin() + long(at), order.end());
  size_t from = 0;
  std::vector<uint8_t>* source = nullptr;
  for (std::vector<uint8_t>* list : {&first, &second})
    if (auto it = std::find(list->begin(), list->end(), kind); it != list->end() && !source) {
      source = list;
      from = size_t(it - list->begin());
      list->erase(it);
    }
  // A kind found in neither column leaves order and split untouched.
  if (!source) return;
  std::vector<uint8_t>& target = column == 0 ? first : second;
  // Removing the panel shifted everything after it up by one. With 0, 1, 2 in the column, moving 0
  // to gap 2 leaves 1, 2 and makes the gap 1, which gives 1, 0, 2.
  if (source == &target && from < gap) --gap;
  target.insert(target.begin() + long(std::min(gap, target.size())), kind);
  // The first column may not be left empty: if its only panel moves to the second, the second
  // takes its place and the layout becomes a single column with a split of 6.
  if (first.empty()) std::swap(first, second);
  split = second.empty() ? 6 : uint8_t(first.size());
  std::copy(first.begin(), first.end(), order.begin());
  // One panel was taken out and one put in, so the two lists together still fill exactly six
  // entries.
  std::copy(second.begin(), second.end(), order.begin() + long(first.size()));
}

ColumnDraw draw_panel_column(ListFrame& f, float width, uint8_t column, std::span<const uint8_t> kinds, const ImRect& area,
                             std::optional<deckwork::Response>& lifted_header) {
  const deckwork::Theme& t = *f.in.theme;
  PageState& st = f.st;
  ColumnDraw out{area, {}, column};
  for (uint8_t kind : kinds) {
    // Kinds index panel_rects and the fold bits, so anything above 5 is skipped.
    if (kind > 5) continue;
    ImGui::PushID(int(kind));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    if (st.lifted && st.lifted->kind == kind) {
      // The lifted panel's place keeps its size, outlined; its top strip goes on carrying the drag.
      ImGui::Dummy(st.lifted->size);
      const ImRect place(top, ImVec2(top.x + st.lifted->size.x, top.y + st.lifted->size.y));
      const Painter p = Painter::window(place.Min, ImVec2(place.Max.x + 1, place.Max.y + 1));
      const ImVec2 a(place.Min.x + 1, place.Min.y + 1), b(place.Max.x - 1, place.Max.y - 1);
      for (const auto& [u, v] : {std::pair{a, ImVec2(b.x, a.y)}, std::pair{ImVec2(b.x, a.y), b}, std::pair{b, ImVec2(a.x, b.y)},
                                 std::pair{ImVec2(a.x, b.y), a}})
        p.dashed_line(u, v, 1.5f, t.accent, 6, 4);
      // The same ID in the same scope as the real panel header. The drag that began on that header
      // therefore carries on here, although the panel itself is no longer drawn in the column.
      lifted_header = deckwork::interact(ImGui::GetID("instr_panel_header"),
                                         ImRect(top, ImVec2(top.x + width, top.y + deckwork::scaled(22))), deckwork::Sense::ClickAndDrag);
      out.places.push_back(place);
    } else {
      const auto [h, frame] = panel_frame(f, kind, width);
      // The frame's rectangle is recorded for use outside this column's drawing. A lifted panel is
      // not drawn here, so its last rectangle stays.
      st.panel_rects[kind] = frame;
      out.places.push_back(frame);
      if (h.drag_started) {
        // Keeps the press position relative to the panel's corner, so the floating copy hangs
        // under the pointer at the point where it was taken. The outline in the column replaces
        // the panel from the next frame on.
        st.lifted = PageState::Lift{kind, ImVec2(h.press_origin.x - top.x, h.press_origin.y - top.y), frame.GetSize()};
        // Passed on at once, because draw_lifted_panel drops a lift that has no header response,
        // and that would end the drag in its first frame.
        lifted_header = h;
      }
    }
    space(4);
    ImGui::PopID();
  }
  return out;
}

// Must run after the columns have been drawn in the same frame, since it needs their panel places
// and the header response they collected.
void draw_lifted_panel(ListFrame& f, float width, std::span<const ColumnDraw> columns, std::optional<ImRect> plus,
                       const std::optional<deckwork::Response>& lifted_header) {
  PageState& st = f.st;
  if (!st.lifted) return;
  const deckwork::Theme& t = *f.in.theme;
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer = ImGui::IsMousePosValid();
  // The target: the plus zone, else the nearest gap of a column under the pointer.
  const bool on_plus = pointer && plus && plus->Contains(io.MousePos);
  int gap = -1;
  const ColumnDraw* in = nullptr;
  if (pointer && !on_plus)
    for (const ColumnDraw& c : columns) {
      // A column counts as under the pointer by x alone; the height is judged by drop_gap. When
      // two columns qualify, the first one with a gap is kept.
      if (io.MousePos.x < c.area.Min.x || io.MousePos.x > c.area.Max.x || c.places.empty()) continue;
      if (const int g = drop_gap(c.places, io.MousePos.y, c.area.Max.y); g >= 0 && gap < 0) gap = g, in = &c;
    }
  const Painter top_layer = Painter::foreground(ImVec2(0, 0), io.DisplaySize);
  if (plus) {
    if (on_plus) top_layer.rect_filled(plus->Min, plus->Max, deckwork::Rounding::all(5), t.accent.times(0.25f));
    const ImVec2 a(plus->Min.x + 1, plus->Min.y + 1), b(plus->Max.x - 1, plus->Max.y - 1);
    for (const auto& [u, v] : {std::pair{a, ImVec2(b.x, a.y)}, std::pair{ImVec2(b.x, a.y), b}, std::pair{b, ImVec2(a.x, b.y)},
                               std::pair{ImVec2(a.x, b.y), a}})
      top_layer.dashed_line(u, v, 1.5f, t.accent, 6, 4);
    top_layer.text(plus->GetCenter(), Anchor::Center, "+", deckwork::prop_font(30), t.accent);
  }
  if (in) {
    const std::vector<ImRect>& places = in->places;
    const size_t g = size_t(gap);
    const float h = ImGui::GetStyle().ItemSpacing.y / 2;
    // The same line as in drop_gap. The two must agree, or the bar would be drawn somewhere other
    // than the gap that was measured.
    const float line = g == 0 ? places[0].Min.y - h
                       : g == places.size() ? places.back().Max.y + h
                                            : (places[g - 1].Max.y + places[g].Min.y) / 2;
    const float bar = deckwork::scaled(6) / 2;
    top_layer.rect_filled(ImVec2(in->area.Min.x + 2, line - bar), ImVec2(in->area.Max.x - 2, line + bar), deckwork::Rounding::all(2), t.accent);
  }
  if (pointer) {
    // The whole panel, its body as in its column, floats under the pointer in a window of its own
    // above the page that takes no input; the room around it holds the shadow.
    const ImVec2 at(io.MousePos.x - st.lifted->grab.x, io.MousePos.y - st.lifted->grab.y);
    const ImVec2 room(deckwork::scaled(16), deckwork::scaled(24));
    ImGui::SetNextWindowPos(at);
    ImGui::SetNextWindowSize(ImVec2(st.lifted->size.x + room.x, st.lifted->size.y + room.y));
    // Padding and border are removed so that the copy starts exactly at the window's corner and
    // stays aligned with the grab point.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    constexpr ImGuiWindowFlags kFloating = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground;
    if (ImGui::Begin("##lifted_panel", nullptr, kFloating)) {
      // Brought forward every frame, so that no other window covers the copy during the drag.
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      ImGui::PushID(int(st.lifted->kind));
      panel_frame(f, st.lifted->kind, width, true);
      ImGui::PopID();
    }
    // ImGui requires End after Begin whatever Begin returned, so it stands outside the condition.
    // The two style variables pushed above are popped after it.
    ImGui::End();
    ImGui::PopStyleVar(2);
  }
  deckwork::kit().cursor = deckwork::CursorShape::Grabbing;
  // No column answered for the lifted panel in this frame, so its drag cannot be followed. The
  // lift is dropped and the order stays as it was.
  if (!lifted_header) {
    st.lifted.reset();
    return;
  }
  if (lifted_header->drag_stopped) {
    const uint8_t kind = st.lifted->kind;
    const size_t split = std::min<size_t>(f.split, 6);
    // The gap is the length of the second column, so the panel goes to its end. With a split of 6
    // the length is 0, and the panel opens a second column of its own.
    if (on_plus) move_panel(f.order, f.split, kind, 1, 6 - split);
    else if (in) move_panel(f.order, f.split, kind, in->column, size_t(gap));
  }
  // This also ends a lift whose drag ceased without a regular stop. A release away from any target
  // arrives here too, and the panel returns to its old place.
  if (lifted_header->drag_stopped || !lifted_header->dragged) st.lifted.reset();
}

}  // namespace instrument
