// The gutter's VBC and RPT buttons and their galleries: a vibrato curve's thumbnail with the dot
// of the row the VBC enters at, a re-pointed program's small picture, and the flyouts that list
// every vibrato curve (a click on a row's dot picks that row) or every program of a kind (with
// its use count and the switch between the three kinds).
#include "views/clip/command_programs.h"
#include "views/instrument/gallery.h"
#include "views/instrument/gallery_tabs.h"
#include "views/instrument/gallery_vibrato.h"
#include "views/instrument/picker.h"
#include "views/instrument/picker_parts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "mapping/texts.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"

namespace clip {
namespace {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;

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
// Both divisions are cut towards zero, so a column that fits in part does not count. On a 1200
// point screen a button from 1050 to 1100 leaves 72 / 138 to its right, cut to 0, so the flyout
// turns left, where 1022 / 138 is 7 and is held to 3.
FlyoutPlace flyout_place(const ImRect& button) {
  const float screen = ImGui::GetIO().DisplaySize.x;
  const int right = int((screen - button.Max.x - 28) / kColumn);
  if (right >= 1) return {std::min(right, 3), false};
  return {std::clamp(int((button.Min.x - 28) / kColumn), 1, 3), true};
}
// The flyout's lower corner is pinned to the button's bottom edge, so it grows upwards. ImGui
// gives the position to the next window begun, so BeginPopup with the same id has to follow before
// another window starts.
void open_flyout_beside(const char* id, const ImRect& button, const FlyoutPlace& place) {
  ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(place.leftwards ? ImVec2(button.Min.x, button.Max.y) : ImVec2(button.Max.x, button.Max.y),
                          ImGuiCond_Always, place.leftwards ? ImVec2(1, 1) : ImVec2(0, 1));
}

}  // namespace

float flyout_height_limit(const ImRect& panel, const ImRect& gutter) { return gutter.Max.y - panel.Min.y; }

// Plays one full pass of the rows and one more lap of the loop, scaled to the values' own range.
// Returns the place of each row's first frame in row order, so a caller can mark a row by its
// index; the result is empty when nothing was drawn.
std::vector<ImVec2> draw_curve_thumbnail(const Painter& p, const ImRect& r, const deckwork::Theme& theme,
                                         const std::vector<CurveRow>& rows, uint8_t repeat, uint8_t kind) {
  std::vector<ImVec2> points;
  if (rows.empty() || r.GetWidth() < 2 || r.GetHeight() < 2) return points;
  // A repeat past the end loops on the last row, which also keeps row_start[loop] in range below.
  const std::size_t loop = std::min<std::size_t>(repeat, rows.size() - 1);
  uint32_t first = 0, lap = 0;
  std::vector<uint32_t> row_start;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // `first` is the frame this row starts on. Rows of 4 and 6 frames with the loop on row 1 give
    // starts 0 and 4, then first 10 and lap 6, so 16 frames are played.
    row_start.push_back(first);
    first += song::row_frames(rows[i]);
    if (i >= loop) lap += song::row_frames(rows[i]);
  }
  // Rows that add up to no frames would make first - 1 wrap around where the bands are drawn.
  first = std::max<uint32_t>(first, 1);
  lap = std::max<uint32_t>(lap, 1);
  const std::size_t frames = std::min<std::size_t>(std::size_t(first) + lap, 2048);
  const Song::CurveRange range = range_of_kind(kind);
  const std::vector<int32_t> v = song::curve_play(rows, loop, range, frames);
  if (v.empty()) return points;
  int32_t lo = v[0], hi = v[0];
  for (int32_t x : v) lo = std::min(lo, x), hi = std::max(hi, x);
  if (kind == 4) lo = std::min(lo, 0), hi = std::max(hi, 0);
  // A flat curve has hi equal to lo; one more avoids a division by zero and puts the line on the
  // bottom edge.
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
  // The lap's line starts from the pass's last point, or a gap of one frame would show between the
  // two.
  if (!rest.empty() && !pass.empty()) rest.insert(rest.begin(), pass.back());
  if (pass.size() >= 2) p.polyline(pass, 1.5f, theme.accent, false);
  if (rest.size() >= 2) p.polyline(rest, 1.3f, with_alpha(theme.accent, 0.22f), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A row that starts past the played frames gets the last frame's place, so there is still one
    // point a row.
    const std::size_t f = std::min<std::size_t>(row_start[i], v.size() - 1);
    points.push_back(at(f, v[f]));
  }
  return points;
}

// Lane 0 means Stop, which a waveform (kind 1) does not have. A lane the song lacks, or one with
// nothing to show for its kind, returns the preview as it was created.
ProgramPreview program_preview(const Song& song, uint8_t kind, uint16_t lane) {
  ProgramPreview out;
  if (lane == 0) {
    out.kind = kind == 1 ? ProgramPreview::None : ProgramPreview::Stop;
    return out;
  }
  if (lane >= song.lanes.size()) return out;
  const Lane& l = song.lanes[lane];
  if (kind == 1) {
    if (const std::optional<Song::WaveProgram> w = song.wave_program(lane)) {
      out.kind = ProgramPreview::Steps;
      // The steps are signed because a filter's frames share the field; a waveform byte 0x81 is
      // kept as -127, and program_cell turns it back into 0x81.
      for (uint8_t b : w->steps) out.steps.push_back(int8_t(b));
      // The loop is an index into the steps, not the lane's repeat byte: lane byte 2 becomes step
      // 1 when the program's first byte is left out.
      out.loop = int(instrument::wave_loop_step(*w));
    }
  } else if ((kind == 2 || kind == 3) && !l.rows.empty()) {
    // Rows come before raw bytes: a filter lane that has both is shown by its rows.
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
  // Uses are counted by slot: a lane held in one instrument's pulse slot counts 1 in the pulse
  // list and 0 in the filter's. Lane 0 is Stop, so its count stays 0.
  if (lane != 0)
    for (const auto& [instr, s] : song.lane_users(lane)) e.uses += s == slot ? 1 : 0;
  e.label = app::curve_label(song, kind, lane);
  e.lane = lane;
  e.preview = program_preview(song, kind, lane);
  list.push_back(std::move(e));
}

// kind_shown picks the programs listed, while kind and lane are the command's own and give the
// button's picture and text. They differ while the flyout shows another tab.
std::optional<ProgramGallery> rpt_picker_data(uint8_t kind_shown, uint8_t kind, uint8_t lane) {
  return lib::with_song([&](const Song* s) -> std::optional<ProgramGallery> {
    if (!s) return std::nullopt;
    ProgramGallery g;
    g.kind = uint8_t(std::clamp<int>(kind_shown, 1, 3));
    const uint8_t slot = g.kind == 1 ? uint8_t(LaneSlot::wave) : g.kind == 2 ? uint8_t(LaneSlot::pulse) : uint8_t(LaneSlot::filter);
    // Pulse and filter start with the Stop entry, so their lists hold something even in a song
    // without such programs.
    if (g.kind != 1) rpt_gallery_entry(*s, g.kind, slot, 0, g.entries);
    for (uint8_t l : s->repoint_targets(g.kind)) rpt_gallery_entry(*s, g.kind, slot, l, g.entries);
    g.own = program_preview(*s, kind, lane);
    g.text = app::repoint_text(*s, kind, lane);
    return g;
  });
}

// Besides the list, this fetches the rows of the command's own curve. They stay empty for curve 0,
// a lane the song lacks or one without rows, and vbc_field then draws "none".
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
    case ProgramPreview::Steps: {
      // A waveform program as the instrument editor draws it: its control bits a column a step.
      const std::vector<uint8_t> bytes(pv.steps.begin(), pv.steps.end());
      instrument::draw_wave_thumbnail(p, r, bytes, std::size_t(std::max(pv.loop, 0)), theme, false);
      return;
    }
    case ProgramPreview::Frames: {
      const std::size_t n = pv.steps.size();
      if (n == 0) return;
      const float w = r.GetWidth() / float(n);
      // A loop at 0 would cover the whole picture, so it gets no band, nor does one past the last
      // byte.
      if (pv.loop > 0 && std::size_t(pv.loop) < n)
        p.rect_filled(ImVec2(r.Min.x + w * float(pv.loop), r.Min.y), r.Max, deckwork::Rounding{}, Color32{0, 200, 0, 26});
      int lo = pv.steps[0], hi = pv.steps[0];
      for (int8_t x : pv.steps) lo = std::min<int>(lo, x), hi = std::max<int>(hi, x);
      hi = std::max(hi, lo + 1);
      // One point stays free above and below, so the line's thickness keeps inside r at the
      // highest and lowest values.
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

namespace {

// The gutter's program button `name` with `paint` drawing inside it and `tip` as its hover text;
// a click opens its flyout beside it, at most `max_height` tall. While the flyout shows, it is
// begun (the caller ends it), noted as "gutter flyout", and `list_height` is its list's height.
struct GutterFlyout {
  FlyoutPlace place;
  bool open = false;
  float list_height = 0;
};
// The button and popup ids do not change with `name`, so the caller pushes its own id first, as
// vbc_field and rpt_field do. `paint` may only draw: an ImGui item added there would become the
// last item, and the hover test would read that one. When `open` comes back true the caller has to
// call EndPopup.
template <class Paint>
GutterFlyout gutter_flyout_button(ClipEditorState& st, const char* name, float width, float max_height,
                                  const std::string& tip, Paint&& paint) {
  const bool clicked = ImGui::Button("##program", ImVec2(width, deckwork::scaled(24)));
  const ImRect b(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  st.header_buttons.emplace_back(std::string("gutter ") + name, b);
  paint(Painter::window(b.Min, b.Max), ImRect(ImVec2(b.Min.x + 4, b.Min.y + 3), ImVec2(b.Max.x - 4, b.Max.y - 3)));
  if (ImGui::IsItemHovered()) deckwork::tooltip(tip);
  GutterFlyout out{flyout_place(b)};
  if (clicked) open_flyout_beside("popup", b, out.place);
  // The flyout takes its whole height budget (its width fits its list), so it stands still from
  // its first frame; its list scrolls inside it.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The margins come off twice, for the window and again for the list inside it. With padding 8
  // and border 1 they are 18, so a max_height of 400 gives a window of 382 and a list of 364.
  const float margins = 2 * style.WindowPadding.y + 2 * style.WindowBorderSize;
  const float window = std::max(max_height - margins, 120.0f);
  ImGui::SetNextWindowSize(ImVec2(0, window));
  out.open = ImGui::BeginPopup("popup", ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  if (out.open) {
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    st.header_buttons.emplace_back("gutter flyout", ImRect(at, ImVec2(at.x + size.x, at.y + size.y)));
    out.list_height = std::max(window - margins, 60.0f);
  }
  return out;
}

}  // namespace

// Draws the rows and tests them for clicks in one pass. rpt_field pairs the returned rects with
// the items' labels by index, so no item may be skipped.
RepointList repoint_program_list(const std::vector<ProgramEntryCell>& items, const deckwork::Theme& theme, uint8_t kind_shown,
                                 uint8_t kind, uint16_t lane, int columns) {
  RepointList out;
  const float w = 138.0f * float(std::clamp(columns, 1, 3)) - 6, h = 14 * deckwork::ui_scale();
  const deckwork::FontId f = deckwork::prop_font(10);
  for (const ProgramEntryCell& e : items) {
    const bool stop = e.lane == 0;
    // The rows share the id "rptrow"; the lane number tells them apart, so lanes must differ
    // within a list.
    ImGui::PushID(int(e.lane));
    const deckwork::Response r = deckwork::area("rptrow", ImVec2(w, (stop ? 8 : 48) + h), deckwork::Sense::Click);
    ImGui::PopID();
    out.rows.push_back({kind_shown, e.lane, r.rect});
    const Painter p = Painter::window(r.rect.Min, r.rect.Max);
    p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), r.hovered ? theme.widget_hover : theme.widget);
    // The kind is compared too, because lane 0 stands for Stop in both the pulse and the filter
    // list.
    if (kind_shown == kind && e.lane == lane)
      p.rect_stroke(ImVec2(r.rect.Min.x + 0.5f, r.rect.Min.y + 0.5f), ImVec2(r.rect.Max.x - 0.5f, r.rect.Max.y - 0.5f),
                    deckwork::Rounding::all(3), 1, theme.accent);
    if (stop) {
      p.text(ImVec2(r.rect.Min.x + 6, r.rect.GetCenter().y), Anchor::LeftCenter, "Stop", f, theme.text);
      if (r.hovered)
        deckwork::tooltipf("The %s stays where it is.", kind_shown == 2 ? "pulse width" : "cutoff");
    } else {
      const ImRect pic(ImVec2(r.rect.Min.x + 6, r.rect.Min.y + 6), ImVec2(r.rect.Max.x - 6, r.rect.Min.y + 44));
      p.rect_filled(ImVec2(pic.Min.x - 3, pic.Min.y - 3), ImVec2(pic.Max.x + 3, pic.Max.y + 3), deckwork::Rounding::all(2),
                    theme.inset);
      program_cell(p, pic, theme, e.preview);
      p.text(ImVec2(r.rect.Min.x + 6, r.rect.Max.y - 3), Anchor::LeftBottom, e.label + "  x" + std::to_string(e.uses), f,
             theme.text);
    }
    // The pick carries the kind of the tab shown, so one click can change the command's kind and
    // lane together.
    if (r.clicked) out.pick = std::pair<uint8_t, uint16_t>{kind_shown, e.lane};
  }
  return out;
}

// Draws the button and, while it is open, the flyout, and hands back the (curve, row) picked. It
// does not edit the song: applying the pick is left to the caller.
std::optional<std::pair<uint8_t, uint8_t>> vbc_field(ClipEditorState& st, uint8_t curve, uint8_t row, float width,
                                                      float max_height, const deckwork::Theme& theme, bool rows_view) {
  const std::optional<CurveGallery> g = vbc_picker_data(curve, row);
  if (!g) return std::nullopt;
  ImGui::PushID("vbc");
  const GutterFlyout fly = gutter_flyout_button(
      st, "curve", width, max_height, "This VBC enters " + g->text + ". Click to pick another curve or row.",
      [&](const Painter& p, const ImRect& thumb) {
        if (g->rows.empty()) {
          p.text(thumb.GetCenter(), Anchor::Center, "none", deckwork::prop_font(9), theme.text_dim);
          return;
        }
        const std::vector<ImVec2> dots = draw_curve_thumbnail(p, thumb, theme, g->rows, g->repeat, 4);
        if (!dots.empty()) p.circle_filled(dots[std::min<std::size_t>(row, dots.size() - 1)], 2.5f, theme.accent);
      });
  std::optional<std::pair<uint8_t, uint8_t>> picked;
  if (fly.open) {
    const std::vector<instrument::VibratoCurveItem> items = instrument::vibrato_curve_items();
    // The instrument editor's vibrato curve gallery: a dot a row (Curve view) or a line a row
    // (Rows view); the view is the App's.
    uint8_t view = rows_view ? 1 : 0;
    const instrument::VibratoGallery vg = instrument::vibrato_curve_flyout(items, theme, instrument::VibratoPick{curve, row},
                                                                           view, fly.place.columns, fly.list_height);
    // The gallery switches a local copy of the view. The change is left in st as a request and
    // lasts only if the next call comes with the new rows_view.
    if ((view == 1) != rows_view) st.vbc_rows_request = view == 1;
    std::map<uint16_t, ImRect> cells;
    for (const instrument::VibratoSpot& spot : vg.spots) {
      st.header_buttons.emplace_back("vbc row " + std::to_string(spot.at.lane) + " " + std::to_string(spot.at.row), spot.rect);
      // A curve's spots are joined into one rect: the first starts it and later ones widen it.
      // Three spots on lane 5 give three row entries and one curve entry.
      auto [it, fresh] = cells.try_emplace(spot.at.lane, spot.rect);
      if (!fresh) it->second.Add(spot.rect);
    }
    for (const auto& [lane, r] : cells) st.header_buttons.emplace_back("vbc curve " + std::to_string(lane), r);
    if (vg.pick) picked = std::pair<uint8_t, uint8_t>{uint8_t(vg.pick->lane), uint8_t(vg.pick->row)};
    if (picked) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopID();
  // Picking the same row again closes the flyout but reports nothing, so it causes no edit.
  if (picked && *picked == std::pair<uint8_t, uint8_t>{curve, row}) return std::nullopt;
  return picked;
}

// Works as vbc_field does, with the tab as extra state: st.lane.rpt_kind_shown holds a tab picked
// while the flyout is open, and without one the command's own kind is listed.
std::optional<std::pair<uint8_t, uint8_t>> rpt_field(ClipEditorState& st, uint8_t kind, uint8_t lane, float width,
                                                      float max_height, const deckwork::Theme& theme) {
  const uint8_t shown = st.lane.rpt_kind_shown.value_or(kind);
  const std::optional<ProgramGallery> g = rpt_picker_data(shown, kind, lane);
  if (!g) return std::nullopt;
  ImGui::PushID("rpt");
  const GutterFlyout fly =
      gutter_flyout_button(st, "program", width, max_height, "Re-points the voice's " + g->text + ", from its beginning.",
                           [&](const Painter& p, const ImRect& cell) { program_cell(p, cell, theme, g->own); });
  std::optional<std::pair<uint8_t, uint8_t>> picked;
  if (fly.open) {
    RepointList list;
    std::optional<uint8_t> request;
    instrument::TabRects tabs;
    const float w = 138.0f * float(fly.place.columns) - 6;
    (void)instrument::list_flyout(
        "rptlist", fly.list_height, w,
        [&] {
          // Pulse and filter lists hold at least Stop, so this line shows for waveforms only.
          if (g->entries.empty()) ImGui::TextUnformatted("The song has no program of this kind to re-point to.");
          list = repoint_program_list(g->entries, theme, g->kind, kind, lane, fly.place.columns);
        },
        [&](float) { instrument::repoint_kind_tabs(theme, g->kind, request, &tabs); });
    // The list above was already built for the old tab; the new one shows from the next frame.
    if (request) st.lane.rpt_kind_shown = *request;
    for (auto& [name, r] : tabs) st.header_buttons.emplace_back(std::move(name), r);
    for (std::size_t i = 0; i < list.rows.size() && i < g->entries.size(); ++i)
      st.header_buttons.emplace_back("rpt " + g->entries[i].label, list.rows[i].rect);
    if (list.pick) picked = std::pair<uint8_t, uint8_t>{list.pick->first, uint8_t(list.pick->second)};
    if (picked) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else {
    // A closed flyout forgets its tab, so the next opening starts on the command's own kind.
    st.lane.rpt_kind_shown.reset();
  }
  ImGui::PopID();
  if (picked) st.lane.rpt_kind_shown.reset();
  if (picked && *picked == std::pair<uint8_t, uint8_t>{kind, lane}) return std::nullopt;
  return picked;
}

}  // namespace clip
