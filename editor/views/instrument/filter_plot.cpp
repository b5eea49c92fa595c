// The filter response under the FILTER panel's knobs: the chip's measured response at the open
// instrument's Start with the pass band and resonance its program sets first (or the song's),
// or, while the instrument sounds through the filter, at the chip's own setting ("live").
#include "views/instrument/instrument_page.h"
#include "views/instrument/page_parts.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/render/analysis/filter_response.h"
#include "sidcore/store/lib_instr_panel.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace instrument {

using deckwork::Anchor;
using deckwork::Color32;

// Logarithmic axis of three decades, 20 Hz at the left edge to 20 kHz at the right: 200 Hz gives
// log10(10) / 3, a third of the width. The frequency must be above zero.
float plot_x(const ImRect& p, double hz) { return p.Min.x + float(std::log10(hz / 20) / 3) * p.GetWidth(); }
// Inverse of plot_x: the middle of the plot is 20 * 10^1.5, about 632 Hz. The plot must have a
// width above zero.
double plot_hz(const ImRect& p, float x) { return 20 * std::pow(10.0, 3.0 * (x - p.Min.x) / p.GetWidth()); }
// Maps -30 to +12 dB, a span of 42, onto the height less 2 points at each edge; louder values are
// held at +12. In a plot 96 high, 0 dB lies 92 * 30 / 42, about 66 points, above the lower margin.
// No value is drawn as the bottom of the scale.
float plot_y(const ImRect& p, std::optional<float> db) {
  if (!db) return p.Max.y - 2;
  return (p.Max.y - 2) - (p.GetHeight() - 4) * (std::min(*db, 12.0f) + 30) / 42;
}

namespace {

// A message centred in the plot, on one line where it fits; else broken after its colon and
// then between words, so that no line runs past the plot's frame at large text.
void centred_message(const deckwork::Painter& p, const ImRect& plot, std::string_view text,
                     deckwork::FontId font, Color32 c) {
  const float room = plot.GetWidth() - 8;
  std::vector<std::string> lines;
  if (deckwork::measure_text(text, font).x <= room) {
    lines.emplace_back(text);
  } else {
    std::vector<std::string_view> clauses;
    for (std::size_t at = 0; at < text.size();) {
      // The colon stays with the clause before it and the space after it is dropped, so "No pass
      // band: what is..." gives "No pass band:" and "what is...".
      const std::size_t colon = text.find(": ", at);
      const std::size_t end = colon == std::string_view::npos ? text.size() : colon + 1;
      clauses.push_back(text.substr(at, end - at));
      at = colon == std::string_view::npos ? text.size() : colon + 2;
    }
    for (std::string_view clause : clauses) {
      std::string line;
      for (std::size_t at = 0; at < clause.size();) {
        std::size_t space = clause.find(' ', at);
        if (space == std::string_view::npos) space = clause.size();
        const std::string_view word = clause.substr(at, space - at);
        std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        // Greedy wrap: the word that would overflow starts the next line while the finished one is
        // stored. The test for an empty line keeps a word wider than the room whole on a line of
        // its own, without storing an empty line first.
        if (!line.empty() && deckwork::measure_text(longer, font).x > room)
          lines.push_back(std::exchange(line, std::string(word)));
        else
          line = std::move(longer);
        at = space + 1;
      }
      if (!line.empty()) lines.push_back(std::move(line));
    }
  }
  const float h = deckwork::measure_text("Ag", font).y;
  const float top = plot.GetCenter().y - h * float(lines.size()) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i)
    p.text(ImVec2(plot.GetCenter().x, top + h * (float(i) + 0.5f)), Anchor::Center, lines[i], font, c);
}

}  // namespace

void filter_response(ListFrame& f) {
  const std::optional<lib::FilterInputs> in = lib::filter_response_inputs(f.in.open);
  if (!in) return;
  const deckwork::Theme& t = *f.in.theme;
  uint16_t cutoff = in->cutoff;
  // The control byte holds the pass bands in its low three bits and the resonance in its high
  // four: 0xF1 means band bit 0 with resonance 15.
  uint8_t bands = in->control & 7, resonance = in->control >> 4;
  // Live: a voice sounds this instrument through the filter.
  bool live = false;
  const std::array<uint8_t, 25> regs = lib::sid_registers_now();
  // Three things must hold for one voice: it plays the open instrument, its routing bit in
  // register 0x17 is set, and the gate bit of its control register (4, 11 or 18) is on. A note
  // whose gate is off therefore falls back to the program's values.
  for (int v = 0; v < 3; ++v)
    if (f.in.voice_instrument[size_t(v)] == f.in.open && (regs[0x17] >> v & 1) && (regs[size_t(4 + 7 * v)] & 1)) live = true;
  if (live) {
    // The chip splits its 11-bit cutoff over two registers, eight high bits and three low ones:
    // 0x80 and 3 give 128 * 8 + 3 = 1027.
    cutoff = uint16_t(regs[0x16] * 8 + (regs[0x15] & 7));
    bands = (regs[0x18] >> 4) & 7;
    resonance = regs[0x17] >> 4;
  }
  ImGui::Dummy(ImVec2(1, 6));
  ImGui::Dummy(ImVec2(6, 1));
  ImGui::SameLine();
  const float w = std::max(ImGui::GetContentRegionAvail().x - 6, 60.0f);
  const deckwork::Response r = deckwork::area("filter_plot", ImVec2(w, 96), deckwork::Sense::Hover);
  const ImRect plot = r.rect;
  f.st.filter_plot = plot;
  // Emptied before the branches below, so the points stay empty in a frame that draws a message
  // instead of a curve.
  f.st.filter_points.clear();
  const deckwork::Painter p = deckwork::Painter::window(plot.Min, plot.Max);
  p.rect_filled(plot.Min, plot.Max, deckwork::Rounding::all(4), t.inset);
  static constexpr std::pair<double, const char*> kGrid[3] = {{100, "100"}, {1000, "1k"}, {10000, "10k"}};
  for (const auto& [hz, label] : kGrid) {
    const float x = plot_x(plot, hz);
    p.line(ImVec2(x, plot.Min.y), ImVec2(x, plot.Max.y), 1, t.border);
    p.text(ImVec2(x + 2, plot.Max.y - 1), Anchor::LeftBottom, label, deckwork::prop_font(9), t.text_dim);
  }
  p.line(ImVec2(plot.Min.x, plot_y(plot, 0.0f)), ImVec2(plot.Max.x, plot_y(plot, 0.0f)), 1, t.border);
  const uint8_t model = in->sid_model == 1 ? 1 : 0;
  const filtershape::FilterResponse* resp = filtershape::response_for(model, resonance, lib::CONTROL.dac_leakage.load());
  bool curve = false, right_half = false;
  if (!resp) {
    centred_message(p, plot, "measuring the filter...", deckwork::prop_font(10), t.text_dim);
    // Asks for another frame, so that the curve replaces the message once a response is there,
    // without waiting for input.
    deckwork::kit().repaint = true;
  } else if (bands == 0) {
    centred_message(p, plot, "No pass band: what is routed through the filter is silent",
                    deckwork::prop_font(10), t.text_dim);
  } else {
    // One sample for every 2 points of width: a plot 200 wide gets 101 samples, both edges
    // included.
    const int n = int(plot.GetWidth() / 2);
    for (int i = 0; i <= n; ++i) {
      const float x = plot.Min.x + 2 * float(i);
      f.st.filter_points.emplace_back(x, plot_y(plot, filtershape::response_db(*resp, plot_hz(plot, x), cutoff, bands)));
    }
    const Color32 colour = live ? Color32::hex(0x6fc2ff) : t.accent;
    for (const ImVec2& q : f.st.filter_points) p.line(q, ImVec2(q.x, plot.Max.y), 2, t.accent.times(40 / 255.0f));
    p.polyline(f.st.filter_points, 1.5f, colour, false);
    const float hz = filtershape::cutoff_hz(*resp, cutoff);
    const float x = plot_x(plot, hz);
    // Past the middle, the cutoff label goes to the left of its line to stay inside the plot, and
    // the tags below move to the left corner. A cutoff of 1 kHz, at about 57% of the width,
    // already counts as right.
    right_half = x > plot.GetCenter().x;
    const Color32 cut = Color32::hex(0x3da5bf);
    p.line(ImVec2(x, plot.Min.y), ImVec2(x, plot.Max.y), 1, cut);
    char label[32];
    if (hz < 1000) std::snprintf(label, sizeof label, "%.0f Hz", double(hz));
    else std::snprintf(label, sizeof label, "%.1f kHz", double(hz) / 1000);
    p.text(ImVec2(right_half ? x - 3 : x + 3, plot.Min.y + 1), right_half ? Anchor::RightTop : Anchor::LeftTop, label,
           deckwork::prop_font(9), cut);
    curve = true;
  }
  std::string tags = live ? "live" : "";
  if (in->sid_model == 1) tags += (tags.empty() ? "" : "  ") + std::string("6581, approximate");
  if (!tags.empty()) {
    // Without a curve there is no cutoff label to avoid, so the tags keep to the right corner.
    const bool left = curve && right_half;
    p.text(ImVec2(left ? plot.Min.x + 4 : plot.Max.x - 4, plot.Min.y + 1), left ? Anchor::LeftTop : Anchor::RightTop, tags,
           deckwork::prop_font(9), live ? Color32::hex(0x6fc2ff) : t.text_dim);
  }
  // Stroked last, so the grid, tint and curve do not cover the border.
  p.rect_stroke(plot.Min, plot.Max, deckwork::Rounding::all(4), 1, t.border);
  if (r.hovered) {
    const char* base = "The filter's response at this instrument's Start. While it sounds, the chip's own setting.";
    if (in->sid_model == 1)
      deckwork::tooltipf("%s\n\nApproximate on a 6581: drawn for a voice at a third of full volume.", base);
    else
      deckwork::tooltip(base);
  }
}

}  // namespace instrument
