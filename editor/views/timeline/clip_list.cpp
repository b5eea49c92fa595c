// The Clip list's rows, picks, panel, context menu and commands.
#include "views/timeline/clip_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "sidcore/docs/clipfile.h"
#include "sidcore/store/lib.h"
#include "views/timeline/clip_timing.h"

namespace timeline {
namespace {

// Masking to the low byte keeps the text at two digits, so it and its terminator fit the four-byte
// buffer: 10 gives "0A", 255 gives "FF".
std::string hex2(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// The result is a view into the argument and lives no longer than the text behind it. All-blank
// input gives an empty view; past that test a last non-blank character must exist, so the second
// search cannot fail.
std::string_view trimmed(std::string_view t) {
  const auto first = t.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
}

bool has(const std::vector<uint8_t>& v, uint8_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

void refuse(TimelineState& s, app::StatusCode code, std::string text) {
  s.refusal = app::StatusMessage{code, std::move(text)};
}

// Clip text pasted into the list: its notes go onto patterns of their own, kept off the timeline,
// and those rows are picked. A text the song cannot take changes nothing.
void paste_text_into_list(TimelineState& s, ClipListState& list, std::string_view text) {
  // Two layers of result: the outer one is empty when the text is not clip text, which ends
  // silently, and the inner one carries an error when it is clip text that cannot be read, which
  // goes to the status line.
  const auto read = clipfile::read_clips(text);
  if (!read) return;  // not clip text
  if (!*read) {
    refuse(s, app::StatusCode::A03, "Nothing pasted: " + read->error() + ".");
    return;
  }
  // This runs before the edit, so that a paste it turns down ends here without reaching edit_song.
  // The count also settles whether the step's label is singular or plural.
  const auto count = pasted_count(s, **read, false);
  if (!count) return;
  std::vector<uint8_t> made;
  lib::edit_song(*count == 1 ? "Paste clip" : "Paste clips", [&](Song& song) {
    auto placed = clipfile::paste_clips(song, **read, false);
    if (!placed) return;
    for (auto& [voice, clip] : *placed) {
      made.push_back(clip.seq);
      song.keep_clip(clip);
    }
  });
  // Two pasted clips may share a pattern, while the list has one row per pattern, so 5, 3, 5
  // becomes the picks 3, 5. Sorting also puts the topmost row first, which is the one the panel
  // scrolls to.
  std::sort(made.begin(), made.end());
  made.erase(std::unique(made.begin(), made.end()), made.end());
  if (!made.empty()) list.picks = made, list.scroll_to_pick = true;
}

// The rows' patterns taken off the timeline (a row kept off it already leaves the list).
morvane::Result<void> take_off(Song& song, const std::vector<ClipListRow>& rows) {
  // Works by pattern and not by place, so the linked copies of a row go along with the place the
  // row happens to show.
  for (const ClipListRow& r : rows) song.unplace_pattern(r.pattern);
  return {};
}

// Whether the song's tempo rules refuse taking the rows off the timeline (C02): each clip taken
// away uncovers the clips it lay over.
bool take_off_refused(TimelineState& s, const std::vector<ClipListRow>& rows) {
  // Finds the clips afresh in whichever song it is handed, by pattern across the three voices.
  // References gathered once outside would go wrong in a song whose clips have been removed, since
  // they hold positions in a voice's list.
  const auto kind_of = [&](const Song& song) {
    std::vector<ClipRef> clips;
    for (std::size_t v = 0; v < 3; ++v)
      for (std::size_t i = 0; i < song.arrangement[v].size(); ++i)
        if (std::any_of(rows.begin(), rows.end(),
                        [&](const ClipListRow& r) { return r.pattern == song.arrangement[v][i].seq; }))
          clips.push_back(app::clip_ref(v, i));
    return timing_kind_near(song, clips, reaches_of(song, clips));
  };
  return timing_refused(s, kind_of, [&](Song& song) { return take_off(song, rows); });
}

// Does not ask the tempo rules itself: call take_off_refused first, as Cut and Delete do. The edit
// is one step however many rows there are.
void take_off_timeline(TimelineState& s, const std::vector<ClipListRow>& rows) {
  // One placed row is enough to call the step a removal: one placed and one kept off read "Remove
  // clips from the timeline", and "Delete" is used when none of the rows has a place.
  const bool placed =
      std::any_of(rows.begin(), rows.end(), [](const ClipListRow& r) { return r.places > 0; });
  const char* label =
      placed ? (rows.size() < 2 ? "Remove clip from the timeline" : "Remove clips from the timeline")
             : (rows.size() < 2 ? "Delete clip" : "Delete clips");
  lib::edit_song(label, [&](Song& song) { (void)take_off(song, rows); });
  // The timeline's picks are voice and index pairs. Taking clips out shifts the indices after
  // them, so old picks could point at other clips.
  s.picked_clips.clear();
}

// Runs every frame for the row the menu was opened on, and returns at once while the popup is
// closed. It changes nothing in the song: a choice is left in the slot as a request.
void context_menu(ClipListState& list, const std::vector<ClipListRow>& acting, const ClipListRow& row,
                  std::optional<ClipListRequest>& slot, bool patterns_full, bool kept_copy) {
  if (!ImGui::BeginPopup("clip_list_menu")) return;
  // The rectangles are rebuilt on every frame the menu is open, so they match the entries as drawn
  // now.
  list.menu_rects.clear();
  const auto [name_settled, time_settled] = clip_order_settled();
  for (const ClipListMenuEntry& e :
       clip_list_menu_entries(acting, row, kept_copy, patterns_full, name_settled, time_settled)) {
    if (e.separator_before) ImGui::Separator();
    bool picked = ImGui::MenuItem(e.label.c_str(), nullptr, false, e.enabled);
    list.menu_rects.emplace_back(e.label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // MenuItem answers to the left button. This lets a right press that opened the menu be held,
    // moved to an entry and let go there to choose it.
    if (e.enabled && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) picked = true;
    // Disabled entries show their hover text too, since that text is what says why they are off.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) deckwork::tooltip(e.hover);
    if (picked) {
      // The label doubles as the command: run_clip_list_request compares it word for word, so a
      // label reworded in the entries must be reworded there as well.
      slot = ClipListRequest{e.label, e.rows};
      // A choice made by releasing the right button does not close the popup by itself as a normal
      // MenuItem click does.
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

}  // namespace

// Returns name order first, time order second. Each is true when sorting that way would leave the
// numbers as they are.
std::pair<bool, bool> clip_order_settled() {
  return lib::with_song([](const Song* song) -> std::pair<bool, bool> {
    // With no song both count as settled, which leaves both sort entries disabled.
    if (!song) return {true, true};
    // An order lists pattern numbers in their wanted sequence, so it is settled when each number
    // sits at its own index: 0, 1, 2 is settled, 0, 2, 1 is not, and an empty one is.
    const auto in_place = [](const std::vector<uint8_t>& order) {
      for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != i) return false;
      return true;
    };
    return {in_place(song->patterns_by_name()), in_place(song->patterns_by_time())};
  });
}

// Builds the entries without drawing or reading the song, from flags the caller supplies. The
// clicked row is what Open and Rename work on; the other entries carry all the acting rows, which
// may be many.
std::vector<ClipListMenuEntry> clip_list_menu_entries(const std::vector<ClipListRow>& acting, const ClipListRow& row,
                                                      bool kept_copy, bool patterns_full, bool name_settled,
                                                      bool time_settled, bool song) {
  const std::size_t n = acting.size();
  const bool one = n < 2;
  const std::string ns = std::to_string(n);
  const bool kept_off = row.places == 0;
  std::vector<ClipListMenuEntry> e;
  // Entries start without a separator. Where a group begins, the flag is set on the entry just
  // added, so those lines must stay directly after their add call.
  const auto add = [&](std::string label, bool enabled, std::string hover, std::vector<ClipListRow> rows) {
    e.push_back({std::move(label), enabled, std::move(hover), std::move(rows), false});
  };
  add("Open in the clip editor", !kept_off,
      kept_off ? "Kept off the timeline: place it first." : "Edit it in the clip editor (double-click).", {row});
  add("Copy", true,
      one ? "Copy it, to paste here or on the timeline where you last clicked (Ctrl+C)."
          : "Copy the " + ns + " clips picked, to paste here or on the timeline where you last clicked (Ctrl+C).",
      acting);
  e.back().separator_before = true;
  add("Cut", true, one ? "Copy it, and delete it here (Ctrl+X)." : "Copy the " + ns + " clips picked, and delete them here (Ctrl+X).",
      acting);
  add("Paste", kept_copy,
      kept_copy ? "Copies of the clips copied, each with a pattern of its own, kept here off the timeline (Ctrl+V)."
                : "Copy a clip first.",
      acting);
  add("Duplicate", !patterns_full,
      patterns_full ? "The song holds 256 clip patterns."
      : one         ? "A copy of it with a pattern of its own, kept here off the timeline -- drag it onto a voice to place it."
                    : "Copies of the " + ns + " clips picked, each with a pattern of its own, kept here off the timeline.",
      acting);
  // Only one name can be typed at a time, so this is off when several rows are acting.
  add("Rename", one, "Name it, everywhere it plays.", {row});
  // The text follows what deleting will do: a placed clip first becomes a dimmed row, and one
  // already kept off leaves the song. With three places it speaks of "its 2 linked copies", the
  // count less the clip itself.
  std::string del;
  if (!one)
    del = "Take the " + ns +
          " clips picked off the timeline, each staying here, dimmed -- or, kept off it already, out of the song (Del).";
  else if (kept_off)
    del = "Delete it from the song (Del).";
  else if (row.places < 2)
    del = "Remove it from the timeline: it stays here, dimmed, until deleted here again (Del).";
  else
    del = "Take it and its " + std::to_string(row.places - 1) +
          " linked copies off the timeline: it stays here, dimmed, until deleted here again (Del).";
  add("Delete", true, del, acting);
  add("Sort by name", !name_settled && song,
      name_settled || !song ? "The clips are in name order already."
                            : "Number the clips in name order, A to Z, unnamed ones last. Each plays what it did; the "
                              "numbers Tracker shows change.",
      acting);
  e.back().separator_before = true;
  add("Sort by timeline order", !time_settled && song,
      time_settled || !song ? "The clips are in timeline order already."
                            : "Number the clips in the order the timeline first plays them, those kept off it last. "
                              "Each plays what it did; the numbers Tracker shows change.",
      acting);
  return e;
}

// The rows hold copies of the clips, so they can be used after with_song returns. They are a
// snapshot, though, and their places go stale once the song is edited.
std::vector<ClipListRow> read_clip_list_rows() {
  return lib::with_song([](const Song* song) {
    std::vector<ClipListRow> out;
    if (!song) return out;
    for (const Song::ClipListRow& r : song->pattern_order()) {
      const ClipInst* c = song->clip_at(r.place);
      // A row whose place no longer leads to a clip is left out, as there would be no name or
      // length to show.
      if (!c) continue;
      ClipListRow row{r.place, r.places, r.pattern, r.voices, *c, song->clip_length(*c)};
      out.push_back(std::move(row));
    }
    // Pattern order is the order on screen. Shift ranges run over it, and the sorted picks rely on
    // it for their first entry to be the topmost picked row.
    std::sort(out.begin(), out.end(), [](const ClipListRow& a, const ClipListRow& b) { return a.pattern < b.pattern; });
    return out;
  });
}

// Pattern 10 named Bass reads "0A: Bass"; without a name it reads "0A".
std::string clip_list_label(const ClipListRow& row) {
  return row.clip.name.empty() ? hex2(row.pattern) : hex2(row.pattern) + ": " + row.clip.name;
}

std::string clip_voices_text(const ClipListRow& row) {
  if (row.places == 0) return "kept off the timeline";
  std::string t;
  // Voices is a bit mask with the first voice in the lowest bit: a mask of 5 with three places
  // gives "V1 V3 x3". The places are counted over all voices, so the number can be larger than the
  // voices listed.
  for (unsigned v = 0; v < 3; ++v)
    if (row.voices >> v & 1) t += (t.empty() ? "V" : " V") + std::to_string(v + 1);
  if (row.places >= 2) t += " x" + std::to_string(row.places);
  return t;
}

// A row outside the picks acts alone and leaves them untouched. A picked row brings every picked
// row along, in list order rather than the order they were clicked; picks that no longer have a
// row drop out.
std::vector<ClipListRow> acting_rows(const ClipListState& list, const std::vector<ClipListRow>& rows,
                                     const ClipListRow& row) {
  if (!has(list.picks, row.pattern)) return {row};
  std::vector<ClipListRow> out;
  for (const ClipListRow& r : rows)
    if (has(list.picks, r.pattern)) out.push_back(r);
  return out;
}

void pick_row(ClipListState& list, const std::vector<ClipListRow>& rows, std::size_t index, bool ctrl, bool shift) {
  if (index >= rows.size()) return;
  const uint8_t p = rows[index].pattern;
  // Ctrl is tested first, so it wins when Shift is held too. The row becomes the anchor even when
  // this click takes it out of the picks.
  if (ctrl) {
    if (has(list.picks, p)) std::erase(list.picks, p);
    else list.picks.push_back(p);
    list.anchor = p;
  } else if (shift) {
    // Without an anchor, or with one that has no row any more, the range starts at the top row.
    std::size_t from = 0;
    if (list.anchor)
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].pattern == *list.anchor) from = i;
    // The range replaces the earlier picks and the anchor stays put, so it can be swung round:
    // anchored at row 5, Shift on row 2 picks 2 to 5, and Shift on row 7 then picks 5 to 7.
    list.picks.clear();
    for (std::size_t i = std::min(from, index); i <= std::max(from, index); ++i) list.picks.push_back(rows[i].pattern);
  } else {
    list.picks = {p};
    list.anchor = p;
  }
  // Kept sorted so that the first pick is the topmost one; a Ctrl click appends at the end
  // whatever its number.
  std::sort(list.picks.begin(), list.picks.end());
}

// Draws the panel and gathers input in the same pass. Picks, drags and renames change the list
// state or the song here, while menu choices and double-clicks go into the slot for the caller to
// run. Returns true on the frame the close button is pressed.
bool draw_clip_list_panel(ClipListState& list, const deckwork::Theme& t, const std::vector<ClipListRow>& rows,
                          std::optional<ClipListRequest>& slot, bool patterns_full, bool kept_copy) {
  // A drag let go and not taken by the timeline ends here.
  if (!ImGui::IsMouseDown(0) && !ImGui::IsMouseReleased(0)) list.drag_items.clear(), list.press_pick.reset();
  const ImVec2 lo = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x, strip = deckwork::scaled(24);
  const deckwork::Painter p = deckwork::Painter::window(lo, ImVec2(lo.x + width, lo.y + strip));
  p.rect_filled(lo, ImVec2(lo.x + width, lo.y + strip), {}, t.panel);
  p.text(ImVec2(lo.x + 12, lo.y + strip / 2), deckwork::Anchor::LeftCenter, "Clip list", deckwork::prop_font(14),
         t.text);
  bool closed = false;
  ImGui::SetCursorScreenPos(ImVec2(lo.x + width - deckwork::scaled(32), lo.y + strip / 2 - deckwork::scaled(10)));
  if (ImGui::Button("X##clip_list_close", ImVec2(deckwork::scaled(20), deckwork::scaled(20)))) closed = true;
  if (ImGui::IsItemHovered()) deckwork::tooltip("Close the clip list (Esc)");
  ImGui::SetCursorScreenPos(ImVec2(lo.x, lo.y + strip));
  ImGui::BeginChild("clip_list", ImVec2(0, 0), false);
  list.hover.reset();
  ImGui::Dummy(ImVec2(0, 4));
  if (rows.empty()) {
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::TextDisabled("No clips yet: double-click a voice on the timeline to make one.");
  }
  // The request to scroll is read and cleared in one go, so it acts for a single frame and does
  // not fight the user's own scrolling afterwards.
  const bool scroll = std::exchange(list.scroll_to_pick, false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ClipListRow& r = rows[i];
    const bool picked = has(list.picks, r.pattern);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // An invisible button must not have zero size, so a panel squeezed to nothing still gets a
    // width of 1.
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f), h = deckwork::scaled(22);
    // Every row's button is called "row", so the pattern number keeps their ids apart. It also
    // scopes the popup: opening and drawing the menu must both happen under the same id.
    ImGui::PushID(int(r.pattern));
    ImGui::InvisibleButton("row", ImVec2(w, h), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) list.hover = r.pattern;
    // Several rows may be picked; only the first of them sets the scroll position.
    if (picked && scroll && !list.picks.empty() && list.picks.front() == r.pattern) ImGui::SetScrollHereY();
    const ImVec2 b(a.x + w, a.y + h);
    const deckwork::Painter rp = deckwork::Painter::window(a, b);
    if (picked) rp.rect_filled(a, b, {}, t.accent.times(20.0f / 255));
    else if (hovered) rp.rect_filled(a, b, {}, t.widget.times(0.5f));
    const deckwork::Color32 name_colour = r.places ? t.text : t.text_dim.times(0.7f);
    rp.text(ImVec2(a.x + 12, a.y + h / 2), deckwork::Anchor::LeftCenter, hex2(r.pattern), deckwork::mono_font(12),
            picked ? t.accent : t.text_dim);
    rp.text(ImVec2(a.x + deckwork::scaled(300), a.y + h / 2), deckwork::Anchor::LeftCenter,
            std::to_string(r.steps) + " steps", deckwork::prop_font(11), t.text_dim);
    rp.text(ImVec2(a.x + deckwork::scaled(380), a.y + h / 2), deckwork::Anchor::LeftCenter, clip_voices_text(r),
            deckwork::prop_font(11), t.text_dim);
    const ImVec2 name_lo(a.x + deckwork::scaled(44), a.y + 1), name_hi(a.x + deckwork::scaled(300) - 8, b.y - 1);
    if (list.rename && list.rename->first == r.pattern) {
      // Escape is looked at before the field is drawn. The rename ends without a field this frame,
      // so the code below that saves on losing focus is not reached.
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        list.rename.reset();
      } else {
        ImGui::SetCursorScreenPos(name_lo);
        ImGui::SetNextItemWidth(name_hi.x - name_lo.x);
        char buf[256];
        // The buffer lives for one frame, so it is filled from the rename state before the field
        // and copied back after it.
        std::snprintf(buf, sizeof buf, "%s", list.rename->second.c_str());
        if (!ImGui::IsItemActive()) ImGui::SetKeyboardFocusHere();
        const bool done = ImGui::InputText("##rename", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue);
        list.rename->second = buf;
        // Enter and leaving the field both save the name.
        if (done || ImGui::IsItemDeactivated()) {
          // Both values are copied out first, because the reset destroys the pair they live in.
          const std::string name = list.rename->second;
          const uint8_t pattern = list.rename->first;
          list.rename.reset();
          // A name left as it was makes no undo step. Otherwise the change is written quietly and
          // the step is recorded by the separate call after it.
          if (name != r.clip.name) {
            lib::set_song_quietly([&](Song& s) { s.rename_pattern(pattern, name); });
            lib::record_undo_step("Rename clip");
          }
        }
        // The field moved the layout cursor inside the row; this puts it back at the row's lower
        // edge for the next row.
        ImGui::SetCursorScreenPos(ImVec2(a.x, b.y));
      }
    } else {
      const deckwork::Painter np = deckwork::Painter::window(name_lo, name_hi);
      if (!r.clip.name.empty())
        np.text(ImVec2(name_lo.x, a.y + h / 2), deckwork::Anchor::LeftCenter, r.clip.name, deckwork::prop_font(13),
                name_colour);
      else
        np.text(ImVec2(name_lo.x, a.y + h / 2), deckwork::Anchor::LeftCenter, "no name", deckwork::prop_font(12),
                name_colour.times(0.6f));
    }
    // Held back while the left button is down, so that it does not cover a drag.
    if (hovered && !ImGui::IsMouseDown(0))
      deckwork::tooltip(r.places ? "Double-click to open it. Drag onto a voice to place it, or onto the "
                                   "ruler for one on each voice."
                                 : "Kept off the timeline: place it on a voice to open it.");
    // The drag starts once the mouse has moved past ImGui's threshold, and its items are gathered
    // once. Dropping the waiting press keeps the release from cutting the picks down to this row.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0) && list.drag_items.empty()) {
      list.drag_items = clip_drag_items(list, rows, r);
      list.press_pick.reset();
    }
    if (hovered && ImGui::IsMouseClicked(0)) {
      const bool ctrl = ImGui::GetIO().KeyCtrl, shift = ImGui::GetIO().KeyShift;
      // A plain press on a picked row waits: a drag from it takes all the picked rows.
      if (picked && !ctrl && !shift)
        list.press_pick = r.pattern;
      else
        pick_row(list, rows, i, ctrl, shift);
    }
    // The press ended without a drag, so it counts as a plain click after all and leaves this row
    // alone picked. The pending press has to survive until the release frame for this to work.
    if (list.press_pick == r.pattern && ImGui::IsMouseReleased(0)) {
      list.press_pick.reset();
      pick_row(list, rows, i, false, false);
    }
    if (hovered && ImGui::IsMouseDoubleClicked(0)) slot = ClipListRequest{"Open in the clip editor", {r}};
    // A right click leaves the picks alone; which rows the menu acts on is worked out by
    // acting_rows. The row index is stored before the menu code just below, so the menu can appear
    // on this same frame.
    if (hovered && ImGui::IsMouseClicked(1)) {
      list.menu_row = i;
      ImGui::OpenPopup("clip_list_menu");
    }
    if (list.menu_row == i) context_menu(list, acting_rows(list, rows, r), r, slot, patterns_full, kept_copy);
    ImGui::PopID();
  }
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::EndChild();
  return closed;
}

std::vector<ClipDragItem> clip_drag_items(const ClipListState& list, const std::vector<ClipListRow>& rows,
                                          const ClipListRow& row) {
  std::vector<ClipDragItem> out;
  // The label travels with the item so that a refused drop can still name the clip.
  for (const ClipListRow& r : acting_rows(list, rows, row)) out.push_back({r.place, r.steps, clip_list_label(r)});
  return out;
}

// Gives the voice and start for each item under the mouse, matched by index, and may return fewer
// than there are items. An empty result means the point is nowhere a clip can land. The ghost and
// the drop both use it, so they agree.
std::vector<ListPlacement> list_drop_placements(const TimelineState& s, const std::vector<ClipDragItem>& items,
                                                ImVec2 p) {
  std::vector<ListPlacement> out;
  if (items.empty()) return out;
  const ImRect& a = s.timeline_rect;
  const float lanes_left = a.Min.x + s.lane.header_width;
  const float lanes_top = a.Min.y + s.lane.strip_height + s.lane.ruler_height;
  const auto tick_at = [&](float x) {
    // Clamped at zero before the cast: a position left of the song's start would be negative and
    // has no valid unsigned value.
    return uint32_t(std::max(std::round(s.lane.snap_tick(s.lane.x_to_tick(lanes_left, x))), 0.0));
  };
  // Above the lanes, strip and ruler alike, the items go one to a voice at the same tick. With
  // five items the first three are placed and the other two are not.
  if (p.y >= a.Min.y && p.y < lanes_top && p.x >= lanes_left && p.x <= a.Max.x) {
    for (std::size_t v = 0; v < std::min<std::size_t>(items.size(), 3); ++v) out.push_back({v, tick_at(p.x)});
    return out;
  }
  const auto off = drawn_row_offsets(s);
  // The empty test must come before the last offset is read. Below the last drawn row, or over the
  // area at the right side, nothing lands.
  if (p.x < lanes_left || p.x > a.Max.x - s.lane.side_width || p.y < lanes_top || off.empty() ||
      p.y >= lanes_top + off.back())
    return out;
  const std::size_t row = deckwork::ClipLane::row_at(off, lanes_top, s.lane_rows.size(), p.y);
  // Only rows of kind 1 take clips; their id is used as the voice.
  if (row >= s.rows.size() || s.rows[row].kind != 1) return out;
  uint32_t at = tick_at(p.x);
  // On a lane the items follow one another. Dropped at 64 with lengths 16, 0 and 32 they start at
  // 64, 80 and 81: a length of zero counts as one so that no two share a start.
  for (const ClipDragItem& it : items) {
    out.push_back({std::size_t(s.rows[row].id), at});
    at += std::max<uint32_t>(it.steps, 1);
  }
  return out;
}

bool drop_is_plain_copy(const TimelineState& s, bool ctrl, bool alt, bool shift) {
  // A gesture matches when all its keys are held, whatever else is held with them. One with no
  // keys never matches, otherwise it would match every drop.
  const auto matches = [&](const deckwork::MouseMods& m) {
    return m.count() > 0 && (!m.ctrl || ctrl) && (!m.alt || alt) && (!m.shift || shift);
  };
  const deckwork::MouseMods copy = s.lane.gestures.tl_copy, link = s.lane.gestures.tl_link;
  if (!matches(copy)) return false;
  // When both match, the one asking for more keys wins and a tie goes to the copy. With copy on
  // Ctrl and link on Ctrl+Shift, holding both keys links and Ctrl alone copies; no keys at all
  // gives a link.
  return !matches(link) || copy.count() >= link.count();
}

void drop_list_clips(TimelineState& s, const std::vector<ClipDragItem>& items, const std::vector<ListPlacement>& at,
                     bool plain) {
  if (at.empty()) return;
  const char* label = plain ? (at.size() == 1 ? "Copy clip" : "Copy clips")
                            : (at.size() == 1 ? "Linked copy of a clip" : "Linked copies of clips");
  // A clip the song refuses (its place gone, no room for its notes, past the song's end) is
  // left out and named on the status line with the reason; the others land in one step, and a
  // drop where nothing lands takes no step.
  std::vector<ClipRef> landed;
  std::vector<std::pair<std::string, std::string>> refused;  // the clip's label, why
  // This runs more than once, on a trial copy and again on the song, so both lists are emptied
  // first. Without that, clips from an earlier run would be counted twice.
  const auto drop = [&](Song& song) -> morvane::Result<void> {
    landed.clear();
    refused.clear();
    for (std::size_t i = 0; i < at.size() && i < items.size(); ++i) {
      // The new clip's reference is taken as the last index of its voice, which holds only while
      // place_clip appends to the end.
      if (const auto placed = song.place_clip(items[i].place, at[i].voice, at[i].start, plain))
        landed.push_back(app::clip_ref(at[i].voice, song.arrangement[at[i].voice].size() - 1));
      else
        refused.emplace_back(items[i].label, placed.error());
    }
    return {};
  };
  const auto say_refused = [&] {
    // The message gathers all refusals in one line, as in "Clip 0A not placed: reason; clip 0B:
    // reason."
    if (refused.empty()) return;
    std::string text = "Clip " + refused[0].first + " not placed: " + refused[0].second;
    for (std::size_t i = 1; i < refused.size(); ++i) text += "; clip " + refused[i].first + ": " + refused[i].second;
    refuse(s, app::StatusCode::A02, text + ".");
  };
  // Tried on a copy first: when the song takes none of them, nothing changes.
  lib::with_song([&](const Song* song) {
    if (!song) return;
    Song copy = *song;
    (void)drop(copy);
  });
  if (landed.empty()) {
    say_refused();
    return;
  }
  // The dropped clips play their commands where they land, which may break the song's tempo rules.
  const auto kind_of = [&](const Song& song) -> std::optional<uint8_t> {
    for (std::size_t i = 0; i < at.size() && i < items.size(); ++i)
      if (const ClipInst* c = song.clip_at(items[i].place))
        if (const auto k = timing_kind_of_clip(song, *c)) return k;
    return std::nullopt;
  };
  // Asked after the trial, so the tempo rules are consulted only for a drop in which something can
  // land.
  if (timing_refused(s, kind_of, drop)) return;
  lib::edit_song(label, [&](Song& song) { (void)drop(song); });
  // By now the list comes from the latest run of the drop, the edit itself, so the picks refer to
  // clips in the edited song and not to the trial copy.
  if (!landed.empty()) s.picked_clips = landed;
  say_refused();
}

// Called each frame while a list drag may be on: draws a ghost for each landing place and performs
// the drop on release. Returns true only on the frame a drag ends here.
bool list_drop_frame(TimelineState& s, ClipListState& list) {
  if (list.drag_items.empty()) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsMousePosValid(&io.MousePos)) return false;
  const auto at = list_drop_placements(s, list.drag_items, io.MousePos);
  const bool plain = drop_is_plain_copy(s, io.KeyCtrl, io.KeyAlt, io.KeyShift);
  const auto off = drawn_row_offsets(s);
  const ImVec2 lanes = lanes_top_left(s);
  const deckwork::Painter p = deckwork::Painter::foreground(s.timeline_rect.Min, s.timeline_rect.Max);
  for (std::size_t i = 0; i < at.size() && i < list.drag_items.size(); ++i) {
    deckwork::LaneClip ghost;
    // Placements speak of voices but the ghost needs a row on screen, so the row showing that
    // voice is looked up.
    for (std::size_t r = 0; r < s.rows.size(); ++r)
      if (s.rows[r].kind == 1 && s.rows[r].id == at[i].voice) ghost.row = r;
    ghost.start = at[i].start;
    ghost.length = std::max<uint32_t>(list.drag_items[i].steps, 1);
    const ImRect block = s.lane.clip_rect(off, lanes, ghost);
    ImRect r = block;
    r.Expand(-1);
    p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(4), deckwork::Color32::unmultiplied(12, 28, 44, 64));
    p.rect_stroke(r.Min, r.Max, deckwork::Rounding::all(4), 1.5f, deckwork::Color32::rgb(47, 111, 176));
    p.text(ImVec2(block.Min.x + 6, block.Min.y + 4), deckwork::Anchor::LeftTop, plain ? "+ copy" : "+ linked",
           deckwork::prop_font(11), deckwork::Color32::rgb(234, 242, 255));
  }
  // Letting go of any of the three buttons ends the drag.
  const bool released = io.MouseReleased[0] || io.MouseReleased[1] || io.MouseReleased[2];
  if (!released) return false;
  // The items are moved out before the drop. The clear after it is needed because a moved-from
  // vector has no promised content, and an empty list is what marks that no drag is on.
  const auto items = std::move(list.drag_items);
  list.drag_items.clear();
  // Let go outside the landing places, the drag still ends and the frame still reports it, but the
  // song is untouched.
  if (!at.empty()) drop_list_clips(s, items, at, plain);
  return true;
}

// Carries out a request by its label; an unknown label does nothing. The rows come from when the
// request was made, so run it before the song changes.
void run_clip_list_request(TimelineState& s, ClipListState& list, const ClipListRequest& q) {
  const auto plural = [](std::size_t n, const char* one, const char* more) { return n < 2 ? one : more; };
  if (q.label == "Open in the clip editor") {
    if (q.rows.empty()) return;
    const ClipListRow& r = q.rows.front();
    if (r.places == 0 || r.place.is_kept) {
      refuse(s, app::StatusCode::A01,
             clip_list_label(r) + " is kept off the timeline: drag it onto a voice to place it, then open it.");
      return;
    }
    // Only notes which clip to open; the editor is not opened here.
    list.open_clip = app::clip_ref(r.place.voice, r.place.index);
  } else if (q.label == "Copy" || q.label == "Cut") {
    if (q.rows.empty()) return;
    // A cut the song's tempo rules refuse copies nothing either.
    if (q.label == "Cut" && take_off_refused(s, q.rows)) return;
    const std::string text = lib::with_song([&](const Song* song) -> std::string {
      if (!song) return {};
      std::vector<std::pair<std::size_t, ClipInst>> clips;
      uint32_t at = 0;
      for (const ClipListRow& r : q.rows) {  // laid end to end on one voice
        ClipInst c = r.clip;
        c.start = at;
        // Clips of 16 and 32 steps start at 0 and 16, and a third one at 48.
        at += r.steps;
        clips.emplace_back(0, c);
      }
      return clipfile::write_clips(*song, clips, false);
    });
    if (!text.empty()) {
      // On the system clipboard too, so that a paste anywhere finds the list's copy there.
      if (deckwork::kit().set_clipboard) deckwork::kit().set_clipboard(text);
      // The text and the clips are set together, because Paste compares the incoming text with
      // this one to decide whether the kept clips are what is meant.
      s.kept_copy_text = text;
      s.kept_copy_clips.clear();
      for (const ClipListRow& r : q.rows) s.kept_copy_clips.push_back(r.clip);
    }
    if (q.label == "Cut") take_off_timeline(s, q.rows);
  } else if (q.label == "Paste") {
    // Clip text from elsewhere pastes onto patterns of its own; the last copy's own text, or
    // text that is not clip text, pastes the last copy.
    const bool own_text = !s.kept_copy_clips.empty() && trimmed(q.text) == trimmed(s.kept_copy_text);
    // Surrounding blanks are ignored in that comparison, so the list's own text is still
    // recognised after passing through a clipboard that adds a line end.
    if (!q.text.empty() && !own_text && clipfile::read_clips(q.text))
      return paste_text_into_list(s, list, q.text);
    // Once another song came in the last copy is only its text, as if from elsewhere.
    if (s.kept_copy_clips.empty()) {
      if (q.text.empty()) paste_text_into_list(s, list, s.kept_copy_text);
      return;
    }
    // Each copy takes a pattern of its own: all of them, or none where the song has no room.
    const std::size_t room = lib::with_song([](const Song* song) -> std::size_t {
      // The count is compared before subtracting, since the unsigned difference would wrap round
      // to a huge room in an overfull song.
      return song && song->pattern_count() < MAX_PATTERNS ? MAX_PATTERNS - song->pattern_count() : 0;
    });
    if (room < s.kept_copy_clips.size())
      return refuse(s, app::StatusCode::A03,
                    "Nothing pasted: the song has room for the notes of " + std::to_string(room) +
                        " more clip(s) and the paste needs " + std::to_string(s.kept_copy_clips.size()) +
                        ".");
    std::vector<uint8_t> made;
    lib::edit_song(plural(s.kept_copy_clips.size(), "Paste clip", "Paste clips"), [&](Song& song) {
      for (const ClipInst& c : s.kept_copy_clips)
        if (auto p = song.keep_copy(c)) made.push_back(*p);
    });
    if (!made.empty()) list.picks = made, list.scroll_to_pick = true;
  } else if (q.label == "Duplicate") {
    // Checks only that the song is not full already. If room runs out part way, the rows that get
    // no copy are left out and the copies made are picked.
    if (lib::with_song([](const Song* song) { return !song || song->pattern_count() >= 256; })) return;
    std::vector<uint8_t> made;
    lib::edit_song(plural(q.rows.size(), "Duplicate clip", "Duplicate clips"), [&](Song& song) {
      for (const ClipListRow& r : q.rows)
        if (auto p = song.duplicate_clip(r.place)) made.push_back(*p);
    });
    if (!made.empty()) list.picks = made, list.scroll_to_pick = true;
  } else if (q.label == "Rename") {
    // Seeds the field with the current name; the panel draws it in that row from the next time it
    // is drawn and saves it.
    if (!q.rows.empty()) list.rename = std::pair{q.rows.front().pattern, q.rows.front().clip.name};
  } else if (q.label == "Delete") {
    if (q.rows.empty() || take_off_refused(s, q.rows)) return;
    take_off_timeline(s, q.rows);
  } else if (q.label == "Sort by name" || q.label == "Sort by timeline order") {
    const bool by_name = q.label == "Sort by name";
    std::vector<uint8_t> map;
    lib::edit_song(by_name ? "Sort clips by name" : "Sort clips by timeline order", [&](Song& song) {
      const std::vector<uint8_t> order = by_name ? song.patterns_by_name() : song.patterns_by_time();
      map = song.reorder_patterns(order);
    });
    // The map is indexed by old number and gives the new one, so the same clips stay picked: with
    // the map 2, 0, 1 the picks 0 and 1 become 2 and 0. A number beyond the map is left as it is.
    for (uint8_t& p : list.picks)
      if (p < map.size()) p = map[p];
    // Renumbering can upset the order, as with 2 and 0 above, and the picks must be sorted again.
    std::sort(list.picks.begin(), list.picks.end());
  }
}

}  // namespace timeline
