// The Inspector's drawing: the Detach/Attach button, the title, the rows in two columns (a
// drag-number field per value, a pill per switch, the instrument box with its list) and the hint
// when nothing is picked. Each row hands back at most one edit; the App applies it.
#include "views/timeline/inspector.h"

#include "ui/status.h"
#include "ui/view_helpers.h"

#include "deckwork/controls/number_text.h"
#include "deckwork/controls/type_in.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace timeline {

namespace {

using deckwork::Anchor;
using deckwork::Painter;
using deckwork::Rounding;
using Kind = InspectorRow::Kind;

float S(float v) { return deckwork::scaled(v); }

// Looks for the first neighbouring pair that differs, which is enough to tell whether all values
// are equal: {5, 5, 7} is mixed, {5, 5} is not. An empty list or a single value has no pair and
// counts as not mixed.
bool mixed(std::span<const int32_t> values) {
  return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) != values.end();
}

// The digits follow the row's largest value, not the current one, so the text keeps its width
// while the value changes: a max of 15 gives 1 digit, 255 gives 2, 256 and up gives 3.
int hex_digits(int32_t max) { return max < 16 ? 1 : max < 256 ? 2 : 3; }

// A row marked hex is shown in hex whatever `hex_data` says; the others follow `hex_data` unless
// they are signed. value_field sets the typing format by the same condition, so the two must
// change together or a typed number is read in another base than the one shown.
std::string number_text(const InspectorRow& row, int32_t v, bool hex_data) {
  if (row.hex || (!row.is_signed && hex_data)) return deckwork::type_in::hex_text(v, hex_digits(row.max));
  return std::to_string(v);
}

// The point sizes of the rows' texts.
float label_size() { return 13; }
// Already scaled and rounded to whole pixels, while label_size() goes unscaled into prop_font.
float row_height() { return std::round(S(20)); }

// The title's lines: broken at spaces to `width`, at most three, the last cut with "..." when
// text is left over, as is a line too wide alone (a word longer than the width); `cut` tells.
std::vector<std::string> title_lines(const std::string& title, deckwork::FontId font, float width,
                                     bool& cut) {
  std::vector<std::string> lines = app::word_lines(title, font, width);
  constexpr std::size_t kMost = 3;
  cut = lines.size() > kMost;
  for (std::size_t k = kMost; k < lines.size(); ++k) lines[kMost - 1] += " " + lines[k];
  if (cut) lines.resize(kMost);
  for (std::string& l : lines) {
    std::string fitted = deckwork::fit_text(l, font, width);
    // A line that was shortened also counts as cut, even when the title has only one line; the
    // `or` keeps an earlier cut from being cleared by a later line that fits.
    cut = cut || fitted != l;
    l = std::move(fitted);
  }
  return lines;
}

// The clip comes from the window that is current at the call, so a painter has to be made while
// the window holding `r` is being drawn; what is scrolled out of view is then not painted.
Painter painter_of(const ImRect& r) {
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  return Painter::window(r.Min, r.Max).clipped(clip.Min, clip.Max);
}

// The value a drag has reached: the first value moved by the pointer's distance.
struct DragStart {
  // Kept in the kit's temp store under the field's id from the start of the drag to its end, since
  // value_field itself keeps nothing between frames.
  int32_t value = 0;
};

// Yields a value only in a frame where a drag or finished typing asks for one, always clamped to
// the row's min and max. The row itself is not changed here; the result travels up as the edit.
std::optional<int32_t> value_field(const InspectorRow& row, const ImRect& box, ImGuiID id, const deckwork::Theme& t,
                                   bool hex_data) {
  const deckwork::Response r = deckwork::interact(id, box, deckwork::Sense::ClickAndDrag);
  const int32_t first = row.values.empty() ? 0 : row.values.front();
  std::optional<int32_t> out;
  deckwork::TempStore& temp = deckwork::kit().temp;
  // The drag is measured from this stored value because `first` can change from frame to frame as
  // the edits are applied. Adding the whole pointer distance to the current value each time would
  // count the same movement again and again.
  if (r.drag_started) temp.insert(id, DragStart{first});
  if (r.dragged) {
    const DragStart* start = temp.get<DragStart>(id);
    const int32_t from = start ? start->value : first;
    // One step per 4 points for small ranges, faster across wide ones.
    const float span = float(row.max - row.min);
    // For a range of 0 to 15, 40 points move the value by 10; for 0 to 255 they move it by 40, and
    // for 0 to 4095 by 160.
    const float per_point = span <= 32 ? 0.25f : span <= 512 ? 1.0f : 4.0f;
    const float moved = (r.pointer.x - r.press_origin.x) * per_point;
    // Truncation goes toward zero, so a small movement to either side leaves the value alone: 3
    // points left at 0.25 is -0.75, which becomes 0.
    const int32_t v = std::clamp(from + int32_t(std::trunc(moved)), row.min, row.max);
    // With mixed values a result equal to the first one is still an edit, because the other values
    // have to be brought to it.
    if (v != first || mixed(row.values)) out = v;
  }
  if (r.drag_stopped) temp.remove(id);
  deckwork::TypeInFormat fmt;
  fmt.step = 1.0f;
  fmt.min = float(row.min);
  fmt.max = float(row.max);
  fmt.hex = row.hex || (!row.is_signed && hex_data);
  // A typed value replaces what the drag gave in this frame. An empty result or an empty field
  // leaves `out` as it was.
  if (auto typed = deckwork::TypeIn::show(r, t, row.text, {deckwork::TypeInField{"", float(first)}}, fmt))
    if (!typed->empty() && (*typed)[0]) out = std::clamp(int32_t(std::lround(*(*typed)[0])), row.min, row.max);
  const Painter p = painter_of(box);
  const bool live = r.hovered || r.dragged;
  p.rect_filled(box.Min, box.Max, Rounding::all(3), live ? t.widget_hover : t.widget);
  p.rect_stroke(box.Min, box.Max, Rounding::all(3), 1, t.border);
  // Paints a copy holding the new value, so the field shows it in this same frame, before the edit
  // is applied, and stops saying "mixed" at once.
  InspectorRow shown = row;
  if (out) shown.values = {*out};
  p.text(box.GetCenter(), Anchor::Center, inspector_value_text(shown, hex_data), deckwork::mono_font(12), t.text);
  return out;
}

// The instrument box's list: one entry per instrument of the song, at most 64.
std::optional<int32_t> instrument_pick_list(std::span<const std::string> names, std::optional<int32_t> shared,
                                            const deckwork::Theme& t, float width) {
  std::optional<int32_t> out;
  const std::size_t n = std::min<std::size_t>(names.size(), 64);
  for (std::size_t i = 0; i < n; ++i) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 at = w->DC.CursorPos;
    const ImRect r(at, ImVec2(at.x + width, at.y + row_height()));
    ImGui::ItemSize(r.GetSize());
    // The id comes from the index, so instruments with the same name stay separate entries.
    const deckwork::Response res = deckwork::interact(w->GetID(int(i)), r, deckwork::Sense::Click);
    const bool picked = shared && *shared == int32_t(i);
    const Painter p = painter_of(r);
    if (picked || res.hovered) p.rect_filled(r.Min, r.Max, Rounding::all(2), picked ? t.highlight : t.widget_hover);
    p.text(ImVec2(r.Min.x + S(6), r.GetCenter().y), Anchor::LeftCenter, instrument_pick_label(i, names),
           deckwork::prop_font(label_size()), picked ? t.text_strong : t.text);
    // A click on the entry already shared by all values is no edit, and instrument_box then leaves
    // the list open. With mixed values `shared` is empty, so every entry can be chosen.
    if (res.clicked && !picked) out = int32_t(i);
  }
  return out;
}

std::optional<int32_t> instrument_box(const InspectorRow& row, const ImRect& box, ImGuiID id,
                                      std::span<const std::string> names, const deckwork::Theme& t) {
  const deckwork::Response r = deckwork::interact(id, box, deckwork::Sense::Click);
  // No value at all is treated like differing values: the box reads "mixed" and the list
  // highlights nothing.
  const std::optional<int32_t> shared =
      row.values.empty() || mixed(row.values) ? std::nullopt : std::optional<int32_t>(row.values.front());
  const Painter p = painter_of(box);
  p.rect_filled(box.Min, box.Max, Rounding::all(3), r.hovered ? t.widget_hover : t.widget);
  p.rect_stroke(box.Min, box.Max, Rounding::all(3), 1, t.border);
  const std::string text = shared ? instrument_pick_label(std::size_t(*shared), names) : std::string("mixed");
  p.text(ImVec2(box.Min.x + S(6), box.GetCenter().y), Anchor::LeftCenter, text, deckwork::prop_font(label_size()),
         t.text);
  p.text(ImVec2(box.Max.x - S(6), box.GetCenter().y), Anchor::RightCenter, "v", deckwork::prop_font(10), t.text_dim);
  // OpenPopup and BeginPopup find each other through the name and the current ID stack, so both
  // must run at the same ID level. The row index pushed by draw_inspector_rows keeps the popups of
  // several rows apart.
  if (r.clicked) ImGui::OpenPopup("insp_instr");
  std::optional<int32_t> out;
  ImGui::SetNextWindowPos(ImVec2(box.Min.x, box.Max.y + 2));
  // The list is at least as wide as the box and may grow by 80 points; past 320 points of height
  // it scrolls.
  ImGui::SetNextWindowSizeConstraints(ImVec2(box.GetWidth(), 0), ImVec2(box.GetWidth() + S(80), S(320)));
  if (ImGui::BeginPopup("insp_instr")) {
    out = instrument_pick_list(names, shared, t, box.GetWidth());
    if (out) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return out;
}

constexpr const char* kHint =
    "Pick instruments in the list, notes or commands in the clip editor, or automation lane events on the "
    "timeline: what they hold shows here, and a value set here goes to all of them.";

}  // namespace

// Also used by value_field to paint its number. {3, 3} gives "3", {3, 4} gives "mixed", and an
// empty list reads as 0.
std::string inspector_value_text(const InspectorRow& row, bool hex_data) {
  if (mixed(row.values)) return "mixed";
  return number_text(row, row.values.empty() ? 0 : row.values.front(), hex_data);
}

// Draws all rows and returns one edit, paired with the target of the row it came from. Should two
// rows give a value in the same frame, the lower one wins.
std::optional<InspectorEdit> draw_inspector_rows(std::span<const InspectorRow> rows, const deckwork::Theme& t,
                                                 std::span<const std::string> names, bool hex_data) {
  // Two columns: the labels, 12 points across, then the controls.
  float label_w = 0;
  for (const InspectorRow& r : rows)
    if (r.kind == Kind::Value || r.kind == Kind::Header)
      label_w = std::max(label_w, deckwork::measure_text(r.text, deckwork::prop_font(label_size())).x);
  // Measured apart because an instrument row paints this fixed word instead of its own text. It
  // counts even without such a row, so the column never gets narrower than this.
  label_w = std::max(label_w, deckwork::measure_text("instrument", deckwork::prop_font(label_size())).x);
  const float gap_x = S(12), gap_y = S(4), h = row_height();
  // The switches stand in the second column while the widest fits there, else from the row's
  // left edge (their first cell is empty); a label wider than the whole row is cut.
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  float widest_toggle = 0;
  for (const InspectorRow& r : rows)
    if (r.kind == Kind::Toggle) widest_toggle = std::max(widest_toggle, app::pill_size(r.text).x);
  // Decided once from the widest switch, so that all of them line up. With labels 80 wide, a gap
  // of 12 and a widest pill of 90, the sum is 182: at 200 available they start at 92, at 170 they
  // start at 0.
  const float toggle_x = label_w + gap_x + widest_toggle <= avail ? label_w + gap_x : 0;
  std::optional<InspectorEdit> edit;
  ImGui::PushID("inspector_rows");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const InspectorRow& row = rows[k];
    // The controls below use the same fixed names in each row; the index on the ID stack is what
    // makes their ids differ.
    ImGui::PushID(int(k));
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 at = w->DC.CursorPos;
    // The row as wide as the window shows, or as its control takes (the sideways scroll's extent).
    const float least = row.kind == Kind::InstrumentPick ? S(180) : S(60);
    const float right = std::max(at.x + label_w + gap_x + least, at.x + ImGui::GetContentRegionAvail().x);
    const ImRect first(at, ImVec2(at.x + label_w, at.y + h));
    const ImRect second(ImVec2(first.Max.x + gap_x, at.y), ImVec2(right, at.y + h));
    // Reserves the row and moves the cursor on before anything is painted, so everything below
    // must be placed from `at`, `first` and `second`, not from the cursor.
    ImGui::ItemSize(ImVec2(right - at.x, h + gap_y));
    const deckwork::FontId label_font = deckwork::prop_font(label_size());
    const ImVec2 label_at(first.Min.x, first.GetCenter().y);
    std::optional<int32_t> set;
    switch (row.kind) {
      case Kind::Header:
        painter_of(first).text(label_at, Anchor::LeftCenter, row.text, deckwork::prop_font(11), t.accent);
        break;
      case Kind::Note:
        painter_of(second).text(ImVec2(second.Min.x, second.GetCenter().y), Anchor::LeftCenter, row.text,
                                deckwork::prop_font(10), t.text_dim);
        break;
      case Kind::Value:
        painter_of(first).text(label_at, Anchor::LeftCenter, row.text, label_font, t.text_dim);
        set = value_field(row, ImRect(second.Min, ImVec2(std::min(second.Max.x, second.Min.x + S(120)), second.Max.y)),
                          w->GetID("value"), t, hex_data);
        break;
      case Kind::Toggle: {
        const bool all_on = std::all_of(row.values.begin(), row.values.end(), [](int32_t v) { return v != 0; });
        const bool some_on = std::any_of(row.values.begin(), row.values.end(), [](int32_t v) { return v != 0; });
        const float x = at.x + toggle_x;
        const float room = std::max(avail - toggle_x, 1.0f);
        const float pad = app::pill_size("").x;
        // The pill of an empty text is only its padding, so `room - pad` is what remains for the
        // letters of a shortened label.
        const std::string label = app::pill_size(row.text).x <= room
                                      ? row.text
                                      : deckwork::fit_text(row.text, deckwork::prop_font(11), room - pad);
        const ImVec2 size = app::pill_size(label);
        const ImRect pill(ImVec2(x, second.GetCenter().y - size.y / 2),
                          ImVec2(x + size.x, second.GetCenter().y + size.y / 2));
        const deckwork::Response pr =
            app::pill_button_at(pill, "toggle", t, label, all_on, some_on && !all_on);
        // A partly lit switch goes fully on first: values {1, 0} give 1, and only {1, 1} gives 0.
        if (pr.clicked) set = all_on ? 0 : 1;
        if (pr.hovered && label != row.text) deckwork::tooltip(row.text);
        break;
      }
      case Kind::InstrumentPick:
        painter_of(first).text(label_at, Anchor::LeftCenter, "instrument", label_font, t.text_dim);
        set = instrument_box(row, ImRect(second.Min, ImVec2(second.Min.x + S(180), second.Max.y)),
                             w->GetID("insp_instr"), names, t);
        break;
    }
    if (set) edit = InspectorEdit{row.target, *set};
    ImGui::PopID();
  }
  ImGui::PopID();
  return edit;
}

// Draws from top to bottom at the window's cursor: button, title, then the hint or the scrolling
// rows. Nothing is applied here; the button click and the edit are both handed back in the result.
InspectorResult draw_inspector(const InspectorInputs& in, const deckwork::Theme& t) {
  InspectorResult out;
  const InspectorContent content = inspector_content(in);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const char* button = in.detached ? "Attach" : "Detach";
  const ImVec2 size = app::pill_size(button);
  const ImRect b(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + size.x + S(8), w->DC.CursorPos.y + size.y));
  ImGui::ItemSize(b.GetSize());
  const deckwork::Response r = app::pill_button_at(b, "inspector_detach", t, button, false, false);
  if (r.hovered)
    deckwork::tooltip(in.detached ? "Back into the editor's window." : "Into a window of its own.");
  out.toggle_detached = r.clicked;
  // The title on as many lines as it takes, at most three; cut, it shows whole under the pointer.
  const ImVec2 title_at = w->DC.CursorPos;
  const deckwork::FontId title_font = deckwork::prop_font(12);
  const float title_w = std::max(ImGui::GetContentRegionAvail().x, S(40));
  bool title_cut = false;
  const std::vector<std::string> lines = title_lines(content.title, title_font, title_w, title_cut);
  const float line_h = deckwork::measure_text("Ag", title_font).y;
  // Counts at least one line, so the layout below keeps its place even if the title yields no
  // lines.
  const ImRect title_box(
      title_at,
      ImVec2(title_at.x + title_w, title_at.y + line_h * float(std::max<std::size_t>(lines.size(), 1))));
  // Reserves the title's height but a width of only 1, so the title does not widen the window's
  // content.
  ImGui::ItemSize(ImVec2(1, title_box.GetHeight()));
  const Painter title_painter = painter_of(title_box);
  for (std::size_t k = 0; k < lines.size(); ++k)
    title_painter.text(ImVec2(title_at.x, title_at.y + line_h * float(k)), Anchor::LeftTop, lines[k],
                       title_font, t.text_strong);
  if (title_cut && app::pointer_over(title_box)) deckwork::tooltip(content.title);
  ImGui::Separator();
  // Leaves before BeginChild, so no EndChild is owed on this path, and `toggle_detached` is
  // already set.
  if (content.rows.empty()) {
    app::paint_wrapped_text(kHint, deckwork::prop_font(11), t.text_dim, std::max(ImGui::GetContentRegionAvail().x, S(80)));
    return out;
  }
  const std::vector<std::string> names = lib::instrument_names();
  // Sideways too, for a value field that a narrow window leaves no room for.
  ImGui::BeginChild("inspector_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
  out.edit = draw_inspector_rows(content.rows, t, names, in.hex_data);
  // ImGui wants EndChild after every BeginChild, whatever that call returned, so it must not
  // become conditional.
  ImGui::EndChild();
  return out;
}

}  // namespace timeline
