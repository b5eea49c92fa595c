#include "app/hosts/header_host.h"
#include "app/hosts/clip_host.h"

#include "app/frame_parts.h"
#include "app/hosts/instrument_host.h"
#include "app/hosts/learn_host.h"
#include "app/hosts/live_host.h"
#include "app/hosts/slides_host.h"
#include "app/windows/tolerance_window.h"
#include "live/live_state.h"
#include "views/clip/clip_editor.h"
#include "views/clip/clip_find.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"
#include "views/tracker/tracker_text.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace app {

namespace {

clip::ClipEditorState& editor_state(App& a) {
  if (!a.clip_editor) {
    a.clip_editor = std::make_shared<clip::ClipEditorState>();
    a.clip_editor->lane.last_command_values = &a.last_command_values;
  }
  return *a.clip_editor;
}

// The ear's voice and the roll keyboard's play-along voices stay the live keys' (as for a
// computer key) while they sound and for a release's tail after: asked of the live keys each
// frame they sound, so a note struck this frame finds its voice already taken.
constexpr double kKeysTail = 0.8;
void hold_ear_voice(App& a, const clip::ClipEditorState& st) {
  if (st.ear_note) hold_keys_voices(a, kHoldClipEar, uint8_t(1u << st.ear_note->voice), a.frame_time + kKeysTail);
}
void hold_keyboard_voices(App& a, const clip::ClipEditorRequest& out) {
  if (out.keyboard_note)
    hold_keys_voices(a, kHoldClipKeyboard, headers(a).play_along_voices, a.frame_time + kKeysTail);
}

// The command lane's inputs: the keep switch, the hex setting, the frame's copy, cut and paste.
void lane_input(const App& a, clip::ClipEditorInput& in) {
  in.cmd_keep = a.settings.cmd_keep;
  in.hex_data = a.settings.hex_data;
  for (const deckwork::ClipboardEvent& e : deckwork::kit().input.clipboard) {
    if (e.kind == deckwork::ClipKind::Copy) in.copy = true;
    else if (e.kind == deckwork::ClipKind::Cut) in.cut = true;
    else in.paste = e.text;
  }
}

// The command lane's requests: the rows a new command switches on, the keep switch.
void lane_requests(App& a, const clip::ClipEditorRequest& out) {
  for (std::size_t i = 0; i < 4; ++i)
    if (out.rows_on[i]) a.settings.clip_rows[i] = true;
  if (out.toggle_cmd_keep) a.settings.cmd_keep = !a.settings.cmd_keep;
}

// A lens card as the Tracker shows the thing: the step's row with the note's, the tie's or the
// command's part lit, or the automation lane's event at the tick (none without one).
LensTarget lens_card(const Song& song, const clip::LensRow& r) {
  if (r.kind >= 3) {
    const std::size_t lane = r.kind == 3 ? r.voice : 3;
    if (lane >= song.automation.size()) return {};
    for (const LaneEvent& e : song.automation[lane])
      if (e.tick == r.tick) {
        const std::string column = r.kind == 3 ? "voice " + std::to_string(r.voice + 1) + "'s LANE column" : "the GLOBAL column";
        return "In Tracker, " + column + ", with AUTOMATION on: " + std::string(tracker::mnemonic(e.kind)) + " " +
               tracker::hex2(e.p1) + " " + tracker::hex2(e.p2);
      }
    return {};
  }
  const auto word = song.pattern_step(r.pattern, r.step);
  if (!word) return {};
  const auto cmd = song.pattern_command(r.pattern, r.step);
  const tracker::StepCellText t = tracker::step_cell_text(word->note, word->flags, word->instr, cmd ? cmd->kind : 0,
                                                          cmd ? cmd->p1 : 0, cmd ? cmd->p2 : 0);
  LensTrackerRow row;
  row.voice = r.voice;
  row.row = r.tick;
  row.note = t.note, row.mark = t.superscript, row.instrument = t.instr;
  row.command = t.command, row.param = t.p1, row.extra = t.p2;
  row.lit = r.kind;
  row.note_accent = r.kind < 2;
  row.command_accent = r.kind == 2;
  return row;
}

void add_lens_labels(App& a, const std::vector<clip::ClipLensLabel>& labels) {
  if (labels.empty()) return;
  lib::with_song([&](const Song* song) {
    for (const clip::ClipLensLabel& c : labels) {
      a.add_lens_label(c.rect, c.text);
      LensLabel& l = a.windows.lens_labels.back();
      l.help = "clips.md";
      if (c.card_text) l.target = *c.card_text;
      else if (c.row && song) l.target = lens_card(*song, *c.row);
    }
  });
}

// What the frame asked for, carried out: the clip it follows, the ear, the switches.
void carry_out(App& a, clip::ClipEditorState& st, const clip::ClipEditorRequest& out) {
  if (out.close || out.close_tab) {
    silence_clip_ear(a);
    a.selection.clip.reset();
    st.view_clip.reset();  // the next clip opened is set up afresh
    if (out.close_tab) a.close_tab(kTabClip);
    return;
  }
  if (out.switch_to) a.selection.clip = *out.switch_to;
  if (out.ear_silence) live::silence_voice_if_free(live::shared(), *out.ear_silence);
  if (const auto& e = out.ear_start) {
    hold_keys_voices(a, kHoldClipEar, uint8_t(1u << e->voice), a.frame_time + kKeysTail);
    if (live::audition_clip_note(live::shared(), e->voice, e->note, e->instrument))
      st.ear_note = clip::EarNote{e->voice, e->note, e->instrument, e->until};
  }
  hold_ear_voice(a, st);
  hold_keyboard_voices(a, out);
  if (out.keyboard_note != st.keys_held_note) {
    // The roll's keyboard plays through the held keys, as the piano-keys bar does.
    {
      std::lock_guard<std::mutex> g(live::shared().lock);
      std::vector<live::HeldKey>& held = live::shared().state.held;
      if (st.keys_held_note)
        std::erase_if(held, [&](const live::HeldKey& k) { return k.source == 2 && k.a == *st.keys_held_note; });
      if (out.keyboard_note) held.push_back(live::HeldKey::piano(*out.keyboard_note));
    }
    st.keys_held_note = out.keyboard_note;
    follow_held_keys(a);
  }
  ViewSettings& s = a.settings;
  if (out.toggle_hear) s.clip_hear = !s.clip_hear;
  if (out.toggle_follow) s.clip_follow = !s.clip_follow;
  if (out.toggle_drums) s.clip_drums = !s.clip_drums;
  if (out.toggle_shadows && (s.clip_shadows = !s.clip_shadows)) s.clip_arp = false;
  if (out.toggle_arp && (s.clip_arp = !s.clip_arp)) s.clip_shadows = false;
  if (out.toggle_row && *out.toggle_row < 4) s.clip_rows[*out.toggle_row] = !s.clip_rows[*out.toggle_row];
  if (out.seek) a.transport.playhead = *out.seek;
  if (out.toolbar_vib && a.toolbar) a.toolbar->stick_vib = *out.toolbar_vib;
  if (out.entry_instrument) a.transport.entry_instrument = *out.entry_instrument;
  if (out.open_instrument_page) {
    // The page beside the clip editor where there is room, on the note's instrument.
    a.open_tab(kTabInstrument, kTabClip);
    open_instrument_page(a, a.transport.entry_instrument);
  }
  add_lens_labels(a, out.lens_labels);
  lane_requests(a, out);
  if (out.clipboard_text && deckwork::kit().set_clipboard) deckwork::kit().set_clipboard(*out.clipboard_text);
}

}  // namespace

void clip_editor_tab(App& a, const ImRect& r, const deckwork::Theme& t) {
  if (!a.selection.clip) {
    tolerance_window_frame(a);  // a refit still pending is recorded
    return;
  }
  clip::ClipEditorState& st = editor_state(a);
  clip::ClipEditorInput in;
  in.clip = *a.selection.clip;
  in.rect = r;
  in.frame_time = a.frame_time;
  in.playing = lib::transport_state() == lib::PlayState::playing;
  in.voice_playheads = a.transport.voice_positions;
  in.entry_instrument = a.transport.entry_instrument;
  in.entry_octave = a.transport.entry_octave;
  in.snap = a.settings.snap;
  in.anchor = a.settings.anchor;
  in.record_voices = headers(a).record_armed;
  in.play_voices = headers(a).play_along_voices;
  in.text_focus = a.text_focus;
  // The keys are the Tracker's in its view, wherever the last press landed before the switch.
  in.keys_here = !a.text_focus && a.tabs.view == EditorMode::Daw && a.tabs.focus_region != 0 &&
                 a.tabs.focus_region != kClipListFocus;
  in.lens_on = a.windows.lens_on;
  in.ui = a.frame_ui;
  in.voice_colours = a.settings.voice_colours;
  in.hear = a.settings.clip_hear;
  in.shadows = a.settings.clip_shadows;
  in.arp = a.settings.clip_arp;
  in.drums = a.settings.clip_drums;
  in.follow = a.settings.clip_follow;
  in.rows = a.settings.clip_rows;
  in.slides_drawn = latest_slides(a);
  in.slide_dots = latest_slide_dots(a);
  in.slides_measured = current_slides(a);
  in.learn = [&a](const ImRect& control, bool right_clicked, std::span<const keys::LearnEntry> entries) {
    midi_learn_control(a, control, right_clicked, entries);
  };
  lane_input(a, in);
  in.vbc_rows = a.settings.vbc_rows;
  in.arp_view = a.settings.arp_view;
  // The picks are the App's selection, which each history step keeps and undo puts back.
  st.roll.picked_notes = a.selection.picks[0];
  st.roll.picked_points = a.selection.picks[1];
  st.roll.picked_marks = a.selection.picks[2];
  clip::ClipEditorRequest out;
  clip::draw_clip_editor(st, in, t, a.requests, out);
  if (st.vbc_rows_request) a.settings.vbc_rows = *std::exchange(st.vbc_rows_request, std::nullopt);
  if (st.arp_view_request) a.settings.arp_view = *std::exchange(st.arp_view_request, std::nullopt);
  tolerance_window_frame(a);
  a.selection.picks = {st.roll.picked_notes, st.roll.picked_points, st.roll.picked_marks};
  carry_out(a, st, out);
}

void open_clip(App& a, ClipRef clip) {
  clip::ClipEditorState& st = editor_state(a);
  if (a.selection.clip != clip) {
    clip::reset_clip_state(st);
    a.selection.picks = {};
  }
  a.selection.clip = clip;
  st.clip_layout_cache.reset();
  st.focus = 1;
  a.open_tab(kTabClip);
}

void forget_clip_song_state(App& a) {
  if (!a.clip_editor) return;
  a.clip_editor->glide_length.reset();
  a.clip_editor->ear_note.reset();
  a.clip_editor->clip_name_edit.reset();  // a name typed for the old song's pattern
}

std::optional<double> clip_ear_wake(const App& a) {
  if (!a.clip_editor || !a.clip_editor->ear_note || a.clip_editor->ear_note->until == 0) return std::nullopt;
  return a.clip_editor->ear_note->until;
}

bool clip_escape_closes(App& a) {
  if (!a.clip_editor || !a.clip_editor->lane.entry) return false;
  a.clip_editor->lane.entry->closing = true;
  return true;
}

void silence_clip_ear(App& a) {
  if (!a.clip_editor || !a.clip_editor->ear_note) return;
  live::silence_voice_if_free(live::shared(), a.clip_editor->ear_note->voice);
  a.clip_editor->ear_note.reset();
}

}  // namespace app
