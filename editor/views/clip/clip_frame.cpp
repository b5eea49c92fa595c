// One frame of the clip editor: the open clip re-found, the view keys and Follow playback, the
// header bar, the roll drawn through the piano-roll widget, the edits it reports, the ear and
// the end of drags.
#include "views/clip/clip_editor.h"
#include "views/clip/clip_find.h"
#include "views/clip/clip_parts.h"
#include "views/clip/command_lane.h"
#include "views/clip/note_edits.h"
#include "views/clip/note_keys.h"

#include <algorithm>
#include <cmath>

#include "deckwork/kit.h"
#include "mapping/clip_notes.h"
#include "mapping/loudness.h"
#include "sidcore/store/lib.h"
#include "ui/keys.h"

namespace clip {
namespace {

using piano_roll::RollEvent;
namespace ev = piano_roll::ev;

// The fifteen note keys in the widget's order, by action kind.
constexpr std::array<uint8_t, 15> kNoteKeys{86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 53, 96, 97, 98, 54};
constexpr uint8_t kDuplicate = 55;

bool fired(uint8_t kind, bool repeats) {
  const keys::Action a{kind, 0};
  return keys::action_active(a) || keys::action_triggered(deckwork::kit().input, a, repeats);
}

// The six mouse gestures of the clip editor with the modifiers bound to them.
void copy_gestures(piano_roll::PianoRoll& roll) {
  const auto gestures = keys::mouse_gestures();
  const keys::MouseKeys bound = keys::mouse_bindings();
  for (std::size_t i = 0; i < gestures.size() && i < bound.size(); ++i) {
    const auto to = [&](piano_roll::MouseMods& m) { m = {bound[i].shift, bound[i].ctrl, bound[i].alt}; };
    const std::string_view id = gestures[i].id;
    if (id == "clip_copy") to(roll.clip_copy);
    else if (id == "clip_gate") to(roll.clip_gate);
    else if (id == "clip_gate_on") to(roll.clip_gate_on);
    else if (id == "clip_pick") to(roll.clip_pick);
    else if (id == "clip_scribble") to(roll.clip_scribble);
    else if (id == "clip_free") to(roll.clip_free);
  }
}

}  // namespace

void reset_clip_state(ClipEditorState& st) {
  piano_roll::PianoRoll& r = st.roll;
  r.picked_notes.clear();
  r.picked_points.clear();
  r.picked_marks.clear();
  r.cursor_cell.reset();
  r.lane_cursor = {};  // the lane place clicked in the clip left: its shading and gutter go too
  r.just_picked.reset();
  r.key_anchor = {};
  r.draw_stroke.reset();
  r.scribble.reset();
  r.point_drag = {};
  r.points_drag.reset();
  r.lane_band.reset();
  r.gesture = {};
  r.socket_drag.reset();
  r.lane_drags = {};
  st.clicked_cell.reset();
  st.note_menu_notes.reset();
  st.arp_popup.reset();
  st.vib_menu_step.reset();
  st.lane.entry.reset();
  st.lane.relative_base.reset();
  st.pending_undo_label.reset();
  st.lane_drag_dirty = false;
}

void draw_clip_editor(ClipEditorState& st, const ClipEditorInput& given, const deckwork::Theme& theme,
                      app::Requests& requests, ClipEditorRequest& out) {
  // The view switches' keys act in this frame: the frame reads, fits and draws with them as
  // flipped (the App keeps the flips in its settings afterwards).
  ClipEditorInput in = given;
  if (!in.text_focus) view_switch_keys(in, out);
  // 1. Re-find the open clip.
  ClipRef open = in.clip;
  const auto found = lib::with_song([&](const Song* song) -> std::optional<std::pair<ClipRef, ClipLayout>> {
    if (!song) return std::nullopt;
    ClipLayout now = read_layout(*song);
    const auto ref = refind_clip(st.clip_layout_cache, open, now);
    if (!ref) return std::nullopt;
    return std::pair(*ref, std::move(now));
  });
  if (!found) {
    out.close = true;
    st.clip_layout_cache.reset();
    return;
  }
  if (found->first != open) {
    if (st.view_clip == open) st.view_clip = found->first;
    open = found->first;
    out.switch_to = open;
  }
  st.clip_layout_cache = ClipLayoutCache{open, found->second};

  // 2. The voice keys and Follow playback.
  if (!in.text_focus) {
    const bool up = fired(105, false), down = fired(106, false);
    if (up != down)
      if (const auto to = clip_on_other_voice(st, open, up)) switch_clip(st, open, *to, out);
  }
  follow_playback(st, in, open, out);

  // 3. and 4. The window and its notes.
  FrameData data;
  const bool have = lib::with_song([&](const Song* song) {
    if (!song) return false;
    const auto w = read_window(*song, open);
    if (!w) return false;
    data.w = *w;
    data.notes = app::clip_notes(*song, w->clip.pattern, uint64_t(w->clip.offset), uint64_t(w->clip.length));
    if (in.drums) {
      const auto rows = song->drum_note_rows();
      for (app::ClipNote& n : data.notes)
        if (n.instrument < rows.size() && rows[n.instrument].drum) n.drum_row = rows[n.instrument].note;
    }
    // How loud each note plays, from the level trace of the slides measurement drawn.
    data.notes = app::notes_with_loudness(std::move(data.notes), in.slides_drawn ? &in.slides_drawn->frames : nullptr,
                                          w->start, w->voice);
    data.beat = std::max<uint32_t>(song->params.beat_ticks, 1);
    data.bar = data.beat * std::max<uint32_t>(song->params.time_sig[0], 1);
    return true;
  });
  if (!have) {
    out.close = true;
    return;
  }
  const double position = in.voice_playheads[data.w.voice] - double(data.w.start);
  st.playhead_step = position >= 0 && position < double(data.w.clip.length) ? uint64_t(position) : 0;
  data.rolled = roll_notes(data.notes, in.drums);
  st.note_loudness.clear();
  for (const piano_roll::RollNote& n : data.rolled)
    if (!n.tail.empty()) st.note_loudness.emplace_back(n.id, n.tail);
  if (in.arp) data.arp_notes = &st.arp_cache.notes;
  data.shadows = in.shadows && !in.arp;

  // 6. to 10. The widget's settings and the view.
  piano_roll::PianoRoll& roll = st.roll;
  roll.keys_width = deckwork::scaled(46);
  roll.key_root = 1;  // note 1 is C-0: the keys, their names and the black rows follow the notes
  roll.drum_view = in.drums;
  roll.bends_shown = st.pitch_bends;
  roll.lane_fills_view = st.lane_full;
  roll.snap = in.snap;
  roll.bar_ticks = data.bar;
  roll.beat_ticks = data.beat;
  roll.row_labels.clear();
  static constexpr std::array<const char*, 4> kRows{"CMD", "Voice lane", "Velocity", "Global lane"};
  for (std::size_t i = 0; i < 4; ++i)
    if (in.rows[i]) roll.row_labels.push_back(kRows[i]);
  roll.lane_rows = std::max<uint64_t>(roll.row_labels.size(), 1);
  roll.notes_least = kNotesLeast;
  roll.lanes_least = lanes_least() / deckwork::ui_scale();
  copy_gestures(roll);
  roll.key_labels.clear();
  for (auto& [note, text] : app::note_key_labels(0, 29, in.entry_octave)) roll.key_labels.emplace_back(int32_t(note), std::move(text));
  // The roll's keys, its clipboard keys included, only while the notes were clicked last.
  piano_roll::KeyFlags keys{};
  roll.keys_enabled = in.keys_here && st.focus == 1;
  if (roll.keys_enabled)
    for (std::size_t i = 0; i < kNoteKeys.size(); ++i) keys[i] = fired(kNoteKeys[i], true);
  roll.key_override = keys;
  const lib::Locators loc = lib::locators();
  roll.locators = {double(loc.loop_a) - data.w.start, double(loc.loop_b) - data.w.start,
                   double(loc.loop_r) - data.w.start};
  roll.locator_state = loc.loop_on ? 1 : 0;

  const float header_h = deckwork::scaled(24);
  const ImRect header(in.rect.Min, ImVec2(in.rect.Max.x, in.rect.Min.y + header_h));
  const ImRect footer(ImVec2(in.rect.Min.x, std::max(header.Max.y, in.rect.Max.y - header_h)), in.rect.Max);
  const ImRect body(ImVec2(in.rect.Min.x, header.Max.y),
                    ImVec2(in.rect.Max.x, std::max(footer.Min.y, header.Max.y + 1)));
  st.header_rect = header, st.roll_rect = body;
  if (!in.text_focus) view_keys(st, in, data, body);
  if (st.view_clip != open || st.drums_seen != in.drums) set_up_view(st, in, data, body, open);
  st.drums_seen = in.drums;
  light_keys(st, in, data);

  // 11. What the roll draws around the notes, over the view as it now stands.
  if (in.arp) read_arp_frames(st, data);
  lib::with_song([&](const Song* song) {
    if (song) read_surroundings(*song, st, in, data);
  });

  // 12. The header bar and the roll.
  draw_header(st, in, data, header, theme, out);
  const std::vector<uint64_t> picked_before = roll.picked_notes;
  piano_roll::RollFrame frame;
  frame.notes = data.rolled;
  frame.clip_len = double(data.w.clip.length);
  frame.playhead = position;
  frame.lane_marks = data.marks;
  frame.bends = &data.bends;
  frame.context = &data.context;
  frame.gate_offs = data.gate_offs;
  frame.gate_ons = data.gate_ons;
  ImGui::SetCursorScreenPos(body.Min);
  ImGui::BeginChild("##clip_roll", body.GetSize(), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  std::vector<RollEvent> events =
      piano_roll::PianoRoll::show(*in.ui, roll, piano_roll::RollStyle::from_theme(theme), frame);
  ImGui::EndChild();
  keep_rows_fitted(st, body);
  note_zoom_view(st);
  draw_command_gutter(st, in, data, theme, requests, out);

  if (roll.key_drag_pitch)
    out.keyboard_note = uint8_t(std::min(std::max(*roll.key_drag_pitch, 1), 94));
  draw_footer(st, footer, theme);

  // 13. The popup anchor and what was clicked.
  const ImGuiIO& io = ImGui::GetIO();
  st.popup_anchor = ImGui::IsMousePosValid(&io.MousePos) ? io.MousePos : ImVec2(0, 0);
  if ((io.MouseClicked[0] || io.MouseClicked[1]) && body.Contains(io.MousePos)) {
    st.focus = io.MousePos.y < roll.lane_rect.Min.y || roll.lane_rect.GetHeight() <= 0 ? 1 : 2;
    if (st.focus == 1 && roll.grid_rect.Contains(io.MousePos)) {
      const piano_roll::Layout g = roll.layout(body, 0);
      st.clicked_cell = std::pair(uint64_t(std::max(0.0, std::floor(g.t(io.MousePos.x)))), g.row_at(io.MousePos.y));
    }
  }

  if (in.lens_on) add_lens_labels(st, in, data, out);

  // 14. Duplicate while the notes have the focus.
  if (st.focus == 1 && in.keys_here && !io.MouseDown[0] && !io.MouseDown[1] && fired(kDuplicate, false))
    if (const auto e = duplicate_request(st, data)) events.push_back(*e);

  // 15. The edits.
  bool moved = false;
  for (RollEvent& e : events) {
    if (const auto* o = std::get_if<ev::OpenClip>(&e)) {
      if (const auto to = clip_of_region(o->clip)) switch_clip(st, open, *to, out);
      break;
    }
    if (const auto* p = std::get_if<ev::StepPastEnd>(&e)) {
      // On to the nearest clip of the voice with a note, its first note (last going back) picked.
      if (const auto to = neighbour_clip_with_note(open, p->forward)) {
        switch_clip(st, open, to->first, out);
        roll.set_id_list({to->second});
      }
      break;
    }
    if (const auto* am = std::get_if<ev::AddMark>(&e)) {
      open_entry_from_lane(st, in, data, am->tick, am->row, requests);
      continue;
    }
    moved |= std::holds_alternative<ev::Move>(e);
    apply_note_edit(st, in, data.w, e, requests, out);
  }

  // 16. The note menu.
  draw_note_menu(st, in, data, theme, requests, out);
  draw_vib_menu(st, data, out);
  draw_command_entry(st, in, data, theme, requests, out);
  draw_arp_popup(st, data, theme, in.arp_view);
  lane_clipboard_keys(st, in, data, requests, out);

  // 17. The ear.
  run_ear(st, in, data, keys, moved, picked_before, out);

  // 19. The end of drags.
  if (!io.MouseDown[0] && !io.MouseDown[1] && !io.MouseDown[2]) {
    if (std::exchange(st.lane_drag_dirty, false)) lib::record_undo_step("Edit command lane");
    if (const auto label = std::exchange(st.pending_undo_label, std::nullopt)) lib::record_undo_step(*label);
    end_drag_sessions(st);
    st.lane.relative_base.reset();
  }
}

}  // namespace clip
