/*
 * Collects the song's vibrato curves and draws them as a pick list, either as plots with a dot per
 * row or as lines of text. vibrato_curve_items copies what the drawing needs out of the song, and
 * vibrato_curve_gallery then hands each item to curve_view or rows_view. Both views append to one
 * VibratoGallery: a spot for each dot or row drawn, and the pick if one was clicked this frame.
 * The current pick comes in from the caller and is only shown, so a new pick takes effect only
 * once the caller passes it back. Rows count from 0 in picks and spots but from 1 in the texts.
 */
#include "views/instrument/gallery_vibrato.h"
#include "views/instrument/picker_parts.h"

#include "ui/view_helpers.h"

#include "sidcore/song/song.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"

#include "deckwork/interact.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace instrument {

using deckwork::Anchor;
using deckwork::Painter;

// The items hold copies of the label and rows, so they stay valid after with_song returns and the
// song changes.
std::vector<VibratoCurveItem> vibrato_curve_items() {
  return lib::with_song([](const Song* s) {
    std::vector<VibratoCurveItem> out;
    if (!s) return out;
    for (uint8_t l : s->vibrato_curves()) {
      const Lane& lane = s->lanes[l];
      // Filled by position, so the order must match the fields of VibratoCurveItem: label, rows,
      // users, loop, lane.
      out.push_back({s->lane_label(l), lane.rows, s->lane_users(l).size(), lane.repeat, l});
    }
    return out;
  });
}

std::string vibrato_caption(const CurveRow& row, bool long_form) {
  if (const CurveSet* set = std::get_if<CurveSet>(&row)) {
    // The value's low 16 bits are read as signed, so 0xFFF6 shows as -10 and not as 65526.
    const int v = int16_t(set->value);
    return long_form ? "jumps to " + std::to_string(v) : "= " + std::to_string(v);
  }
  // A row that is no CurveSet has to be a CurveRamp, as std::get throws on another alternative.
  const CurveRamp& r = std::get<CurveRamp>(row);
  // to_string brings its own minus, so only a rise needs a sign added. A ramp of 10 over 8 frames
  // reads "+10 x8" in short and "slides by +10 a frame for 8 frame(s)" in long form.
  const std::string d = (r.d > 0 ? "+" : "") + std::to_string(r.d);
  if (!long_form) return d + " x" + std::to_string(r.n);
  if (r.d == 0) return "holds for " + std::to_string(r.n) + " frame(s)";
  return "slides by " + d + " a frame for " + std::to_string(r.n) + " frame(s)";
}

namespace {

// The curve's rows as a line over `r` in the vibrato value form; the start dot of each row.
std::vector<ImVec2> draw_vibrato_thumbnail(const Painter& p, const ImRect& r, const VibratoCurveItem& c, const deckwork::Theme& t) {
  // Each row starts where the frames of the rows before it end: rows of 8, 8 and 4 frames start at
  // 0, 8 and 16. A row of no frames shares its start with the next one, so their dots coincide.
  std::vector<uint32_t> starts;
  uint32_t frames = 0;
  for (const CurveRow& row : c.rows) {
    starts.push_back(frames);
    frames += song::row_frames(row);
  }
  // One sample more than the frames, so the line reaches the end of the last row: 20 frames give
  // 21 samples. A curve of no frames still gets two, enough for a line.
  const std::size_t count = std::max<uint32_t>(frames, 1) + 1;
  const std::vector<int32_t> v = song::curve_play(c.rows, c.loop, Song::CurveRange::for_slot(4), count);
  std::vector<ImVec2> dots;
  if (v.empty()) return dots;
  int32_t lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
  // A flat curve would divide by zero below. Widened by one each way it runs at half height: all 5
  // gives lo 4 and hi 6, and (5 - 4) / 2 is a half.
  if (hi == lo) --lo, ++hi;
  auto at = [&](std::size_t f) {
    // Should curve_play give fewer than `count` values, the last one is held to the right edge.
    const std::size_t i = std::min(f, v.size() - 1);
    const float x = r.Min.x + r.GetWidth() * float(f) / float(std::max<std::size_t>(count - 1, 1));
    // Screen y grows downwards, so the height is taken off the bottom edge to put high values on
    // top.
    return ImVec2(x, r.Max.y - r.GetHeight() * float(v[i] - lo) / float(hi - lo));
  };
  std::vector<ImVec2> line;
  for (std::size_t f = 0; f < count; ++f) line.push_back(at(f));
  p.polyline(line, 1.5f, t.text_dim, false);
  for (uint32_t s : starts) dots.push_back(at(s));
  return dots;
}

// The nearest dot to the pointer (of equally near ones the first); dots.size() when none.
std::size_t nearest_dot(const std::vector<ImVec2>& dots, ImVec2 m) {
  // dots.size() stands for "none yet", which makes the first dot win whatever its distance. After
  // that only a strictly smaller distance replaces it. Squares are enough, since distances are
  // only compared.
  std::size_t best = dots.size();
  float d2 = 0;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    const float dx = dots[i].x - m.x, dy = dots[i].y - m.y, e = dx * dx + dy * dy;
    if (best == dots.size() || e < d2) best = i, d2 = e;
  }
  return best;
}

void curve_view(VibratoGallery& out, const VibratoCurveItem& c, const deckwork::Theme& t, std::optional<VibratoPick> current, float w) {
  const float scale = deckwork::scaled(1.0f);
  // The label line grows with the text size, while the 48 for the plot and its margins stays
  // fixed.
  const deckwork::Response r = deckwork::area("vbccell", ImVec2(w, 14 * scale + 48), deckwork::Sense::Click);
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), r.hovered ? t.widget_hover : t.widget);
  const bool own = current && current->lane == c.lane;
  if (own) p.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), 1, t.accent);
  const ImRect plot(ImVec2(r.rect.Min.x + 6, r.rect.Min.y + 6), ImVec2(r.rect.Min.x + w - 6, r.rect.Min.y + 44));
  p.rect_filled(ImVec2(plot.Min.x - 3, plot.Min.y - 3), ImVec2(plot.Max.x + 3, plot.Max.y + 3), deckwork::Rounding::all(2), t.bg);
  const std::vector<ImVec2> dots = draw_vibrato_thumbnail(p, plot, c, t);
  // The whole cell is the target: a pointer anywhere in it selects the closest dot. Without hover
  // the index is past the end and no dot is enlarged.
  const std::size_t near = r.hovered ? nearest_dot(dots, ImGui::GetIO().MousePos) : dots.size();
  for (std::size_t i = 0; i < dots.size(); ++i) {
    const float rad = near == i ? 4.5f : 3.0f;
    p.circle_filled(dots[i], rad, t.accent);
    p.circle_stroke(dots[i], rad, 1, t.border);
    // The extra ring marks the row picked at present, apart from the enlarged dot under the
    // pointer.
    if (own && current->row == i) p.circle_stroke(dots[i], rad + 2.5f, 1.5f, t.text);
    out.spots.push_back({ImRect(ImVec2(dots[i].x - rad, dots[i].y - rad), ImVec2(dots[i].x + rad, dots[i].y + rad)), {c.lane, i}});
  }
  const deckwork::FontId f = deckwork::prop_font(10);
  p.text(ImVec2(r.rect.Min.x + 6, r.rect.Max.y - 3), Anchor::LeftBottom, c.label + "  x" + std::to_string(c.users), f, t.text);
  // Guards the rows[near] access and the pick: without dots, near equals dots.size() and a click
  // picks nothing.
  if (near < dots.size()) {
    p.text(ImVec2(r.rect.Max.x - 6, r.rect.Max.y - 3), Anchor::RightBottom, "row " + std::to_string(near + 1), f, t.accent);
    deckwork::tooltipf("%s, row %zu: %s.", c.label.c_str(), near + 1,
                       vibrato_caption(c.rows[near], true).c_str());
    if (r.clicked) out.pick = VibratoPick{c.lane, near};
  }
}

void rows_view(VibratoGallery& out, const VibratoCurveItem& c, const deckwork::Theme& t, std::optional<VibratoPick> current, float w) {
  const float scale = deckwork::scaled(1.0f);
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, 16 * scale));
    Painter::window(at, ImVec2(at.x + w, at.y + 16 * scale))
        .text(ImVec2(at.x + 4, at.y + 8 * scale), Anchor::LeftCenter, c.label + "  x" + std::to_string(c.users),
              deckwork::prop_font(10.5f), t.text);
  }
  const deckwork::FontId f = deckwork::mono_font(10);
  const float line_h = 16 * scale;
  // The height has room for one line more than the rows, for the loop line drawn before EndChild.
  ImGui::BeginChild("vbcrows", ImVec2(w, line_h * float(c.rows.size() + 1)), false, ImGuiWindowFlags_NoScrollbar);
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    // Each row uses the same "vbcrow" name, so the index keeps their IDs apart.
    ImGui::PushID(int(i));
    const deckwork::Response r = deckwork::area("vbcrow", ImVec2(w, line_h), deckwork::Sense::Click);
    ImGui::PopID();
    const Painter p = Painter::window(r.rect.Min, r.rect.Max);
    const bool picked = current && *current == VibratoPick{c.lane, i};
    const ImVec4 sel = ImGui::GetStyleColorVec4(ImGuiCol_TextSelectedBg);
    // The style colour is four floats from 0 to 1 with straight alpha, turned into bytes here. The
    // pick's fill outranks the hover fill.
    const deckwork::Color32 fill = picked ? deckwork::Color32::unmultiplied(uint8_t(sel.x * 255), uint8_t(sel.y * 255),
                                                                            uint8_t(sel.z * 255), uint8_t(sel.w * 255))
                                          : r.hovered ? t.widget_hover : t.widget;
    p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(2), fill);
    const float y = r.rect.GetCenter().y;
    p.text(ImVec2(r.rect.Min.x + 6, y), Anchor::LeftCenter, std::to_string(i + 1), f, t.text_dim);
    const float x = r.rect.Min.x + 30 * scale;
    if (const CurveRamp* ramp = std::get_if<CurveRamp>(&c.rows[i])) {
      // With y growing downwards, y + 3.5 is the lower end, so a rising ramp runs from lower left
      // to upper right and a falling one the other way. A ramp of 0 is level, and a jump gets the
      // upright mark below.
      if (ramp->d > 0) p.line(ImVec2(x - 6, y + 3.5f), ImVec2(x + 6, y - 3.5f), 1.5f, deckwork::Color32::hex(0x4FC06A));
      else if (ramp->d < 0) p.line(ImVec2(x - 6, y - 3.5f), ImVec2(x + 6, y + 3.5f), 1.5f, deckwork::Color32::hex(0xCC4646));
      else p.line(ImVec2(x - 6, y), ImVec2(x + 6, y), 1.5f, t.text_dim);
    } else {
      p.line(ImVec2(x, y + 3.5f), ImVec2(x, y - 3.5f), 1.5f, t.accent);
    }
    p.text(ImVec2(r.rect.Min.x + 42 * scale, y), Anchor::LeftCenter, vibrato_caption(c.rows[i], false), f, t.text);
    if (r.hovered)
      deckwork::tooltipf("%s, row %zu: %s.", c.label.c_str(), i + 1,
                         vibrato_caption(c.rows[i], true).c_str());
    if (r.clicked) out.pick = VibratoPick{c.lane, i};
    out.spots.push_back({r.rect, {c.lane, i}});
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, line_h));
  // A loop past the end shows as the last row: 4 rows with loop 9 give index 3, written "row 4".
  // The empty case comes first because size() - 1 would wrap around.
  const std::size_t loop = c.rows.empty() ? 0 : std::min(c.rows.size() - 1, c.loop);
  Painter::window(at, ImVec2(at.x + w, at.y + line_h))
      .text(ImVec2(at.x + 42 * scale, at.y + line_h / 2), Anchor::LeftCenter, "loop -> row " + std::to_string(loop + 1), f,
            deckwork::Color32::hex(0x4FC06A));
  ImGui::EndChild();
}

}  // namespace

VibratoGallery vibrato_curve_gallery(const std::vector<VibratoCurveItem>& items, const deckwork::Theme& t,
                                     std::optional<VibratoPick> current, uint8_t view, int columns) {
  VibratoGallery out;
  // Two columns give 2 * 138 - 6 = 270. Column counts outside 1 to 3 are clamped.
  const float w = 138.0f * float(std::clamp(columns, 1, 3)) - 6;
  if (items.empty()) {
    // The sentence wrapped at the list's width, a line at a time.
    const deckwork::FontId f = deckwork::prop_font(10);
    // Starts with one empty line so that lines.back() is valid from the first word on.
    std::vector<std::string> lines{""};
    std::string word;
    // The closing space is needed: a word joins a line only when a space follows it, so without it
    // the last word would be lost.
    const std::string text = "This song has no vibrato curve. Give an instrument one first: Curve or Generator in its VIBRATO panel. ";
    for (char ch : text) {
      if (ch != ' ') {
        word += ch;
        continue;
      }
      const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
      // An empty line takes its word unmeasured, so a single word wider than the list stands alone
      // and runs over instead of leaving a blank line.
      if (!lines.back().empty() && deckwork::measure_text(joined, f).x > w) lines.push_back(word);
      else lines.back() = joined;
      word.clear();
    }
    for (const std::string& l : lines) {
      const ImVec2 at = ImGui::GetCursorScreenPos(), size = deckwork::measure_text(l, f);
      ImGui::Dummy(ImVec2(w, size.y));
      Painter::window(at, ImVec2(at.x + w, at.y + size.y)).text(at, Anchor::LeftTop, l, f, t.text_dim);
    }
    return out;
  }
  for (const VibratoCurveItem& c : items) {
    // The lane number keeps the cells and rows of different curves apart, which share their ID
    // names.
    ImGui::PushID(int(c.lane));
    if (view == 1) rows_view(out, c, t, current, w);
    else curve_view(out, c, t, current, w);
    ImGui::PopID();
  }
  return out;
}

VibratoGallery vibrato_curve_flyout(const std::vector<VibratoCurveItem>& items, const deckwork::Theme& t,
                                    std::optional<VibratoPick> current, uint8_t& view, int columns, float height) {
  VibratoGallery out;
  // The same formula as in vibrato_curve_gallery; change both together, or the list and its
  // contents differ in width. The tabs change `view` through the caller's reference, while the
  // gallery only reads it.
  const float w = 138.0f * float(std::clamp(columns, 1, 3)) - 6;
  (void)list_flyout("vbcgallery", height, w, [&] { out = vibrato_curve_gallery(items, t, current, view, columns); },
                    [&](float) { vibrato_view_tabs(t, view); });
  return out;
}

}  // namespace instrument
