// The curve menu of a right-click on the line, a dot, a row of the strip or of the table: its
// entries built from the rows as they stand (dimmed where a lap after the first would change),
// the popup with the "Filter from row N" submenu of a filter curve, and the picked entry's edit.
#include "views/curve/curve_editor.h"

#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"
#include "ui/number_field.h"
#include "ui/view_helpers.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"

#include <algorithm>

namespace curve {

namespace {

// The hover text shared by the two entries that turn a dot into a jump, shown when they are
// dimmed.
constexpr const char* kLapsDimmed =
    "The loop comes back to this dot at a different value from the first time through, so a jump here would change every "
    "lap after the first.";

}  // namespace

// A request on the line returns early with the entries that add something; one on a dot goes on to
// those that change it. An entry that would upset later laps stays in the list, dimmed and with
// its reason, while one that has no meaning for the dot is left out.
std::vector<MenuEntry> menu_entries(const MenuRequest& q, const CurveData& c, bool relative) {
  std::vector<MenuEntry> out;
  const std::size_t N = c.rows.size(), L = c.loop_row;
  const bool absolute = !relative;
  if (q.on_line) {
    const int64_t G = q.index;
    for (std::size_t r = 0; r < N; ++r) {
      const int64_t first = c.offsets[r].first_frame, n = c.offsets[r].frames;
      // The joint goes in at frame G + 1, as run_entry passes it, and must fall strictly inside
      // the ramp. A ramp of 5 frames from frame 10 accepts G from 10 to 13; 9 and 14 would land on
      // its edges.
      if (song::is_ramp(c.rows[r]) && G + 1 > first && G + 1 < first + n) {
        out.push_back({"Add a dot", "A dot on the line here, to drag. Nothing changes until you do.", "click", true,
                       MenuAction::AddDot, DotKind::Landing, 0, G});
        break;
      }
    }
    // Clears the bits below the range's scale after clamping: with a shift of 5, an in-range 100
    // becomes 96.
    const int64_t v = (c.range.clamp(q.value) >> c.range.shift) << c.range.shift;
    std::string hover;
    if (G >= int64_t(c.frames))
      hover = "The curve goes on to this frame, holding where it ended, and jumps to this value. The loop stays where it is, so "
              "what is added plays in it.";
    else if (c.trace.kinds[std::size_t(G)] == 1)
      hover = "A jump to this value on the frame after this jump. Everything after it plays a frame later.";
    else
      hover = "The curve jumps to this value on this frame. Absolute leaves every other dot where it is; Relative moves the dots "
              "after it with it.";
    out.push_back({"Add a jump to " + value_text(c.range, v), hover, "", true, MenuAction::AddJump, DotKind::Landing, v, G});
    return out;
  }
  // Here the index is a row. N itself names the end dot, and anything beyond it gets no entries,
  // which covers a request whose row has gone since the click.
  const std::size_t G = std::size_t(std::max<int64_t>(q.index, 0));
  if (G > N) return out;
  const DotKind K = q.kind;
  const DotRef dot{G, K};
  const auto [J, dot_value] = dot_point(c, dot);
  const bool starts_ramp = N == 0 || song::is_ramp(c.rows.front());
  // The row that "Hold from here" would keep as the last one. With five rows, the landing dot of a
  // jump in row 2 gives row 2, the end dot gives row 4, and a dot where row 2 is a ramp gives row
  // 1, the line leading into it. A ramp in row 0 has no row before it, so there is none.
  std::optional<std::size_t> H;
  if (K == DotKind::Landing && G < N && song::is_set(c.rows[G])) H = G;
  else if (G == N && N > 0) H = N - 1;
  else if (G > 0) H = G - 1;
  const bool holds = holds_at_end(c.rows, c.loop);
  if (G == 0 && starts_ramp) {
    const bool ok = song::curve_jump_keeps_laps(c.rows, c.trace, J, c.loop, c.range);
    out.push_back({"Start with a jump",
                   ok ? "The curve starts on a jump to where it starts now, so the start can be dragged. Nothing changes until you do."
                      : kLapsDimmed,
                   "", ok, MenuAction::MakeJump, K, 0, 0});
  } else if (G >= 1 && G < N && K == DotKind::Landing && song::is_set(c.rows[G])) {
    // The slide is tried on a copy, because jump_to_ramp changes the rows it is given. Its result
    // also picks the reason shown when the entry is dimmed.
    std::vector<CurveRow> copy = c.rows;
    const bool slide = song::jump_to_ramp(copy, c.trace, G, c.range);
    const bool ok = slide && song::curve_ramp_keeps_laps(c.rows, c.trace, G, c.loop, c.range, c.start);
    std::string hover;
    if (ok)
      hover = "The jump becomes a slide that lands where it did. Drag this dot, or the one before it, sideways to make the slide "
              "longer.";
    else if (!slide)
      hover = "A drop this big takes two frames to slide, and there is no ramp after it to give up the second. Remove it instead, "
              "and the line runs from the dot before it.";
    else if (L == G + 1)
      hover = "A drop this big slides over two frames, the second taken from the ramp after it, and the loop starts on that ramp, "
              "so every lap would be a frame short.";
    else if (L == G && G == N - 1)
      hover = "The loop plays this jump again on every frame after it, so as a slide it would go on sliding. Hold from here "
              "first, and then make it a ramp.";
    else
      hover = "The loop comes back to this jump from a different value than the first time through, so as a slide it would land "
              "somewhere else every lap.";
    out.push_back({"Make it a ramp", hover, "", ok, MenuAction::MakeRamp, K, 0, int64_t(G)});
  } else if (G >= 1 && (G == N || song::is_ramp(c.rows[G])) && song::is_ramp(c.rows[G - 1])) {
    const bool ok = song::curve_jump_keeps_laps(c.rows, c.trace, J, c.loop, c.range);
    // The index is the dot's frame here, while "Make it a ramp" above carries its row; run_entry
    // passes each on as it is.
    out.push_back({"Make it a jump",
                   ok ? "The dot stops following the line into it: drag it, and the curve jumps there. Nothing changes until you do."
                      : kLapsDimmed,
                   "", ok, MenuAction::MakeJump, K, 0, J});
  }
  // The end dot begins no row to loop from, and the present loop row would change nothing.
  if (G != N && G != L)
    out.push_back({"Loop from here", "When the curve reaches its end it carries on from this dot.", "", true, MenuAction::LoopHere,
                   K, 0, int64_t(G)});
  if (L < N) {
    // Compares the values rather than the rows, so any dot already at the loop's value goes
    // without the entry.
    const int64_t loop_value = dot_point(c, {L, DotKind::Landing}).second;
    if (loop_value != dot_value)
      out.push_back({"Set to the loop's value (" + value_text(c.range, loop_value) + ")",
                     "Lands on the loop's start value, so the loop comes round clean. A ramp that can't reach it nudges the dot "
                     "before.",
                     "", true, MenuAction::SetToLoopValue, K, loop_value, int64_t(G)});
  }
  // On a curve that already holds, the last row is the hold mark and the row before it is where it
  // holds. With five rows, row 3 is therefore not offered again.
  if (H && !(holds && *H + 2 == N))
    out.push_back({"Hold from here", "The curve stops at this dot and holds its value: the rows after it go.", "", true,
                   MenuAction::HoldHere, K, 0, int64_t(*H)});
  // The start dot, the end dot and the hold mark can't be removed. For the others remove_dots is
  // tried first, so the entry appears only where the removal can be made.
  if (G > 0 && G < N && !(holds && G == N - 1) && song::remove_dots(c.rows, c.trace, {G}, c.range, absolute))
    out.push_back({"Remove", "The dot goes, and the line runs from the dot before it to the one after.", "double-click", true,
                   MenuAction::Remove, K, 0, int64_t(G)});
  return out;
}

// With no joins the status is left alone, so an earlier message is not cleared.
void show_joins(Frame& f, unsigned joins) {
  if (joins == 1)
    f.st.status = app::StatusMessage{app::StatusCode::I02,
                                     "The line is longer than a ramp holds (250 frames), so a dot on it joins its two halves."};
  else if (joins > 1)
    f.st.status = app::StatusMessage{app::StatusCode::I02, std::to_string(joins) +
                                                               " dots join lines longer than a ramp holds (250 frames), on the lines."};
}

namespace {

// The entry's index is a frame for the two adding actions and for MakeJump, and a row for the
// rest. The curve is read again at the end because f.c still describes the rows from before the
// edit.
void run_entry(Frame& f, const MenuEntry& e) {
  const CurveData& c = f.c;
  const uint8_t i = c.instrument, s = c.slot;
  const bool absolute = !f.in.relative;
  switch (e.action) {
    case MenuAction::AddDot: lib::insert_curve_joint(i, s, e.index + 1); break;
    case MenuAction::AddJump: lib::curve_jump(i, s, e.index, true, e.value, absolute); break;
    case MenuAction::MakeJump: lib::curve_jump(i, s, e.index, false, 0, absolute); break;
    case MenuAction::MakeRamp: lib::make_curve_ramp(i, s, std::size_t(e.index)); break;
    case MenuAction::LoopHere: lib::set_curve_loop(i, s, std::size_t(e.index)); break;
    case MenuAction::HoldHere: lib::hold_curve(i, s, std::size_t(e.index)); break;
    case MenuAction::Remove: {
      // This call takes the relative flag, the reverse of the absolute one that curve_jump takes.
      const auto [done, joins] = lib::remove_curve_rows(i, s, {std::size_t(e.index)}, !absolute);
      if (done) show_joins(f, joins);
      break;
    }
    case MenuAction::SetToLoopValue: set_point_to_loop_value(c, {std::size_t(e.index), e.kind}, e.value, f.in.relative); break;
  }
  f.reread();
}

// "Filter from row N": Low, Band and High toggles and the resonance over the run's rows.
void filter_from_row_menu(Frame& f, const MenuRequest& q) {
  // The run covers at least its first row, even if its end is not past it.
  const std::size_t first = q.filter_run->first, end = std::max(q.filter_run->second, first + 1);
  // The first row speaks for the whole run: bits 0 to 2 are the bands and the high four bits the
  // resonance. It is a copy, so the rereads below don't change it within the frame.
  const uint8_t c = f.c.ctl[first];
  const char* names[] = {"Low", "Band", "High"};
  for (int b = 0; b < 3; ++b) {
    if (b > 0) ImGui::SameLine(0, 4);
    const uint8_t bit = uint8_t(1u << b);
    const deckwork::Response r = app::pill_button(std::string("curve_band_") + names[b], *f.in.theme, names[b], (c & bit) != 0, false);
    f.st.rects.emplace_back(std::string("menu filter ") + names[b], r.rect);
    if (r.clicked) {
      // Only the clicked band's bit is in the mask. With a control of 0x31, clicking Band passes
      // mask 2 and value 2, and clicking Low passes mask 1 and value 0.
      set_filter_controls_quietly(f.c.instrument, first, end, bit, (c & bit) ? 0 : bit);
      f.pending = "Filter from here";
      f.reread();
    }
  }
  ImGui::TextUnformatted("Resonance");
  ImGui::SameLine();
  const auto v = app::number_field("##curve_resonance", c >> 4, 0, 15, true, deckwork::scaled(28), 0.1f);
  f.st.rects.emplace_back("menu filter resonance", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  if (v) {
    // The resonance goes back into the high four bits: 10 is passed as 0xA0, with a mask that
    // leaves out the bands.
    set_filter_controls_quietly(f.c.instrument, first, end, 0xF0, uint8_t(*v << 4));
    f.pending = "Resonance from here";
    f.reread();
  }
}

}  // namespace

bool draw_curve_menu(Frame& f, MenuRequest& q) {
  // Built anew each frame, so the open menu follows a curve that changes under it.
  const std::vector<MenuEntry> entries = menu_entries(q, f.c, f.in.relative);
  // The run was noted at the click; the size check keeps filter_from_row_menu from reading a row
  // that is no longer there.
  const bool filter = q.filter_run && q.filter_run->first < f.c.ctl.size();
  if (entries.empty() && !filter) return false;
  // The opening number makes each right-click a popup of its own, even from the same source.
  const std::string id = "curve menu " + std::to_string(q.source) + " " + std::to_string(q.opening);
  // Opened once only: asking again each frame would bring back a popup that the user has closed.
  if (!q.shown) {
    ImGui::OpenPopup(id.c_str());
    q.shown = true;
  }
  if (!ImGui::BeginPopup(id.c_str())) return false;
  std::optional<MenuEntry> picked;
  for (const MenuEntry& e : entries) {
    // The hints name mouse gestures on the plot, so a menu from the strip or the table leaves them
    // out.
    const char* hint = q.source == 0 && !e.hint.empty() ? e.hint.c_str() : nullptr;
    if (ImGui::MenuItem(e.label.c_str(), hint, false, e.enabled)) picked = e;
    f.st.rects.emplace_back("menu " + e.label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    if (hint) f.st.rects.emplace_back("hint " + e.label + " " + hint, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // Dimmed entries answer the pointer too, since their hover text tells why they are dimmed.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) deckwork::tooltip(e.hover);
  }
  if (filter) {
    const std::size_t first = q.filter_run->first;
    // The end is exclusive and counts from 0, so it is also the last row's number counted from 1:
    // a run of 2 to 5 reads as rows 3 to 5.
    const std::size_t last = std::max(q.filter_run->second, first + 1);
    const std::string label = "Filter from row " + std::to_string(first + 1);
    if (!entries.empty()) ImGui::Separator();
    const bool open = ImGui::BeginMenu(label.c_str());
    f.st.rects.emplace_back("menu " + label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    if (ImGui::IsItemHovered() && !open)
      deckwork::tooltipf(
          "The filter's pass band and resonance from row %zu to row %zu, where this program's control next "
          "changes -- as a set row sets them mid-program.",
          first + 1, last);
    if (open) {
      filter_from_row_menu(f, q);
      ImGui::EndMenu();
    }
  }
  // A toggle or resonance change in the submenu sets neither of these, so the menu stays open for
  // more.
  if (picked || f.st.escape) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  // Escape wins over an entry picked in the same frame: the menu closes and no edit is made.
  if (f.st.escape) return false;
  if (picked) {
    run_entry(f, *picked);
    return false;
  }
  return true;
}

}  // namespace curve
