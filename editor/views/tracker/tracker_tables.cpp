// The tables column: the player's Wave, Pulse, Filter and Vib tables byte for byte as the last
// good image packed them, a row a byte (a jump and its operand one row), each voice's
// instrument band at the cursor, where a VBC in force at the cursor points, and the voices'
// live table rows.
#include "views/tracker/tracker.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/pack3/builders/curve_pack.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/table_map.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tracker {

namespace {

using deckwork::Anchor;
using deckwork::Color32;

constexpr std::array<const char*, 4> kColumnNames = {"Wave", "Pulse", "Filter", "Vib"};
constexpr std::array<std::size_t, 4> kTableOf = {0, 2, 3, 4};  // wtab_l, ptab, ftab, vtab
constexpr std::array<std::size_t, 4> kSlotOf = {1, 2, 3, 4};     // waveform, pulse, filter, vibrato
const Color32 kRed = Color32::rgb(0xcc, 0x46, 0x46);
const Color32 kLightRed = Color32::rgb(0xff, 0x88, 0x88);  // a jump's red where the bands are bright

std::string hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02x", v);
  return b;
}

// The instrument of the nearest step at or before the tick, within 4096 steps, that strikes a
// note (instrument 00 as any other) or names an instrument of its own.
std::optional<uint8_t> instrument_at(std::size_t voice, int64_t tick) {
  return lib::with_song([&](const Song* s) -> std::optional<uint8_t> {
    if (!s) return std::nullopt;
    for (int64_t p = std::max<int64_t>(tick, 0); p >= std::max<int64_t>(tick - 4096, 0); --p)
      if (const StepAtTick st = step_at_tick(*s, voice, p);
          st.found && ((st.note != 0 && st.note != PatternStep::NOTE_OFF) || st.instr != 0))
        return st.instr;
    return std::nullopt;
  });
}

// The nearest VBC at or before the tick, within 4096 steps: its curve lane and entry row.
std::optional<std::pair<uint8_t, uint8_t>> vbc_at(std::size_t voice, int64_t tick) {
  return lib::with_song([&](const Song* s) -> std::optional<std::pair<uint8_t, uint8_t>> {
    if (!s) return std::nullopt;
    for (int64_t p = std::max<int64_t>(tick, 0); p >= std::max<int64_t>(tick - 4096, 0); --p)
      if (const StepAtTick st = step_at_tick(*s, voice, p); st.found && st.kind == 8) return std::pair{st.p1, st.p2};
    return std::nullopt;
  });
}

// The Vib row a VBC points at: the curve's placed program plus the entry row's byte offset in
// the curve packed alone. None where the lane is missing, has no curve rows or was not placed.
std::optional<uint32_t> vbc_mark_row(const lib::PlayerTableMap& m, std::pair<uint8_t, uint8_t> vbc) {
  const auto placed = std::find_if(m.placed_programs.begin(), m.placed_programs.end(), [&](const lib::PlacedProgram& p) {
    return p.source_lane && *p.source_lane == vbc.first;
  });
  if (placed == m.placed_programs.end()) return std::nullopt;
  const std::optional<std::size_t> offset = lib::with_song([&](const Song* s) -> std::optional<std::size_t> {
    if (!s || vbc.first >= s->lanes.size()) return std::nullopt;
    pack3::curve::CurveTable table("vib");
    const auto c = pack3::curve::pack_curve(s->lanes[vbc.first], table, false, std::size_t{vbc.second});
    if (!c) return std::nullopt;
    return c->entry - c->base;
  });
  if (!offset) return std::nullopt;
  return uint32_t(placed->position + *offset);
}

// Relative luminance of an opaque colour (sRGB decoded to linear light).
float luminance(Color32 c) {
  auto lin = [](uint8_t v) {
    const float f = float(v) / 255.0f;
    return f <= 0.04045f ? f / 12.92f : std::pow((f + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

float contrast(Color32 a, Color32 b) {
  const float la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// A premultiplied fill over an opaque colour, blended as the renderer blends it.
Color32 over(Color32 fill, Color32 under) {
  auto ch = [&](uint8_t f, uint8_t u) { return uint8_t(std::min(255, f + u * (255 - fill.a) / 255)); };
  return Color32::rgb(ch(fill.r, under.r), ch(fill.g, under.g), ch(fill.b, under.b));
}

// A text colour on the row's fill: `colour` where it reads (3:1 at least), else moved toward the
// lighter `toward` in quarter steps until it does, so that a row under two or three voices'
// bands still reads and its text keeps its kind: a $00 byte's dim text (toward the theme's
// text) stands apart from the other bytes, a jump's red (toward a light red) stays red.
Color32 readable_on(Color32 colour, Color32 toward, Color32 under) {
  for (int k = 0; k < 4; ++k) {
    const float f = float(k) / 4;
    auto mix = [f](uint8_t d, uint8_t x) {
      return uint8_t(std::lround(float(d) + (float(x) - float(d)) * f));
    };
    const Color32 c = Color32::rgb(mix(colour.r, toward.r), mix(colour.g, toward.g), mix(colour.b, toward.b));
    if (contrast(c, under) >= 3.0f) return c;
  }
  return toward;
}

struct Band {
  uint32_t first = 0, end = 0;
  bool contains(uint32_t r) const { return first != 0 && r >= first && r < end; }
};

Band band_of(const lib::PlayerTableMap& m, std::optional<uint8_t> instr, std::size_t slot) {
  Band b;
  if (!instr) return b;
  for (std::size_t i = 0; i < m.instrument_rows.size() && i < m.instrument_numbers.size(); ++i) {
    if (m.instrument_numbers[i] != *instr) continue;
    const uint16_t first = m.instrument_rows[i][2 * slot], count = m.instrument_rows[i][2 * slot + 1];
    if (count == 0) continue;
    b.first = b.first == 0 ? first : std::min<uint32_t>(b.first, first);
    b.end = std::max<uint32_t>(b.end, uint32_t(first) + count);
  }
  return b;
}

}  // namespace

float draw_tables_column(TrackerState& s, const ImRect& area, const deckwork::Theme& t,
                         const std::array<deckwork::Color32, 3>& voice_colours) {
  // The grip: a strip along the column's left edge.
  const ImRect grip(ImVec2(area.Min.x - 6, area.Min.y), ImVec2(area.Min.x, area.Max.y));
  const deckwork::Response g = deckwork::interact(ImGui::GetID("tables_grip"), grip, deckwork::Sense::ClickAndDrag);
  const float drag = g.dragged ? g.drag_delta.x : 0.0f;
  const deckwork::Painter gp = deckwork::Painter::window(grip.Min, grip.Max);
  const float e = std::min(0.15f * grip.GetHeight(), 40.0f);
  gp.line(ImVec2(grip.GetCenter().x, grip.GetCenter().y - e), ImVec2(grip.GetCenter().x, grip.GetCenter().y + e), 2,
          g.hovered || g.dragged ? t.accent : t.border);
  const deckwork::Painter p = deckwork::Painter::window(area.Min, area.Max);
  p.rect_filled(area.Min, area.Max, deckwork::Rounding::all(4), t.bg);
  draw_tracker_toggles(s, t, area.Max.x - 6, area.Min.y + 3);
  const deckwork::FontId mono = deckwork::mono_font(12);
  const float w = deckwork::measure_text("00000000", mono).x / 8;
  const float h = deckwork::scaled(14);
  const float header_y = area.Min.y + deckwork::scaled(22) + deckwork::scaled(11);
  const float rows_top = header_y + h;
  const int fit = std::max(1, int(std::floor((area.Max.y - rows_top) / h)));
  const std::optional<lib::PlayerTableMap> map = lib::player_table_map_now();
  if (!map) {
    p.text(area.GetCenter(), Anchor::Center, "no preview image", mono, t.text_dim);
    return drag;
  }
  // Each voice's instrument at its focus row, searched again when the row moves.
  for (std::size_t v = 0; v < 3; ++v)
    if (s.tables_searched[v] != s.voice_focus_rows[v]) {
      s.tables_instrument[v] = instrument_at(v, s.voice_focus_rows[v]);
      s.tables_vbc[v] = vbc_at(v, s.voice_focus_rows[v]);
      s.tables_searched[v] = s.voice_focus_rows[v];
    }
  for (std::size_t v = 0; v < 3; ++v) s.vbc_marks[v] = s.tables_vbc[v] ? vbc_mark_row(*map, *s.tables_vbc[v]) : std::nullopt;
  const std::array<uint8_t, 18> live = lib::live_voice_bytes();
  const int n = std::clamp(int(std::floor((area.GetWidth() - 8) / (9 * w))), 1, 4);
  const int shown = n < 4 ? std::max(1, fit - 1) : fit;
  const std::size_t cursor_voice = std::min<std::size_t>(s.cursor.voice, 2);
  float x0 = area.Min.x + 6;
  for (int c = 0; c < n; ++c) {
    const std::vector<uint8_t>& bytes = map->tables[kTableOf[c]];
    const std::vector<uint8_t>& notes = map->tables[1];
    const std::size_t slot = kSlotOf[c];
    const std::vector<uint16_t>& ends = map->end_rows[slot];
    auto is_end = [&](uint32_t r) { return std::binary_search(ends.begin(), ends.end(), uint16_t(r)); };
    // Wave: a program's last row is its jump; elsewhere the $7f before a program's last byte.
    auto is_jump = [&](uint32_t r) {
      if (c == 0) return is_end(r);
      return r < bytes.size() && bytes[r - 1] == 0x7f && is_end(r + 1);
    };
    std::vector<uint32_t> rows;
    const uint32_t len = uint32_t(std::min<std::size_t>(bytes.size(), 511));
    for (uint32_t r = 1; r <= len;) {
      rows.push_back(r);
      r += c != 0 && is_jump(r) ? 2 : 1;
    }
    std::array<Band, 3> bands;
    for (std::size_t v = 0; v < 3; ++v) bands[v] = band_of(*map, s.tables_instrument[v], slot);
    uint32_t anchor = 0;
    if (bands[cursor_voice].first != 0) {
      const uint32_t lv = live[slot * 3 + cursor_voice];
      anchor = lv > bands[cursor_voice].first && lv < bands[cursor_voice].end ? lv : bands[cursor_voice].first;
    } else if (c == 3 && s.vbc_marks[cursor_voice]) {
      anchor = *s.vbc_marks[cursor_voice];
    }
    const auto k = std::size_t(std::lower_bound(rows.begin(), rows.end(), anchor) - rows.begin());
    const int count = int(rows.size());
    const int first = std::min(std::max(int(k) - shown / 3, 0), std::max(count - shown, 0));
    const float cw = 9 * w;
    p.text(ImVec2(x0, header_y), Anchor::LeftCenter, kColumnNames[c], mono, t.accent);
    for (int i = 0; i < shown && first + i < count; ++i) {
      const uint32_t r = rows[std::size_t(first + i)];
      const float y = rows_top + (float(i) + 0.5f) * h;
      // Vib: the programs placed for commands (VBC curves) that no instrument's program shares.
      bool placed = false;
      Color32 under = t.bg;  // the row's fill under its text, for the dim bytes' colour
      if (c == 3)
        for (const lib::PlacedProgram& pp : map->placed_programs)
          if (pp.kind == 2 && pp.length != 0 && r >= pp.position && r < uint32_t(pp.position) + pp.length) {
            placed = true;
            if (pp.shared == 0) {
              const Color32 fill{uint8_t(t.accent.r * 64 / 255), uint8_t(t.accent.g * 64 / 255),
                                 uint8_t(t.accent.b * 64 / 255), 64};
              p.rect_filled(ImVec2(x0 - 3, y - h / 2), ImVec2(x0 + cw - 6, y + h / 2), {}, fill);
              under = over(fill, under);
            }
          }
      for (std::size_t v = 0; v < 3; ++v) {
        if (placed && live[slot * 3 + v] == r && !bands[v].contains(r))
          p.rect_filled(ImVec2(x0 - 3, y - h / 2), ImVec2(x0 - 1, y + h / 2), {}, voice_colours[v]);
        if (bands[v].contains(r)) {
          const Color32 vc = voice_colours[v];
          const Color32 fill{uint8_t(vc.r * 40 / 255), uint8_t(vc.g * 40 / 255), uint8_t(vc.b * 40 / 255),
                             40};
          p.rect_filled(ImVec2(x0 - 3, y - h / 2), ImVec2(x0 + cw - 6, y + h / 2), {}, fill);
          under = over(fill, under);
          if (live[slot * 3 + v] == r) p.rect_filled(ImVec2(x0 - 3, y - h / 2), ImVec2(x0 - 1, y + h / 2), {}, vc);
        }
        // Where the voice's VBC points: a mark at the column's right edge.
        if (c == 3 && s.vbc_marks[v] == r)
          p.rect_filled(ImVec2(x0 + cw - 8, y - h / 2), ImVec2(x0 + cw - 6, y + h / 2), {}, voice_colours[v]);
      }
      const uint8_t b = bytes[r - 1];
      std::string text = hex(r) + ":" + hex(b);
      Color32 colour = b == 0 ? readable_on(t.text_dim, t.text, under) : t.text;
      if (is_jump(r)) {
        colour = readable_on(kRed, kLightRed, under);
        if (c == 0 && r <= notes.size()) text += ">" + hex(notes[r - 1]);
        else if (c != 0) text += ">" + hex(bytes[r]);
      } else if (c == 0 && r <= notes.size()) {
        text += " " + hex(notes[r - 1]);
      }
      p.text(ImVec2(x0, y), Anchor::LeftCenter, text, mono, colour);
    }
    p.line(ImVec2(x0 + cw - w / 2, rows_top - 3), ImVec2(x0 + cw - w / 2, area.Max.y), 1, t.border);
    x0 += cw;
  }
  p.line(ImVec2(area.Min.x, rows_top - 3), ImVec2(area.Max.x, rows_top - 3), 1, t.border);
  if (n < 4) {
    char more[40];
    std::snprintf(more, sizeof more, "+%d more, drag wider", 4 - n);
    // Centred 8 points above the bottom, or higher where the text is too tall for that (large text).
    const float half = deckwork::measure_text(more, mono).y / 2;
    p.text(ImVec2(area.Max.x - 4, area.Max.y - std::max(8.0f, half + 1)), Anchor::RightCenter, more, mono,
           kRed);
  }
  return drag;
}

}  // namespace tracker
