// The filter control of a filter program in the LANES panel: the FILTER CTL header and the
// Resonance bars under a filter table's grid, and the Routing and Pass band rows above the
// program on the Filter tab. Control-byte drags and band clicks change the song quietly and
// leave their label for the page; adding, removing and routing are labelled edits at once.
#include "views/instrument/lanes_parts.h"

#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/lib_lanes.h"
#include "ui/number_field.h"
#include "ui/view_helpers.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <limits>

namespace instrument {

using deckwork::Anchor;
using deckwork::Painter;

namespace {

// A label cell `w` wide and `h` high at the layout cursor, its text 2 pt in from the left.
void label_cell(const char* text, float w, float h, float size, deckwork::Color32 c) {
  // The cursor is read before the Dummy because the Dummy moves it on. The Dummy also makes the
  // cell a real item, so a following SameLine continues from its right edge.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  Painter::window(at, ImVec2(at.x + w, at.y + h)).text(ImVec2(at.x + 2, at.y + h / 2), Anchor::LeftCenter, text, deckwork::prop_font(size), c);
}

// A row's label as high as its pill buttons, vertically centred on them.
void row_label(const char* text, float size, deckwork::Color32 c) {
  const deckwork::FontId font = deckwork::prop_font(size);
  const float w = deckwork::measure_text(text, font).x + 2, h = app::pill_size("V1").y;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  Painter::window(at, ImVec2(at.x + w + 2, at.y + h)).text(ImVec2(at.x, at.y + h / 2), Anchor::LeftCenter, text, font, c);
}

// Shows `text` while the pointer rests on the last drawn item's rectangle (dimmed items too).
void tip_over(const ImRect& r, const std::string& text) {
  // Tests the plain rectangle because ImGui's own hover query answers false for disabled items by
  // default, and the tips that explain a disabled control are needed just then.
  if (!text.empty() && app::pointer_over(r)) deckwork::tooltip(text);
}

constexpr const char* kPassBandDisabled =
    "This program sets no filter control, so it sets no pass band or resonance. Add one with + filter control.";

// A resonance 0 to F, one hex digit, dragged 0.1 a point or typed; the new value when changed.
std::optional<int> resonance_drag(const char* id, int value) {
  return app::number_field(id, value, 0, 15, true, deckwork::scaled(28), 0.1f);
}

}  // namespace

// Picks the reason that routing_row shows on its dimmed pills. Under the per-program rule the one
// obstacle is a missing filter control, and is_curve decides where the text sends the user to add
// it. Under the other rules the song's routing applies, and any_voice chooses which rule is
// quoted.
std::string filter_routing_disabled_text(bool per_program, bool is_curve, bool any_voice, uint8_t song_routing) {
  if (per_program)
    return is_curve ? "This program sets no filter control, so none of its routing reaches the chip. Add one with + filter control."
                    : "This program sets no filter control, so none of its routing reaches the chip. Add one under the grid.";
  std::string bits;
  // Writes bits 2 down to 0, highest first, and ignores higher bits: 0x0B gives "011".
  for (int b = 2; b >= 0; --b) bits += (song_routing >> b & 1) ? '1' : '0';
  return "The song's own routing (" + bits + ") stands here, not this program's: its filter rule is \"" +
         (any_voice ? "any voice seizes it" : "the owner voice seizes it") +
         "\". The rule \"Any voice, routing per program\" (Settings) routes by program.";
}

// ---- Under a filter table's grid

void filter_ctl_row(ListFrame& f, bool has_control) {
  // Zero horizontal spacing makes the button start exactly where the 64-wide label cell ends. The
  // vertical spacing is kept as it was.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  label_cell("FILTER CTL", deckwork::scaled(64), deckwork::scaled(14), 9, f.in.theme->text_dim);
  ImGui::SameLine();
  const bool clicked = lane_button(f, "filter_ctl", has_control ? "remove" : "+  add filter control", {}, true, false, 10);
  // ImGui's item rectangle belongs to the last item drawn, so it must be read before anything else
  // is drawn.
  f.st.lanes.rects.emplace_back("filter ctl", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  ImGui::PopStyleVar();
  // The edit waits until the row is drawn and the style is popped. It flips the state that was
  // passed in, so the same button adds and removes.
  if (clicked) lib::set_filter_control(f.in.open, 3, !has_control);
}

// Draws the bars and returns the grid's events without changing the song; resonance_row turns them
// into edits. The child window is 14 higher than the bars, and the rectangle recorded at the end
// covers the bars alone.
std::vector<deckwork::BarGridEvent> resonance_bars(ListFrame& f, const ProgramArgs& a, const std::vector<uint8_t>& ctl, float h) {
  LanesState& ls = f.st.lanes;
  const deckwork::Theme& t = *f.in.theme;
  ls.resonance_grid.height = h;
  const float w = a.column * float(a.steps.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::BeginChild("resonance_grid", ImVec2(w, h + 14), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  std::vector<int32_t> values;
  // The resonance is the high nibble of a control byte: 0xA5 gives a bar of 10.
  for (uint8_t c : ctl) values.push_back(c >> 4);
  // One bar per step: missing control bytes show as 0 and surplus ones are dropped. A bar can
  // therefore stand where ctl has no byte, which resonance_row has to check for.
  values.resize(a.steps.size(), 0);
  // A copy, so that the changed accent stays with this grid and the shared theme is untouched.
  deckwork::Theme dim = t;
  dim.accent = t.text_dim;
  deckwork::BarGrid g;
  g.view = std::pair<float, float>{0, 15};
  g.min = 0, g.max = 15, g.hex = true;
  const std::vector<deckwork::BarGridEvent> ev = g.show(ls.resonance_grid, dim, values, {}, deckwork::MarkStyle{deckwork::mono_font(9), t.text_dim, 0});
  ImGui::EndChild();
  ls.rects.emplace_back("resonance", ImRect(at, ImVec2(at.x + w, at.y + h)));
  return ev;
}

// Lays out the label and the bars, then applies the events once the style and ID stacks are
// balanced again.
void resonance_row(ListFrame& f, const ProgramArgs& a, const std::vector<uint8_t>& ctl, float h) {
  LanesState& ls = f.st.lanes;
  ImGui::PushID("resonance_row");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  label_cell("Resonance", deckwork::scaled(64), h, 10, f.in.theme->text);
  ImGui::SameLine();
  const std::vector<deckwork::BarGridEvent> events = resonance_bars(f, a, ctl, h);
  ImGui::PopStyleVar();
  ImGui::PopID();
  for (const deckwork::BarGridEvent& e : events) {
    // Columns past the end of ctl are the padded bars; they have no byte to read or merge with, so
    // their events are ignored.
    if (e.kind == deckwork::BarGridEventKind::SetValue && e.column < ctl.size()) {
      const uint8_t old = ctl[e.column];
      // Replaces the high nibble and keeps the low one, which holds the pass band bits: old 0x35
      // with value 12 becomes 0xC5. The clamp keeps the shifted value within one byte, and a.first
      // turns the grid column into a lane row.
      lib::set_lane_ctl_byte(a.lane, a.first + e.column, uint8_t((old & 0x0F) | (std::clamp(e.value, 0, 15) << 4)));
      f.st.pending_undo_label = "Resonance";
    } else if (e.kind == deckwork::BarGridEventKind::LineDone) {
      // A finished line carries its own label, so the one left by the line's earlier value events
      // is dropped.
      f.st.pending_undo_label.reset();
      ls.pending_line_label = "Draw resonance line";
    }
  }
}

// ---- Above the program on the Filter tab

namespace {

// The Routing row: V1 V2 V3 over the routing copy and, for a curve under the per-program rule,
// the add/remove button (its action: 1 add, 0 remove).
void routing_row(ListFrame& f, const lib::FilterControlInfo& info, bool editable, uint8_t& routing, std::optional<bool>& action) {
  // Changes nothing in the song itself: a click alters the caller's routing copy or fills action,
  // and filter_program_rows compares and applies them afterwards.
  const deckwork::Theme& t = *f.in.theme;
  LanesState& ls = f.st.lanes;
  row_label("Routing", 11, t.text_dim);
  ImGui::SameLine(0, 6);
  const std::string disabled = filter_routing_disabled_text(info.per_program, info.is_curve, info.any_voice, info.song_routing);
  ImGui::BeginGroup();
  if (!editable) ImGui::BeginDisabled();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine(0, 4);
    const std::string label = "V" + std::to_string(i + 1);
    const deckwork::Response r = app::pill_button("route_" + label, t, label, (routing >> i & 1) != 0, false);
    ls.rects.emplace_back("route " + label, r.rect);
    tip_over(r.rect, editable ? "This program's set rows route this voice into the filter." : disabled);
    // Flips one voice's bit: with routing 101 in binary, a click on V2 gives 111, and a second
    // click gives 101 again.
    if (editable && r.clicked) routing = uint8_t(routing ^ (1u << i));
  }
  if (!editable) ImGui::EndDisabled();
  ImGui::EndGroup();
  // Stands outside the disabled group, since the button must stay clickable when there is no
  // control yet and the pills are dimmed.
  if (info.is_curve && info.per_program) {
    ImGui::SameLine(0, 8);
    const bool has = info.has_control;
    if (lane_button(f, "curve_filter_ctl", has ? "remove filter control" : "+ filter control",
                    has ? "Take this program's filter control off: it stops setting the pass band, the resonance and its routing."
                        : "Give this program a filter control -- low pass, resonance 0 -- so its routing and pass band reach the chip.",
                    true, false, 10))
      action = !has;
    ls.rects.emplace_back("curve filter ctl", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  }
}

// The Pass band row of a curve: Low, Band and High for every row at once and the resonance.
void pass_band_row(ListFrame& f, const lib::FilterControlInfo& info, std::optional<FilterCtlRequest>& request) {
  const deckwork::Theme& t = *f.in.theme;
  LanesState& ls = f.st.lanes;
  const std::vector<uint8_t>& c = info.control;
  row_label("Pass band", 11, t.text_dim);
  ImGui::SameLine(0, 6);
  ImGui::BeginGroup();
  if (!info.has_control) ImGui::BeginDisabled();
  // Each band is a separate bit of the control byte, so several can be lit together.
  static constexpr std::array<std::tuple<uint8_t, const char*, const char*>, 3> kBands{{
      {1, "Low", "Low pass: the filter lets through what is below the cutoff."},
      {2, "Band", "Band pass: what is around the cutoff."},
      {4, "High", "High pass: what is above the cutoff."},
  }};
  bool first = true;
  for (const auto& [bit, name, tip] : kBands) {
    if (!first) ImGui::SameLine(0, 4);
    first = false;
    const std::size_t count = std::size_t(std::count_if(c.begin(), c.end(), [b = bit](uint8_t x) { return (x & b) != 0; }));
    // The test for a nonzero count keeps an empty control list from counting as all set. With 8
    // rows, 3 set bits give some and 8 give all.
    const bool all = count == c.size() && count != 0, some = count != 0 && count < c.size();
    const deckwork::Response r = app::pill_button(std::string("band_") + name, t, name, all, some);
    ls.rects.emplace_back(std::string("band ") + name, r.rect);
    tip_over(r.rect, info.has_control ? std::string(tip) + " Set for every row of this program; half lit where its rows differ."
                                      : std::string(kPassBandDisabled));
    // The mask confines the change to this band's bit. A fully lit band is cleared; an unlit or
    // half lit one is set in all rows, so mixed rows become equal on the first click.
    if (info.has_control && r.clicked) request = FilterCtlRequest{bit, uint8_t(all ? 0 : bit), "Filter pass band"};
  }
  ImGui::SameLine(0, 10);
  row_label("Resonance", 11, t.text_dim);
  ImGui::SameLine(0, 4);
  // The drag field shows the first row's resonance for the whole program, or 0 when there are no
  // rows.
  const int first_res = c.empty() ? 0 : c[0] >> 4;
  const std::optional<int> v = resonance_drag("##curve_resonance", first_res);
  ls.rects.emplace_back("curve resonance", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  tip_over(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
           info.has_control ? "The filter's resonance, 0 to F, for every row of this program." : kPassBandDisabled);
  // Mask 0xF0 leaves the pass band bits of each row alone; a typed A is sent as 0xA0.
  if (info.has_control && v) request = FilterCtlRequest{0xF0, uint8_t(*v << 4), "Resonance"};
  // Compares high nibbles only: 0x81 and 0x82 are not mixed, while 0x81 and 0x91 are.
  if (std::any_of(c.begin(), c.end(), [&](uint8_t x) { return (x >> 4) != first_res; })) {
    ImGui::SameLine(0, 6);
    row_label("mixed", 10, t.text_dim);
  }
  if (!info.has_control) ImGui::EndDisabled();
  ImGui::EndGroup();
}

}  // namespace

// Draws the rows from one snapshot of the program, collects what was clicked in local variables,
// and edits the song after drawing, so both rows show the same state within a frame. Without
// filter control info nothing is drawn.
void filter_program_rows(ListFrame& f) {
  const std::optional<lib::FilterControlInfo> info = lib::filter_control_info(f.in.open);
  if (!info) return;
  // The pills need both: a control to carry the routing and a rule that reads it per program.
  const bool editable = info->has_control && info->per_program;
  uint8_t routing = info->routing;
  std::optional<bool> action;
  std::optional<FilterCtlRequest> request;
  ImGui::PushID("filter_rows");
  routing_row(f, *info, editable, routing, action);
  if (info->is_curve) pass_band_row(f, *info, request);
  ImGui::PopID();
  // At most one edit is made per frame, with adding or removing the control first. Routing is
  // written only if the copy differs from the snapshot.
  if (action) lib::set_filter_control(f.in.open, 3, *action);
  else if (editable && routing != info->routing) lib::set_filter_routing(f.in.open, 3, routing);
  else if (request) {
    // The range from 0 to the largest size_t takes in all rows of the program, and mask and value
    // limit which bits change.
    lib::set_filter_controls_quietly(f.in.open, 3, 0, std::numeric_limits<std::size_t>::max(), request->mask, request->value);
    f.st.pending_undo_label = request->label;
  }
}

}  // namespace instrument
