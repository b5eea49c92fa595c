// The timeline's clip and lane context menus: the clip menu's entries built from the song of
// this frame, the popups, and what a picked entry hands back to the App's executor: an action of
// the table, or a command (open, split, merge, quantize, a locator point).
#include "views/timeline/timeline.h"

#include <algorithm>

#include <imgui.h>

#include "deckwork/interact.h"
#include "sidcore/store/lib.h"
#include "ui/keys.h"

namespace timeline {
namespace {

// Builds and draws the timeline's right-click menus and turns a picked entry into a request in
// TimelineState, for other code to carry out. Once a frame, draw_context_menus opens a pending
// popup, draws the ruler, clip or lane menu the state names, and clears that state when its popup
// is gone. The clip menu's entries are rebuilt from the song each frame, so a clip that went away
// or moved closes its menu. Escape only sets a flag, which the next draw acts on. quantize_clips
// stands apart: it edits the song itself, using the same late-note test that enables its entry.
bool plays_late_note(const Song& song, ClipRef r) {
  const std::size_t v = app::ref_voice(r), i = app::ref_index(r);
  if (v > 2 || i >= song.arrangement[v].size()) return false;
  const ClipInst& c = song.arrangement[v][i];
  if (c.seq >= song.pool.size()) return false;
  const std::vector<uint8_t>& steps = song.pool[c.seq];
  const std::size_t first = c.offset, n = song.clip_length(c);
  // A step takes 4 bytes, and the walk stops at the pattern's end even when the clip is longer:
  // with 64 bytes (16 steps), offset 12 and length 8, only steps 12 to 15 are read.
  for (std::size_t k = first; k < first + n && (k + 1) * 4 <= steps.size(); ++k) {
    const uint8_t note = steps[k * 4], flags = steps[k * 4 + 1];
    // Delay bits on an empty or note-off step do not count; quantize_clips skips the same steps,
    // so an enabled entry has something to change.
    if (note != PatternStep::NOTE_EMPTY && note != PatternStep::NOTE_OFF && (flags & PatternStep::DELAY_MASK)) return true;
  }
  return false;
}

std::string key_text(uint8_t kind) { return keys::shortcut_text(keys::Action{kind, 0}).value_or(""); }

bool copies_held(const TimelineState& s) { return !s.kept_copy_text.empty() || !s.kept_copy_clips.empty(); }

// One menu entry: a click or a right-click picks it; a disabled one explains itself on hover.
bool menu_entry(TimelineState& s, const std::string& label, const std::string& shortcut, bool enabled,
                const std::string& hover) {
  bool picked = ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), false, enabled);
  // Recorded for disabled entries too, under the label as drawn; draw_context_menus empties the
  // list at the start of each frame.
  s.menu_rects.emplace_back(label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  // MenuItem itself answers to the left button only, so the right button's release over an enabled
  // entry is added here.
  if (enabled && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) picked = true;
  // Without the flag ImGui reports a disabled item as not hovered, and the entry could not explain
  // itself.
  if (!hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) deckwork::tooltip(hover);
  return picked;
}

// The ruler's locator menu: the three locator points set at the right-clicked tick (a point
// set past another takes it along; the locators go on), and the record range cleared.
void draw_ruler_menu(TimelineState& s) {
  // False means the popup is no longer open, for example after a click elsewhere, so the state
  // follows it. EndPopup may be called only when BeginPopup returned true.
  if (!ImGui::BeginPopup("ruler_menu")) {
    s.ruler_menu.reset();
    return;
  }
  // The caller has checked that ruler_menu is set; the tick is copied because the state is reset
  // below.
  const uint32_t t = *s.ruler_menu;
  // After Escape this starts out true, which skips the entries and goes straight to closing.
  bool done = s.menu_closing;
  static constexpr const char* kPoints[3] = {"Set locator start point", "Set locator loop point", "Set locator end point"};
  for (uint8_t which = 0; which < 3 && !done; ++which)
    if (menu_entry(s, kPoints[which], "", true, "")) {
      s.command_request = TimelineCommand::of(TimelineCommand::Kind::SetLocator, 0, {}, t, which);
      done = true;
    }
  if (!done && lib::record_range()) {
    ImGui::Separator();
    if (menu_entry(s, "Clear record range", "", true, "")) {
      s.command_request = TimelineCommand::of(TimelineCommand::Kind::ClearRecordRange);
      done = true;
    }
  }
  if (done) {
    ImGui::CloseCurrentPopup();
    s.ruler_menu.reset();
  }
  ImGui::EndPopup();
}

}  // namespace

// Joins the held modifiers in a fixed order, whatever order they were pressed in: ctrl and shift
// give "Ctrl+Shift", none gives an empty text.
std::string gesture_text(const deckwork::MouseMods& m) {
  std::string t;
  const auto add = [&t](bool on, const char* name) {
    if (!on) return;
    if (!t.empty()) t += "+";
    t += name;
  };
  add(m.ctrl, "Ctrl");
  add(m.alt, "Alt");
  add(m.shift, "Shift");
  return t;
}

// Yields none when no clip menu is open or its clip can no longer be found, which the drawing code
// takes as the sign to close the menu.
std::optional<std::vector<ClipMenuEntry>> clip_menu_entries(const TimelineState& s) {
  if (!s.clip_menu) return std::nullopt;
  const ClipMenuPlace place = *s.clip_menu;
  struct Read {
    bool inside = false;
    std::optional<ClipRef> next;
    bool merge_ok = false;
    bool quantize = false;
  };
  const std::size_t n = s.picked_clips.size();
  // Only plain facts leave the callback, so the labels are built without holding on to the song.
  const auto read = lib::with_song([&](const Song* song) -> std::optional<Read> {
    const std::size_t v = app::ref_voice(place.clip), i = app::ref_index(place.clip);
    if (!song || v > 2 || i >= song->arrangement[v].size()) return std::nullopt;
    const ClipInst& c = song->arrangement[v][i];
    // A ClipRef is a voice and an index, which may name another clip after an edit; the start
    // remembered at the right-click tells them apart.
    if (c.start != place.start) return std::nullopt;
    Read r;
    // Both edges are excluded, since a split there would leave an empty half: a clip over ticks 16
    // to 32 can be split at 17 to 31.
    r.inside = place.tick > c.start && place.tick < song->clip_end(c);
    for (std::size_t k = 0; k < song->arrangement[v].size(); ++k) {
      const uint32_t at = song->arrangement[v][k].start;
      // The whole voice is searched, so the clips need not be sorted by start. With starts 0, 48
      // and 16, the clip at 0 first takes 48, then the nearer 16. Clips that share this clip's
      // start are passed over.
      if (at > c.start && (!r.next || at < song->arrangement[v][app::ref_index(*r.next)].start))
        r.next = app::clip_ref(v, k);
    }
    // With two or more picks the merge concerns the picks, not the right-clicked clip and its
    // neighbour; this test also makes picked_clips[0] valid.
    if (n >= 2) {
      const bool one_voice = std::all_of(s.picked_clips.begin(), s.picked_clips.end(),
                                         [&](ClipRef x) { return app::ref_voice(x) == app::ref_voice(s.picked_clips[0]); });
      // mergeable_clips takes a single voice, so it is asked only once all picks are known to lie
      // on the first pick's voice.
      r.merge_ok = one_voice && mergeable_clips(*song, app::ref_voice(s.picked_clips[0]), s.picked_clips).has_value();
    } else if (r.next) {
      r.merge_ok = mergeable_clips(*song, v, {place.clip, *r.next}).has_value();
    }
    r.quantize = std::any_of(s.picked_clips.begin(), s.picked_clips.end(), [&](ClipRef x) { return plays_late_note(*song, x); });
    return r;
  });
  if (!read) return std::nullopt;
  const bool many = n >= 2;
  // With three picks the labels read "Copy 3 clips" and "Linked copies, the 3 after them"; with
  // one, "Copy" and "Linked copy after it".
  const std::string count = many ? " " + std::to_string(n) + " clips" : "";
  const std::string after = many ? ", the " + std::to_string(n) + " after them" : " after it";
  std::vector<ClipMenuEntry> e;
  // The returned reference is good only until the next add, because push_back may move the
  // entries; the extra fields are therefore set at once.
  const auto add = [&e](ClipMenuAction a, std::string label, std::string key, bool enabled, std::string hover) -> ClipMenuEntry& {
    ClipMenuEntry x;
    x.action = a, x.label = std::move(label), x.shortcut = std::move(key), x.enabled = enabled, x.hover = std::move(hover);
    e.push_back(std::move(x));
    return e.back();
  };
  add(ClipMenuAction::Open, "Open in the clip editor", "Double-click", true, "");
  add(ClipMenuAction::SplitHere, "Split here", gesture_text(keys::mouse_gesture("tl_split")) + "+click", read->inside,
      "Where you right-clicked, on the grid while Snap is on.");
  if (many) {
    add(ClipMenuAction::MergePicked, "Merge the " + std::to_string(n) + " clips", "Merge", read->merge_ok,
        "Clips of one voice that follow each other; gaps become empty steps.");
  } else {
    // The 0 stored when there is no next clip is never used: merge_ok is then false and the entry
    // disabled.
    add(ClipMenuAction::MergeWithNext, "Merge with the next", gesture_text(keys::mouse_gesture("tl_pick")) + "+click, Merge",
        read->merge_ok, "A gap between them becomes empty steps. Not when the next starts before this one ends.")
        .next = read->next.value_or(0);
  }
  add(ClipMenuAction::Copy, "Copy" + count, "Ctrl+C", true,
      "Also as text. In another song, its instruments of the same numbers play the notes; commands using this song's "
      "tables are left out.")
      .separator_before = true;
  add(ClipMenuAction::CopyWithWhatItUses, "Copy" + count + " with what " + (many ? "they" : "it") + " use" + (many ? "" : "s"),
      key_text(keys::kind::CopyWith), true,
      "With their instruments and the tables their commands use, so they play the same in another song.");
  add(ClipMenuAction::Cut, "Cut" + count, "Ctrl+X", true, "");
  add(ClipMenuAction::PasteHere, "Paste here", "Ctrl+V", copies_held(s), "On top of what is there.");
  add(ClipMenuAction::Delete, "Delete" + count, "Del", true, "");
  add(ClipMenuAction::CopyAfter, std::string("Linked cop") + (many ? "ies" : "y") + after,
      gesture_text(keys::mouse_gesture("tl_link")) + "+drag", true, "Straight after it: the same notes, so editing one edits both.")
      .separator_before = true;
  // The same action serves both kinds of copy; this flag alone tells run_clip_menu_action which
  // one to request.
  e.back().linked = true;
  add(ClipMenuAction::CopyAfter, std::string("Cop") + (many ? "ies" : "y") + after,
      gesture_text(keys::mouse_gesture("tl_copy")) + "+drag", true, "Straight after it, with notes of its own.");
  add(ClipMenuAction::Quantize, "Quantize" + count, "", read->quantize,
      "Put every late-recorded note back on its step. Linked copies change too.")
      .separator_before = true;
  return e;
}

void quantize_clips(TimelineState& s) {
  const std::vector<ClipRef> picked = s.picked_clips;
  const bool any = lib::with_song([&](const Song* song) {
    return song && std::any_of(picked.begin(), picked.end(), [&](ClipRef r) { return plays_late_note(*song, r); });
  });
  // Leaves before edit_song when no picked clip plays a late note, so no edit without effect is
  // started.
  if (!any) return;
  lib::edit_song("Quantize", [&](Song& song) {
    for (ClipRef r : picked) {
      const std::size_t v = app::ref_voice(r), i = app::ref_index(r);
      if (v > 2 || i >= song.arrangement[v].size()) continue;
      const ClipInst& c = song.arrangement[v][i];
      if (c.seq >= song.pool.size()) continue;
      // The notes belong to the pool, not to the clip, so every clip that plays this pattern
      // changes with it. Two picks sharing a pattern do no harm: clearing the bits twice gives the
      // same result.
      std::vector<uint8_t>& steps = song.pool[c.seq];
      const std::size_t first = c.offset, n = song.clip_length(c);
      for (std::size_t k = first; k < first + n && (k + 1) * 4 <= steps.size(); ++k) {
        const uint8_t note = steps[k * 4];
        if (note != PatternStep::NOTE_EMPTY && note != PatternStep::NOTE_OFF)
          steps[k * 4 + 1] = uint8_t(steps[k * 4 + 1] & ~PatternStep::DELAY_MASK);
      }
    }
  });
}

void run_clip_menu_action(TimelineState& s, const ClipMenuEntry& e) {
  // The lane menu comes here with no clip menu set and gets an empty place, which is enough
  // because pasting reads nothing from it. For the clip menu, the caller must reset clip_menu only
  // after this call.
  const ClipMenuPlace place = s.clip_menu.value_or(ClipMenuPlace{});
  const auto action = [&s](uint8_t kind) { s.action_request = keys::Action{kind, 0}; };
  using C = TimelineCommand::Kind;
  const auto command = [&s](C kind, ClipRef clip, std::vector<ClipRef> clips, uint32_t tick) {
    s.command_request = TimelineCommand::of(kind, clip, std::move(clips), tick);
  };
  namespace k = keys::kind;
  switch (e.action) {
    case ClipMenuAction::Open: command(C::OpenClip, place.clip, {}, 0); break;
    case ClipMenuAction::SplitHere: command(C::Split, place.clip, {}, place.tick); break;
    case ClipMenuAction::MergePicked: command(C::Merge, place.clip, s.picked_clips, 0); break;
    case ClipMenuAction::MergeWithNext: command(C::Merge, place.clip, {place.clip, e.next}, 0); break;
    case ClipMenuAction::Copy: action(k::Copy); break;
    case ClipMenuAction::CopyWithWhatItUses: action(k::CopyWith); break;
    case ClipMenuAction::Cut: action(k::Cut); break;
    case ClipMenuAction::PasteHere: action(k::Paste); break;
    case ClipMenuAction::Delete: action(k::Delete); break;
    case ClipMenuAction::CopyAfter: action(e.linked ? k::DuplicateLinked : k::Duplicate); break;
    case ClipMenuAction::Quantize: command(C::Quantize, place.clip, s.picked_clips, 0); break;
  }
}

// Returns true when it took the key. The popup is closed by the next draw, since CloseCurrentPopup
// works only between BeginPopup and EndPopup; a second press before then is not taken.
bool escape_closes(TimelineState& s) {
  if (!(s.clip_menu || s.lane_menu || s.ruler_menu) || s.menu_closing) return false;
  s.menu_closing = true;
  return true;
}

bool escape_closes_event_popup(TimelineState& s) {
  if (!s.event_popup) return false;
  s.event_popup.reset();
  s.event_popup_anchor.reset();
  return true;
}

void draw_context_menus(TimelineState& s) {
  s.menu_rects.clear();
  ImGui::PushID("timeline_menus");
  const std::string clip_id = "clip_menu" + std::to_string(s.menu_id), lane_id = "lane_menu" + std::to_string(s.menu_id);
  // OpenPopup is called once per opening and under the same PushID as BeginPopup, because ImGui
  // derives the popup's identity from the ID stack.
  if (s.menu_opening) {
    ImGui::OpenPopup(s.ruler_menu ? "ruler_menu" : s.clip_menu ? clip_id.c_str() : lane_id.c_str());
    s.menu_opening = false;
  }
  if (s.ruler_menu) {
    draw_ruler_menu(s);
    s.menu_closing = false;
    ImGui::PopID();
    return;
  }
  std::optional<ClipMenuEntry> picked;
  if (s.clip_menu) {
    const auto entries = clip_menu_entries(s);
    if (!entries) {
      s.clip_menu.reset();  // its clip went away or moved
    } else if (ImGui::BeginPopup(clip_id.c_str())) {
      if (s.menu_closing) {
        ImGui::CloseCurrentPopup();
        s.clip_menu.reset();
      } else {
        for (const ClipMenuEntry& e : *entries) {
          if (e.separator_before) ImGui::Separator();
          // The loop goes on after a pick, so the frame still draws the full menu; the first pick
          // wins.
          if (menu_entry(s, e.label, e.shortcut, e.enabled, e.hover) && !picked) picked = e;
        }
      }
      if (picked) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    } else {
      s.clip_menu.reset();
    }
    // Runs before the reset, as the action reads the clip and tick from clip_menu.
    if (picked) {
      run_clip_menu_action(s, *picked);
      s.clip_menu.reset();
    }
  } else if (s.lane_menu) {
    if (ImGui::BeginPopup(lane_id.c_str())) {
      if (s.menu_closing) {
        ImGui::CloseCurrentPopup();
        s.lane_menu = false;
      } else if (menu_entry(s, "Paste here", key_text(keys::kind::Paste), copies_held(s), "")) {
        // Made by hand, since the lane menu has no entry list; only the action matters for a
        // paste.
        ClipMenuEntry e;
        e.action = ClipMenuAction::PasteHere;
        picked = e;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    } else {
      s.lane_menu = false;
    }
    if (picked) {
      s.lane_menu = false;
      run_clip_menu_action(s, *picked);
    }
  }
  // Cleared on every path, so an Escape left over from one menu cannot close the next one.
  s.menu_closing = false;
  ImGui::PopID();
}

}  // namespace timeline
