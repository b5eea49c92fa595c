// The gutter's VBC and RPT buttons and their galleries: a vibrato curve's thumbnail with the dot
// of the row the VBC enters at, a re-pointed program's small picture, and the flyouts that list
// every vibrato curve (a click on a row's dot picks that row) or every program of a kind (with
// its use count and the switch between the three kinds).
#include "views/clip/command_lane.h"
#include "views/instrument/gallery_vibrato.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "mapping/small_maps.h"
#include "mapping/texts.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"

namespace clip {
namespace {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;

// The RPT gallery's switch names the lanes each kind lists.
constexpr const char* kProgramNames[4] = {"", "waveform", "pulse width", "cutoff"};

Color32 with_alpha(Color32 c, float k) { return Color32{c.r, c.g, c.b, uint8_t(float(c.a) * k)}; }

// The curve's range by its lane kind: vibrato signed, filter the cutoff's, any other the pulse's.
Song::CurveRange range_of_kind(uint8_t kind) { return Song::CurveRange::for_slot(kind == 4 ? 4 : kind == 3 ? 3 : 2); }

// One flyout column's width and where the flyout opens beside a button: as many columns as fit
// the room to the right (less 28 points), at most 3; else leftwards, at least 1.
constexpr float kColumn = 138;
struct FlyoutPlace {
  int columns = 1;
  bool leftwards = false;
};
FlyoutPlace flyout_place(const ImRect& button) {
  const float screen = ImGui::GetIO().DisplaySize.x;
  const int right = int((screen - button.Max.x - 28) / kColumn);
  if (right >= 1) return {std::min(right, 3), false};
  return {std::clamp(int((button.Min.x - 28) / kColumn), 1, 3), true};
}
void open_flyout_beside(const char* id, const ImRect& button, const FlyoutPlace& place) {
  ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(place.leftwards ? ImVec2(button.Min.x, button.Max.y) : ImVec2(button.Max.x, button.Max.y),
                          ImGuiCond_Always, place.leftwards ? ImVec2(1, 1) : ImVec2(0, 1));
}

// Bounds the next flyout to `max_height` (the room between the panel's top and the gutter's
// bottom) less the flyout's own margins, never below 120; a taller list scrolls.
void limit_flyout_height(float max_height) {
  const float margins = 2 * ImGui::GetStyle().WindowPadding.y + 2 * ImGui::GetStyle().WindowBorderSize;
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, std::max(max_height - margins, 120.0f)));
}

}  // namespace

float flyout_height_limit(const ImRect& panel, const ImRect& gutter) { return gutter.Max.y - panel.Min.y; }

std::vector<ImVec2> draw_curve_thumbnail(const Painter& p, const ImRect& r, const deckwork::Theme& theme,
                                         const std::vector<CurveRow>& rows, uint8_t repeat, uint8_t kind) {
  std::vector<ImVec2> points;
  if (rows.empty() || r.GetWidth() < 2 || r.GetHeight() < 2) return points;
  const std::size_t loop = std::min<std::size_t>(repeat, rows.size() - 1);
  uint32_t first = 0, lap = 0;
  std::vector<uint32_t> row_start;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    row_start.push_back(first);
    first += song::row_frames(rows[i]);
    if (i >= loop) lap += song::row_frames(rows[i]);
  }
  first = std::max<uint32_t>(first, 1);
  lap = std::max<uint32_t>(lap, 1);
  const std::size_t frames = std::min<std::size_t>(std::size_t(first) + lap, 2048);
  const Song::CurveRange range = range_of_kind(kind);
  const std::vector<int32_t> v = song::curve_play(rows, loop, range, frames);
  if (v.empty()) return points;
  int32_t lo = v[0], hi = v[0];
  for (int32_t x : v) lo = std::min(lo, x), hi = std::max(hi, x);
  if (kind == 4) lo = std::min(lo, 0), hi = std::max(hi, 0);
  hi = std::max(hi, lo + 1);
  const float k = frames > 1 ? r.GetWidth() / float(frames - 1) : 0;
  const auto at = [&](std::size_t i, int32_t value) {
    return ImVec2(r.Min.x + float(i) * k, r.Max.y - r.GetHeight() * float(value - lo) / float(hi - lo));
  };
  // The looping rows of the first pass in green, the lap after it darkened.
  p.rect_filled(ImVec2(r.Min.x + float(row_start[loop]) * k, r.Min.y), ImVec2(r.Min.x + float(first - 1) * k, r.Max.y),
                deckwork::Rounding{}, Color32{0, 200, 0, 26});
  p.rect_filled(ImVec2(r.Min.x + float(first - 1) * k, r.Min.y), r.Max, deckwork::Rounding{}, Color32{0, 0, 0, 60});
  if (kind == 4) p.line(at(0, 0), ImVec2(r.Max.x, at(0, 0).y), 1, theme.border);
  std::vector<ImVec2> pass, rest;
  for (std::size_t i = 0; i < v.size(); ++i) (i < first ? pass : rest).push_back(at(i, v[i]));
  if (!rest.empty() && !pass.empty()) rest.insert(rest.begin(), pass.back());
  if (pass.size() >= 2) p.polyline(pass, 1.5f, theme.accent, false);
  if (rest.size() >= 2) p.polyline(rest, 1.3f, with_alpha(theme.accent, 0.22f), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t f = std::min<std::size_t>(row_start[i], v.size() - 1);
    points.push_back(at(f, v[f]));
  }
  return points;
}

ProgramPreview program_preview(const Song& song, uint8_t kind, uint16_t lane) {
  ProgramPreview out;
  if (lane == 0) {
    out.kind = kind == 1 ? ProgramPreview::None : ProgramPreview::Stop;
    return out;
  }
  if (lane >= song.lanes.size()) return out;
  const Lane& l = song.lanes[lane];
  if (kind == 1) {
    if (const auto cycle = app::arp_cycle(song, lane)) {
      out.kind = ProgramPreview::Steps;
      out.steps = cycle->first;
      out.loop = cycle->second;
    }
  } else if ((kind == 2 || kind == 3) && !l.rows.empty()) {
    out.kind = ProgramPreview::Rows;
    out.rows = l.rows;
    out.loop = l.repeat;
    out.lane_kind = kind;
  } else if (kind == 3 && !l.data.empty()) {
    out.kind = ProgramPreview::Frames;
    for (uint8_t b : l.data) out.steps.push_back(int8_t(b));
    out.loop = int(l.repeat);
  }
  return out;
}

void rpt_gallery_entry(const Song& song, uint8_t kind, uint8_t slot, uint8_t lane, std::vector<ProgramEntryCell>& list) {
  ProgramEntryCell e;
  if (lane != 0)
    for (const auto& [instr, s] : song.lane_users(lane)) e.uses += s == slot ? 1 : 0;
  e.label = app::curve_label(song, kind, lane);
  e.lane = lane;
  e.preview = program_preview(song, kind, lane);
  list.push_back(std::move(e));
}

std::optional<ProgramGallery> rpt_picker_data(uint8_t kind_shown, uint8_t kind, uint8_t lane) {
  return lib::with_song([&](const Song* s) -> std::optional<ProgramGallery> {
    if (!s) return std::nullopt;
    ProgramGallery g;
    g.kind = uint8_t(std::clamp<int>(kind_shown, 1, 3));
    const uint8_t slot = g.kind == 1 ? uint8_t(LaneSlot::wave) : g.kind == 2 ? uint8_t(LaneSlot::pulse) : uint8_t(LaneSlot::filter);
    if (g.kind != 1) rpt_gallery_entry(*s, g.kind, slot, 0, g.entries);
    for (uint8_t l : s->repoint_targets(g.kind)) rpt_gallery_entry(*s, g.kind, slot, l, g.entries);
    g.own = program_preview(*s, kind, lane);
    g.text = app::repoint_text(*s, kind, lane);
    return g;
  });
}

std::optional<CurveGallery> vbc_picker_data(uint8_t curve, uint8_t row) {
  return lib::with_song([&](const Song* s) -> std::optional<CurveGallery> {
    if (!s) return std::nullopt;
    CurveGallery g;
    for (uint8_t l : s->vibrato_curves()) {
      if (l >= s->lanes.size() || s->lanes[l].rows.empty()) continue;
      g.entries.push_back({s->lane_label(l), s->lanes[l].rows, s->lanes[l].repeat, s->lane_users(l).size(), l});
    }
    if (curve != 0 && curve < s->lanes.size() && !s->lanes[curve].rows.empty()) {
      g.rows = s->lanes[curve].rows;
      g.repeat = s->lanes[curve].repeat;
    }
    g.text = app::vibrato_curve_text(*s, curve, row);
    return g;
  });
}

void program_cell(const Painter& p, const ImRect& r, const deckwork::Theme& theme, const ProgramPreview& pv) {
  const deckwork::FontId f = deckwork::prop_font(10);
  switch (pv.kind) {
    case ProgramPreview::Stop: p.text(r.GetCenter(), Anchor::Center, "stop", f, theme.text_dim); return;
    case ProgramPreview::None: p.text(r.GetCenter(), Anchor::Center, "none", f, Color32::hex(0xCC4646)); return;
    case ProgramPreview::Rows: draw_curve_thumbnail(p, r, theme, pv.rows, uint8_t(pv.loop), pv.lane_kind); return;
    case ProgramPreview::Steps:
    case ProgramPreview::Frames: {
      const std::size_t n = pv.steps.size();
      if (n == 0) return;
      const float w = r.GetWidth() / float(n);
      if (pv.loop > 0 && std::size_t(pv.loop) < n)
        p.rect_filled(ImVec2(r.Min.x + w * float(pv.loop), r.Min.y), r.Max, deckwork::Rounding{}, Color32{0, 200, 0, 26});
      int lo = pv.steps[0], hi = pv.steps[0];
      for (int8_t x : pv.steps) lo = std::min<int>(lo, x), hi = std::max<int>(hi, x);
      hi = std::max(hi, lo + 1);
      const auto y = [&](int v) { return r.Max.y - 1 - (r.GetHeight() - 2) * float(v - lo) / float(hi - lo); };
      for (std::size_t i = 0; i < n; ++i) {
        const float x0 = r.Min.x + w * float(i), x1 = x0 + w;
        p.line(ImVec2(x0, y(pv.steps[i])), ImVec2(x1, y(pv.steps[i])), 1.5f, theme.accent);
        if (i + 1 < n) p.line(ImVec2(x1, y(pv.steps[i])), ImVec2(x1, y(pv.steps[i + 1])), 1.5f, theme.accent);
      }
      return;
    }
  }
}

std::optional<std::pair<uint8_t, uint8_t>> vbc_field(ClipEditorState& st, uint8_t curve, uint8_t row, float width,
                                                      float max_height, const deckwork::Theme& theme, bool rows_view) {
  const std::optional<CurveGallery> g = vbc_picker_data(curve, row);
  if (!g) return std::nullopt;
  const ImVec2 size(width, deckwork::scaled(24));
  ImGui::PushID("vbc");
  const bool clicked = ImGui::Button("##vbc_curve", size);
  const ImRect b(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  st.header_buttons.emplace_back("gutter curve", b);
  const Painter p = Painter::window(b.Min, b.Max);
  if (!g->rows.empty()) {
    const ImRect thumb(ImVec2(b.Min.x + 4, b.Min.y + 3), ImVec2(b.Max.x - 4, b.Max.y - 3));
    const std::vector<ImVec2> dots = draw_curve_thumbnail(p, thumb, theme, g->rows, g->repeat, 4);
    if (!dots.empty()) p.circle_filled(dots[std::min<std::size_t>(row, dots.size() - 1)], 2.5f, theme.accent);
  } else {
    p.text(b.GetCenter(), Anchor::Center, "none", deckwork::prop_font(9 * deckwork::ui_scale()), theme.text_dim);
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("This VBC enters %s. Click to pick another curve or row.", g->text.c_str());
  const FlyoutPlace place = flyout_place(b);
  if (clicked) open_flyout_beside("popup", b, place);
  std::optional<std::pair<uint8_t, uint8_t>> picked;
  limit_flyout_height(max_height);
  if (ImGui::BeginPopup("popup")) {
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    st.header_buttons.emplace_back("gutter flyout", ImRect(at, ImVec2(at.x + size.x, at.y + size.y)));
    const std::vector<instrument::VibratoCurveItem> items = instrument::vibrato_curve_items();
    if (items.empty()) ImGui::TextUnformatted(
          "This song has no vibrato curve. Give an instrument one first: Curve or Generator in its VIBRATO panel.");
    // The instrument editor's vibrato curve gallery: a dot a row (Curve view) or a line a row
    // (Rows view); the view is the App's.
    uint8_t view = rows_view ? 1 : 0;
    const instrument::VibratoGallery vg =
        instrument::vibrato_curve_flyout(items, theme, instrument::VibratoPick{curve, row}, view, place.columns, max_height);
    if ((view == 1) != rows_view) st.vbc_rows_request = view == 1;
    std::map<uint16_t, ImRect> cells;
    for (const instrument::VibratoSpot& spot : vg.spots) {
      st.header_buttons.emplace_back("vbc row " + std::to_string(spot.at.lane) + " " + std::to_string(spot.at.row), spot.rect);
      auto [it, fresh] = cells.try_emplace(spot.at.lane, spot.rect);
      if (!fresh) it->second.Add(spot.rect);
    }
    for (const auto& [lane, r] : cells) st.header_buttons.emplace_back("vbc curve " + std::to_string(lane), r);
    if (vg.pick) picked = std::pair<uint8_t, uint8_t>{uint8_t(vg.pick->lane), uint8_t(vg.pick->row)};
    if (picked) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopID();
  if (picked && *picked == std::pair<uint8_t, uint8_t>{curve, row}) return std::nullopt;
  return picked;
}

std::optional<std::pair<uint8_t, uint8_t>> rpt_field(ClipEditorState& st, uint8_t kind, uint8_t lane, float width,
                                                      float max_height, const deckwork::Theme& theme) {
  const uint8_t shown = st.lane.rpt_kind_shown.value_or(kind);
  const std::optional<ProgramGallery> g = rpt_picker_data(shown, kind, lane);
  if (!g) return std::nullopt;
  ImGui::PushID("rpt");
  const bool clicked = ImGui::Button("##rpt_program", ImVec2(width, deckwork::scaled(24)));
  const ImRect b(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  st.header_buttons.emplace_back("gutter program", b);
  program_cell(Painter::window(b.Min, b.Max), ImRect(ImVec2(b.Min.x + 4, b.Min.y + 3), ImVec2(b.Max.x - 4, b.Max.y - 3)),
               theme, g->own);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Re-points the voice's %s, from its beginning.", g->text.c_str());
  const FlyoutPlace place = flyout_place(b);
  if (clicked) open_flyout_beside("popup", b, place);
  std::optional<std::pair<uint8_t, uint8_t>> picked;
  limit_flyout_height(max_height);
  if (ImGui::BeginPopup("popup")) {
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    st.header_buttons.emplace_back("gutter flyout", ImRect(at, ImVec2(at.x + size.x, at.y + size.y)));
    // The switch between the three kinds.
    for (uint8_t k = 1; k <= 3; ++k) {
      if (k > 1) ImGui::SameLine(0, 2);
      ImGui::PushStyleColor(ImGuiCol_Button, (k == g->kind ? theme.accent : theme.widget).to_imgui());
      if (ImGui::Button(kProgramNames[k])) st.lane.rpt_kind_shown = k;
      st.header_buttons.emplace_back(std::string("rpt kind ") + kProgramNames[k],
                                     ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
      ImGui::PopStyleColor();
    }
    if (g->entries.empty()) ImGui::TextUnformatted("The song has no program of this kind to re-point to.");
    int n = 0;
    for (const ProgramEntryCell& e : g->entries) {
      ImGui::PushID(int(e.lane));
      const deckwork::Response r = deckwork::area("rptcell", ImVec2(kColumn - 6, 46), deckwork::Sense::Click);
      ImGui::PopID();
      st.header_buttons.emplace_back("rpt " + e.label, r.rect);
      const Painter q = Painter::window(r.rect.Min, r.rect.Max);
      q.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), r.hovered ? theme.widget_hover : theme.widget);
      if (e.lane == lane && g->kind == kind) q.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), 1, theme.accent);
      program_cell(q, ImRect(ImVec2(r.rect.Min.x + 4, r.rect.Min.y + 4), ImVec2(r.rect.Max.x - 4, r.rect.Min.y + 30)), theme,
                   e.preview);
      q.text(ImVec2(r.rect.Min.x + 4, r.rect.Max.y - 2), Anchor::LeftBottom,
             e.lane == 0 ? std::string("Stop") : e.label + "  x" + std::to_string(e.uses), deckwork::prop_font(10), theme.text);
      if (r.hovered)
        ImGui::SetTooltip("%s", e.lane == 0 ? "Stops the program."
                                            : (e.label + ": " + std::to_string(e.uses) + " instrument(s) play it.").c_str());
      if (r.clicked) picked = std::pair<uint8_t, uint8_t>{g->kind, e.lane};
      if (++n % place.columns != 0) ImGui::SameLine(0, 6);
    }
    if (picked) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else {
    st.lane.rpt_kind_shown.reset();
  }
  ImGui::PopID();
  if (picked) st.lane.rpt_kind_shown.reset();
  if (picked && *picked == std::pair<uint8_t, uint8_t>{kind, lane}) return std::nullopt;
  return picked;
}

}  // namespace clip
