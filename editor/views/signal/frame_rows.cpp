// The frames view's model and its List.
#include "views/signal/frame_rows.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace signal_view {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;

namespace {

// Upper-case hex padded with zeros to at least `digits` places: 5 with 3 digits gives "005". A
// wider value is not cut.
std::string hex_text(unsigned v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

// The column table: title and widest sample.
struct ColumnSpec {
  const char* title;
  const char* sample;
};
// The order must match the cells that build_frame_rows fills by index. Arp stays last, because
// leaving that column out simply drops the final entry.
constexpr std::array<ColumnSpec, 6> kColumns{{{"Waveform", "FF"},
                                              {"Pitch", "-128"},
                                              {"Pulse", "FFF"},
                                              {"Cutoff", "7FF"},
                                              {"Filter", "LBH5"},
                                              {"Arp", "-128"}}};

float text_width(const std::string& s, deckwork::FontId f) { return deckwork::measure_text(s, f).x; }

// The tick of frame f counted from frame 0's, never below 0; 0 without a voice state.
uint32_t tick_from_start(const FrameRows& m, size_t f) {
  // The size test comes first because it guards the read of m.ticks[f].
  if (f >= m.ticks.size() || !m.ticks[f] || m.ticks.empty() || !m.ticks[0]) return 0;
  return *m.ticks[f] > *m.ticks[0] ? *m.ticks[f] - *m.ticks[0] : 0;
}

}  // namespace

// Decodes each frame's registers into one text per column, and keeps a text only where it differs
// from the column's last printed one. The raw numbers go into `chip` beside the texts, for the
// gate search and the Graph.
FrameRows build_frame_rows(const std::vector<RunFrame>& frames, uint64_t voice, bool arp_on) {
  FrameRows m;
  const size_t n_cols = 5 + (arp_on ? 1 : 0);
  for (size_t c = 0; c < n_cols; ++c) m.columns.push_back({kColumns[c].title, {}, {}});
  // The last printed text of each column. It starts empty, so the first text a column gets is
  // printed.
  std::vector<std::optional<std::string>> remembered(n_cols);
  // Each voice has seven registers in a row, so voice 2 starts at 14. A larger voice number is
  // held at 2, which keeps the reads inside the 25 registers.
  const size_t base = size_t(std::min<uint64_t>(voice, 2)) * 7;
  for (const RunFrame& f : frames) {
    const auto& r = f.regs;
    // The high register gives only its low four bits: $1F and $00 make 0x0F * 256 + 0 = $F00.
    const uint16_t pulse = uint16_t((r[base + 3] & 0x0F) * 256 + r[base + 2]);
    // Eleven bits, the low three from register 21: $FF and 7 make 255 * 8 + 7 = 2047, printed as
    // 7FF.
    const uint16_t cutoff = uint16_t(r[22] * 8 + (r[21] & 7));
    // The division binds before the shift, so base / 7 is the voice number again: voice 2 reads
    // bit 2.
    const uint8_t routed = (r[23] >> base / 7) & 1;
    std::string filter;
    if (r[24] & 0x10) filter += 'L';
    if (r[24] & 0x20) filter += 'B';
    if (r[24] & 0x40) filter += 'H';
    // The dash stands in for the mode letters, so the resonance digit follows something even with
    // no mode set: "-0".
    if (filter.empty()) filter = "-";
    filter += hex_text(r[23] >> 4, 1);
    const std::array<std::pair<std::optional<std::string>, uint8_t>, 6> cells{
        {{hex_text(r[base + 4], 2), 1},
         {f.pitch, 1},
         {hex_text(pulse, 3), 1},
         {hex_text(cutoff, 3), routed},
         {filter, routed},
         {f.arp, 1}}};
    for (size_t c = 0; c < n_cols; ++c) {
      // Printed where it changes: an absent text or the remembered one prints nothing.
      std::optional<std::string> shown;
      // An absent text leaves `remembered` alone, so the same step text before and after a gap
      // prints once.
      if (cells[c].first && cells[c].first != remembered[c]) shown = remembered[c] = cells[c].first;
      // Pushed on every frame, printed or not: texts, routed, chip and ticks must stay the same
      // length, since the readers use one frame index for all of them.
      m.columns[c].texts.push_back(shown);
      m.columns[c].routed.push_back(cells[c].second);
    }
    // A missing tick becomes 0 here, while `ticks` below keeps it apart from a real tick 0.
    m.chip.push_back({f.tick.value_or(0), uint16_t(r[base] | r[base + 1] << 8), pulse, cutoff, r[base + 4], routed});
    m.ticks.push_back(f.tick);
  }
  return m;
}

std::optional<size_t> gate_off_frame(const FrameRows& m) {
  if (m.chip.size() < 2) return std::nullopt;
  for (size_t k = 1; k < m.chip.size(); ++k)
    if ((m.chip[k - 1].control & 1) && !(m.chip[k].control & 1)) return k;
  return std::nullopt;
}

std::string frame_tooltip(const FrameRows& m, size_t h, size_t last) {
  std::string out;
  char b[160];
  if (last > h) {
    std::snprintf(b, sizeof b, "frames %zu-%zu of the note, ticks %u-%u: nothing changes", h, last,
                  tick_from_start(m, h), tick_from_start(m, last));
  } else {
    std::snprintf(b, sizeof b, "frame %zu of the note, tick %u", h, tick_from_start(m, h));
  }
  out = b;
  // Comparing the optional with a number is false when the gate never falls, so no separate test
  // is needed.
  if (gate_off_frame(m) == h) out += ", where the gate falls";
  for (const FrameColumn& c : m.columns) {
    std::string value = "-";
    bool held = true;
    // Walks back from frame h to the nearest printed text, which is the value still in force. With
    // texts at frames 0 and 4, hovering 6 finds frame 4 and marks it held. With none found the
    // value stays "-", held as well.
    for (size_t f = std::min(h + 1, c.texts.size()); f-- > 0;)
      if (c.texts[f]) {
        value = *c.texts[f];
        held = f != h;
        break;
      }
    out += "\n" + c.name + ": " + value;
    if (held) out += ", held";
    if (h < c.routed.size() && !c.routed[h]) out += ", the voice is not routed through the filter";
  }
  return out;
}

std::vector<float> frame_column_widths(bool arp_on) {
  std::vector<float> out;
  // The fonts and sizes must match those draw_frame_list uses for the titles and cells, or the
  // texts outgrow their columns.
  for (size_t c = 0; c < (arp_on ? 6u : 5u); ++c)
    out.push_back(std::max(text_width(kColumns[c].title, deckwork::prop_font(9)),
                           text_width(kColumns[c].sample, deckwork::mono_font(8.5f))) +
                  deckwork::scaled(8));
  return out;
}

float frames_min_width(bool arp_on) {
  // The first term equals the number column's width in draw_frame_list, and the 9 is how far its
  // scroll bar reaches past the last column.
  float sum = deckwork::scaled(30) + 9 + 22;
  for (const float w : frame_column_widths(arp_on)) sum += w;
  return sum;
}

FrameListResult draw_frame_list(FrameListState& st, const FrameRows& m, bool behind, uint8_t open_lane, float height,
                                const deckwork::Theme& t, const std::vector<bool>& lit_frames) {
  FrameListResult res;
  const float row = deckwork::scaled(14), header = deckwork::scaled(16), num_w = deckwork::scaled(30);
  const size_t N = m.frames();
  // The last frame that prints in any column; it stays 0 when nothing prints.
  size_t L = 0;
  for (const FrameColumn& c : m.columns)
    for (size_t f = 0; f < c.texts.size(); ++f)
      if (c.texts[f]) L = std::max(L, f);
  // Folds only when at least two frames follow L, as a lone one takes a single row anyway. With N
  // = 40 and L = 4 there are S = 6 rows: frames 0 to 4, then one row for 5 to 39.
  const bool fold = N >= L + 3;
  const size_t S = fold ? L + 2 : N;
  if (fold) res.fold_first = L + 1;

  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float h = std::max(height - 11, header + 8 * row);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const deckwork::Response area = deckwork::area("frames_list", ImVec2(width, h), deckwork::Sense::ClickAndDrag);
  const ImRect R(at, ImVec2(at.x + width, at.y + h));
  const Painter p = Painter::window(R.Min, R.Max);
  const float rows_top = R.Min.y + header;
  const size_t V = size_t(std::max(1.0f, std::floor((R.Max.y - rows_top) / row)));

  // Column places.
  const size_t n_cols = m.columns.size();
  std::vector<float> widths = frame_column_widths(n_cols > 5);
  // Makes the widths match the model's column count whatever it is, so the indexing by c below
  // stays in range.
  widths.resize(n_cols, widths.back());
  float sum = 0;
  for (const float w : widths) sum += w;
  // Spare width is shared evenly between the columns, up to scaled(12) each; a List that is too
  // narrow gets none.
  const float extra =
      n_cols ? std::min(deckwork::scaled(12), std::max(0.0f, (width - num_w - 9 - sum) / float(n_cols))) : 0;
  std::vector<float> xs{R.Min.x + num_w};
  for (size_t c = 0; c < n_cols; ++c) xs.push_back(xs.back() + widths[c] + extra);
  const float end_x = xs.back();

  // Scrolling.
  const ImGuiIO& io = ImGui::GetIO();
  if (area.hovered) {
    const deckwork::FrameInput& fi = deckwork::kit().input;
    const float wheel = fi.scroll.x + fi.scroll.y;
    if (wheel != 0) {
      st.scroll -= wheel / row;
      deckwork::kit().input.scroll = ImVec2(0, 0);  // used up: no enclosing area scrolls
    }
  }
  if (area.dragged) st.scroll -= area.drag_delta.y / row;
  // The scroll counts rows, not points. Clamping after wheel and drag keeps the last page full,
  // and gives 0 when all rows fit.
  st.scroll = std::clamp(st.scroll, 0.0f, float(S > V ? S - V : 0));
  const size_t T = size_t(std::lround(st.scroll));
  const size_t rows_drawn = std::min(S - std::min(S, T), V);
  res.rows_shown = rows_drawn;
  res.area = R, res.rows_top = rows_top, res.row_height = row, res.top_frame = T;

  // Hover.
  const ImVec2 mouse = io.MousePos;
  std::optional<size_t> hovered_row;
  if (area.hovered && mouse.x < end_x && mouse.y >= rows_top) {
    // Rows past the last drawn one hover nothing. On the fold row, T plus the row gives the fold's
    // first frame.
    const size_t r = size_t((mouse.y - rows_top) / row);
    if (r < rows_drawn) hovered_row = r;
  }
  if (hovered_row) res.hovered_frame = T + *hovered_row;

  const std::optional<size_t> G = gate_off_frame(m);
  const Color32 sep = t.border, dim = t.text_dim, red = t.warn, accent = t.accent;
  auto lit = [&](size_t c) {
    const std::string& n = m.columns[c].name;
    // Lane 3 lights two columns, since the filter lane acts on both; a lane without a column here
    // lights none.
    switch (open_lane) {
      case 0: return n == "Pitch";
      case 1: return n == "Waveform";
      case 2: return n == "Pulse";
      case 3: return n == "Cutoff" || n == "Filter";
      case 5: return n == "Arp";
      default: return false;
    }
  };
  // Header.
  p.text(ImVec2(R.Min.x + 2, R.Min.y + header / 2), Anchor::LeftCenter, behind ? "..." : "frame",
         deckwork::prop_font(9), dim);
  for (size_t c = 0; c < n_cols; ++c) {
    if (lit(c)) p.rect_filled(ImVec2(xs[c], R.Min.y), ImVec2(xs[c + 1], R.Max.y), {}, accent.times(0.08f));
    p.text(ImVec2((xs[c] + xs[c + 1]) / 2, R.Min.y + header / 2), Anchor::Center, m.columns[c].name,
           deckwork::prop_font(9), lit(c) ? accent : dim);
    p.line(ImVec2(xs[c], rows_top), ImVec2(xs[c], R.Max.y), 1, sep.times(0.6f));
  }
  p.line(ImVec2(R.Min.x, rows_top), ImVec2(end_x, rows_top), 1, sep);

  // Rows.
  for (size_t i = 0; i < rows_drawn; ++i) {
    const size_t f = T + i;
    const bool fold_row = fold && f == L + 1;
    const size_t f2 = fold_row ? N - 1 : f;
    const float y = rows_top + row * float(i);
    if (f % 2 == 1) p.rect_filled(ImVec2(R.Min.x, y), ImVec2(end_x, y + row), {}, sep.times(0.22f));
    bool lit_row = false;
    // The fold row is lit when any frame it covers is lit. The size test also handles the default
    // empty flag list.
    for (size_t k = f; k <= f2 && k < lit_frames.size(); ++k) lit_row = lit_row || lit_frames[k];
    if (lit_row) {
      p.rect_filled(ImVec2(R.Min.x, y), ImVec2(end_x, y + row), {}, accent.times(0.3f));
      res.lit_rows.push_back(f);
    }
    if (hovered_row == i) p.rect_filled(ImVec2(R.Min.x, y), ImVec2(end_x, y + row), {}, accent.times(0.2f));
    // A line where the tick changes, or where it appears or disappears. The has_value test runs
    // first, so both ticks are present when they are compared by value.
    if (f >= 1 && f < m.ticks.size() && (m.ticks[f].has_value() != m.ticks[f - 1].has_value() ||
                                         (m.ticks[f] && *m.ticks[f] != *m.ticks[f - 1])))
      p.line(ImVec2(R.Min.x, y), ImVec2(end_x, y), 1, sep);
    if (G == f) p.line(ImVec2(R.Min.x, y), ImVec2(end_x, y), 1, red);
    if (fold_row) {
      const std::string range = std::to_string(f) + "-" + std::to_string(f2);
      const ImRect r = p.text(ImVec2(R.Min.x + 2, y + row / 2), Anchor::LeftCenter, range, deckwork::mono_font(8), dim);
      // A falling gate changes the control byte that the Waveform column prints, so its frame lies
      // at or before L and not inside the fold.
      p.text(ImVec2(std::max(r.Max.x + 8, xs[0] + 4), y + row / 2), Anchor::LeftCenter,
             G && *G < f ? "holds: the release" : "holds", deckwork::prop_font(9), dim);
      continue;
    }
    p.text(ImVec2(xs[0] - 6, y + row / 2), Anchor::RightCenter, std::to_string(f), deckwork::mono_font(8),
           G == f ? red : dim);
    for (size_t c = 0; c < n_cols; ++c) {
      const FrameColumn& col = m.columns[c];
      if (f >= col.texts.size() || !col.texts[f]) continue;
      p.text(ImVec2((xs[c] + xs[c + 1]) / 2, y + row / 2), Anchor::Center, *col.texts[f], deckwork::mono_font(8.5f),
             col.routed[f] ? t.text : dim.times(0.55f));
    }
  }
  // Scroll bar.
  const float rows_h = R.Max.y - rows_top;
  p.rect_filled(ImVec2(end_x + 4, rows_top), ImVec2(end_x + 9, R.Max.y), deckwork::Rounding::all(2), t.inset);
  // The thumb covers the drawn share of the rows: S = 40, T = 20 and 10 rows drawn give the part
  // from 1/2 to 3/4. The test avoids dividing by zero.
  if (S > 0)
    p.rect_filled(ImVec2(end_x + 4, rows_top + rows_h * float(T) / float(S)),
                  ImVec2(end_x + 9, rows_top + rows_h * float(T + rows_drawn) / float(S)), deckwork::Rounding::all(2),
                  t.widget);
  if (res.hovered_frame) {
    const size_t f = *res.hovered_frame;
    // The fold row passes its whole range, other rows pass the same frame twice, which selects the
    // single-frame wording.
    res.tooltip = frame_tooltip(m, f, fold && f == L + 1 ? N - 1 : f);
    deckwork::tooltip(res.tooltip);
  }
  return res;
}

}  // namespace signal_view
