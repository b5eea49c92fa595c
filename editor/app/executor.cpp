// The one executor every key, menu entry and button goes through, and the transport's three
// operations it shares with the buttons.
#include "app/hosts/clip_host.h"
#include "app/app.h"
#include "app/hosts/header_host.h"
#include "app/hosts/instrument_keys.h"
#include "app/hosts/keys_bridge.h"
#include "app/hosts/tracker_host.h"
#include "app/windows/new_song_dialog.h"
#include "app/windows/popups.h"

#include "views/clip/clip_find.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/jumps.h"
#include "views/toolbar/locators.h"
#include "views/toolbar/toolbar.h"

#include "ui/keys.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/metro.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app {

namespace {

uint32_t tick_of(double playhead) {
  if (!(playhead > 0)) return 0;
  const double r = std::round(playhead);
  return r >= 4294967295.0 ? 4294967295u : uint32_t(r);
}

}  // namespace

void App::play_pause() {
  if (lib::transport_state() == lib::PlayState::playing) {
    lib::pause();
    return;
  }
  if (lib::transport_state() == lib::PlayState::stopped) {
    const uint32_t at = tabs.view == EditorMode::Daw ? tick_of(transport.playhead) : transport.tracker_row;
    transport.playhead = at;
    lib::seek(at);
  }
  lib::start_playback();
}

void App::stop_pressed() {
  if (lib::transport_state() == lib::PlayState::playing) {
    lib::pause();
    return;
  }
  const uint32_t start = lib::locators().loop_a;
  if (transport.playhead > double(start)) {
    transport.playhead = start;
    lib::seek(start);
    return;
  }
  transport.playhead = 0;
  lib::stop();
}

void App::toggle_record() {
  record_pressed(*this);
}

void App::rewind() {
  transport.playhead = 0;
  transport.tracker_row = 0;
  lib::seek(0);
}

namespace {

// The grid step the timeline shows at its zoom (1 without a timeline yet).
uint32_t grid_step_of(const App& a) {
  if (!a.timeline) return 1;
  const deckwork::ClipLane& l = a.timeline->lane;
  return uint32_t(std::max<int64_t>(1, deckwork::clip_lane::grid_step(l.px_per_tick, l.beat_ticks, l.bar_ticks).step));
}

// Where the song is heard now (while it plays), else the playhead, on the grid while Snap is on.
uint32_t heard_place(const App& a) {
  return toolbar::heard_place(a.transport.playhead, std::chrono::steady_clock::now(), a.settings.snap, grid_step_of(a));
}

toolbar::SongTiming timing() { return toolbar::song_timing(); }

bool playing() { return lib::transport_state() == lib::PlayState::playing; }

// Every jump: the playhead and the engine there, the timeline keeping it in view, the jump kept.
void jump_to(App& a, uint32_t target) {
  a.transport.playhead = target;
  lib::seek(target);
  if (a.timeline) {
    deckwork::ClipLane& l = a.timeline->lane;
    l.scroll_tick = toolbar::keep_in_view(l.scroll_tick, target, a.timeline->timeline_rect.GetWidth(),
                                          l.header_width + l.side_width, l.px_per_tick);
  }
  a.transport.last_jump = std::pair<uint32_t, double>(target, a.frame_time);
}

double reference(const App& a, bool backward) {
  return toolbar::jump_reference(backward, a.transport.playhead, a.transport.last_jump, playing(), a.frame_time, timing().ticks_per_beat);
}

void marker_jump(App& a, uint8_t kind, uint8_t param) {
  const std::vector<uint32_t> ticks = toolbar::marker_ticks();
  std::optional<uint32_t> to;
  if (kind == keys::kind::MarkerPrev) to = toolbar::marker_before(ticks, reference(a, true));
  else if (kind == keys::kind::MarkerNext) to = toolbar::marker_after(ticks, reference(a, false));
  else to = toolbar::marker_at(ticks, param);
  if (to) jump_to(a, *to);
}

// The timeline's picked clips (none before it first drew).
std::vector<uint64_t> picked_clips(const App& a) {
  if (!a.timeline) return {};
  return std::vector<uint64_t>(a.timeline->picked_clips.begin(), a.timeline->picked_clips.end());
}

// The voice the clip jumps and play_clip work on: the last picked clip's, else the focused
// track's (V3 for any track past it).
std::size_t jump_voice(const App& a) {
  const std::vector<uint64_t> picked = picked_clips(a);
  if (!picked.empty()) return std::size_t(picked.back() >> 32);
  return a.timeline ? std::min<std::size_t>(a.timeline->focus_voice, 2) : 0;
}

// The clip and locator jumps, in the DAW view only. No clip editor takes the keys yet, so the
// clip jumps measure on the timeline's clips.
void clip_or_locator_jump(App& a, uint8_t kind) {
  if (a.tabs.view == EditorMode::Tracker) return;
  if (kind == keys::kind::LoopStart || kind == keys::kind::LoopEnd) {
    const lib::Locators l = lib::locators();
    jump_to(a, kind == keys::kind::LoopStart ? l.loop_a : l.loop_b);
    return;
  }
  const bool back = kind == keys::kind::ClipBack;
  const double ref = reference(a, back);
  const std::size_t voice = jump_voice(a);
  const std::optional<uint32_t> to = lib::with_song([&](const Song* s) -> std::optional<uint32_t> {
    if (!s) return std::nullopt;
    return toolbar::clip_edge_target(*s, voice, std::nullopt, back ? 0 : 1, ref);
  });
  if (to) jump_to(a, *to);
}

// play_clip: the picked clips' span, else the clip under the playhead on the jump voice; in the
// Tracker view the clip under its cursor.
void play_clip(App& a) {
  const double at = a.tabs.view == EditorMode::Tracker ? double(a.transport.tracker_row) : a.transport.playhead;
  const std::size_t voice = a.tabs.view == EditorMode::Tracker ? std::size_t(std::min<uint64_t>(a.transport.tracker_voice, 2)) : jump_voice(a);
  const std::vector<uint64_t> picked = a.tabs.view == EditorMode::Daw ? picked_clips(a) : std::vector<uint64_t>{};
  const std::optional<toolbar::ClipSpan> span = lib::with_song([&](const Song* s) -> std::optional<toolbar::ClipSpan> {
    if (!s) return std::nullopt;
    if (!picked.empty()) return toolbar::picked_clip_spans(*s, picked);
    const std::optional<std::size_t> i = clip::clip_at_tick(*s, voice, at);
    return i ? std::optional(toolbar::clip_span(*s, s->arrangement[voice][*i])) : std::nullopt;
  });
  toolbar::play_clip_loop(span, a.transport.record, a.transport.playhead, a.requests);
  a.requests.apply_status(a.status);
}

// open_at: the clip under the playhead on the jump voice; open_selected: the one picked clip.
// Either opens in the clip editor's tab.
void open_clip_for_key(App& a, uint8_t kind) {
  std::optional<ClipRef> clip;
  if (kind == keys::kind::OpenSelected) {
    if (const std::vector<uint64_t> picked = picked_clips(a); picked.size() == 1) clip = picked.front();
  } else {
    const std::size_t voice = jump_voice(a);
    clip = lib::with_song([&](const Song* s) -> std::optional<ClipRef> {
      const std::optional<std::size_t> i =
          s ? clip::clip_at_tick(*s, voice, a.transport.playhead) : std::nullopt;
      return i ? std::optional(clip_ref(voice, *i)) : std::nullopt;
    });
  }
  if (clip) open_clip(a, *clip);
}

void toggle_history(App& a) {
  a.windows.history_shown = !a.windows.history_shown;
  if (a.windows.history_shown) {
    a.windows.history_window->index = -1;
    a.windows.history_window->close_request = false;
  }
}

void toggle_fill(App& a) {
  if (a.tabs.view != EditorMode::Daw) return;
  a.tabs.fill_page = !a.tabs.fill_page;
  if (a.tabs.fill_page && a.tabs.focus_region == 0 && a.tabs.timeline_clicked)
    a.tabs.fill_target = tabs_in_front(a.tabs);
  else
    a.tabs.fill_target[0] = 254;
}

void close_tab_in_front(App& a) {
  uint8_t& tab = a.tabs.side_by_side && a.tabs.working_side == 1 ? a.tabs.right_tab : a.tabs.left_tab;
  if (tab == kTabClip) a.selection.clip.reset();
  tab = kNoTab;
}

}  // namespace

void run_action(App& a, uint8_t kind, uint8_t param, double /*event_time*/) {
  namespace k = keys::kind;
  switch (kind) {
    case k::OctUp: a.transport.entry_octave = uint8_t(std::min(7, a.transport.entry_octave + 1)); return;
    case k::OctDown: a.transport.entry_octave = uint8_t(std::max(0, a.transport.entry_octave - 1)); return;
    case k::InstrUp:
      a.transport.entry_instrument = uint8_t(std::min(63, a.transport.entry_instrument + 1));
      a.transport.open_instrument = a.transport.entry_instrument;
      return;
    case k::InstrDown:
      a.transport.entry_instrument = uint8_t(std::min(63, std::max(0, a.transport.entry_instrument - 1)));
      a.transport.open_instrument = a.transport.entry_instrument;
      return;
    case k::Legato: flip_legato(a, param); return;
    case k::Arp: toggle_voice_arp(a, param); return;
    case k::RecArm: flip_record_arm(a, param); return;
    case k::ToStart: a.rewind(); return;
    case k::Play: a.play_pause(); return;
    case k::Stop: a.stop_pressed(); return;
    case k::Record: a.toggle_record(); return;
    case k::Metronome: metro::set_on(metro::is_on() ? 0 : 1); return;
    case k::Loop: lib::set_loop_on(!lib::loop_on()); return;
    case k::Chase: lib::set_chase_notes(!lib::chase_notes()); return;
    case k::RecStart: toolbar::set_record_range_start(heard_place(a)); return;
    case k::RecEnd: toolbar::set_record_range_end(heard_place(a)); return;
    case k::SetStart: case k::SetLoop: case k::SetEnd:
      toolbar::set_locator_point(uint8_t(kind - k::SetStart), heard_place(a), false);
      return;
    case k::PlayTop:
      a.transport.playhead = 0;
      a.transport.tracker_row = 0;
      lib::seek(0);
      lib::start_playback();
      return;
    case k::PlayClip: play_clip(a); return;
    case k::ClipBack: case k::ClipNext: case k::LoopStart: case k::LoopEnd: clip_or_locator_jump(a, kind); return;
    case k::MarkerPrev: case k::MarkerNext: case k::Marker: marker_jump(a, kind, param); return;
    case k::VoicesLegato: case k::VoicesRecArm: case k::VoicesMute: case k::VoicesSolo:
      voices_switch(a, kind);
      return;
    case k::Arm:
      // The voice's play-along bit (param 3: the timeline's focused voice).
      flip_arm(a, param < 3 ? param : uint8_t(a.timeline ? std::min<std::size_t>(a.timeline->focus_voice, 2) : 0));
      return;
    case k::Anchor: a.settings.anchor = !a.settings.anchor; return;
    case k::Undo: a.queue_history_move(HistoryMove::Undo); return;
    case k::Redo: a.queue_history_move(HistoryMove::Redo); return;
    case k::Flip: a.queue_history_move(HistoryMove::Flip); return;
    case k::History: toggle_history(a); return;
    case k::Preferences: a.windows.prefs_page = a.windows.last_prefs_page; return;
    case k::Copy: a.edit_requests.push_back(EditRequest::Copy); return;
    case k::Cut: a.edit_requests.push_back(EditRequest::Cut); return;
    case k::Paste: a.paste_requested = true; return;
    case k::New: a.windows.new_song_dialog = new_song_dialog_defaults(); return;
    case k::NewInstance: a.new_instance(); return;
    case k::Open: {
      PendingRequest r;
      r.kind = SongRequest::Open;
      a.run_or_ask_save(r);
      return;
    }
    case k::Save: a.save_song(); return;
    case k::SaveAs: a.files.file_request = FileRequestField{FileRequest::SaveAs, 0}; return;
    case k::Quit: {
      // As the window's close button: with unsaved changes the save question asks first (a
      // question already waiting keeps its request); without, the window closes.
      if (a.files.pending_request) return;
      PendingRequest r;
      r.kind = SongRequest::CloseWindow;
      a.run_or_ask_save(r);
      return;
    }
    case k::Help: a.help_key = true; return;
    case k::Lens: a.windows.lens_on = !a.windows.lens_on; return;
    case k::FullScreen: a.full_screen_request = true; return;
    case k::Fill: toggle_fill(a); return;
    case k::TransportWindow: a.windows.transport_detached = !a.windows.transport_detached; return;
    case k::Inspector: a.windows.inspector_open = !a.windows.inspector_open; return;
    case k::Close: close_tab_in_front(a); return;
    case k::Flash:
      if (a.tabs.left_tab == kTabInstrument || (a.tabs.side_by_side && a.tabs.right_tab == kTabInstrument))
        a.flash_request = std::pair<uint8_t, double>(uint8_t(a.transport.open_instrument), a.frame_time);
      return;
    case k::Page: if (param < 10) a.recall_page(param); return;
    case k::Pages: a.windows.shortcuts_page = ImGui::GetIO().MousePos; return;
    case k::PageBack: a.page_step(-1); return;
    case k::PageFwd: a.page_step(1); return;
    case k::OpenAt: case k::OpenSelected: open_clip_for_key(a, kind); return;
    // The timeline's own keys: it reads them from the held actions while it draws this frame.
    case k::CopyWith: case k::Delete: case k::SelectAll: case k::Duplicate: case k::DuplicateLinked:
    case k::Fit: case k::FitRows: case k::TlLeft: case k::TlRight: case k::TlUp: case k::TlDown:
    case k::TlAddLeft: case k::TlAddRight: case k::TlAddUp: case k::TlAddDown:
      keys::push_held(keys::Action{kind, param});
      return;
    // The Tracker's keys: handed to the Tracker view while it is in front.
    case k::RowUp: case k::RowDown: case k::RowsUp: case k::RowsDown: case k::ColLeft: case k::ColRight:
    case k::ClipStart: case k::ClipEnd: case k::SongStart: case k::SongEnd: case k::SelUp: case k::SelDown:
    case k::SelLeft: case k::SelRight: case k::RowIns: case k::RowDel: case k::RowsIns: case k::RowsDel:
    case k::Clear: case k::GateOff: case k::GateOn: case k::RetroTie: case k::RetroGlide:
      tracker_action(a, kind);
      return;
    // The clip editor's note keys, view switches and voice keys.
    case k::NotesUp: case k::NotesDown: case k::NotesOctUp: case k::NotesOctDown: case k::NotesEarlier:
    case k::NotesLater: case k::NotesPrev: case k::NotesNext: case k::NotesSelPrev: case k::NotesSelNext:
    case k::Tie: case k::Glide: case k::Quantize: case k::ClipHear: case k::ClipFit: case k::ClipFitRows:
    case k::ClipZoomSel: case k::ClipShadows: case k::ClipArp: case k::ClipVoiceUp: case k::ClipVoiceDown:
    case k::ClipDrums: case k::ClipFollow:
      clip_editor_action(a, kind);
      return;
    // The instrument editor's list keys.
    case k::InstrPrev: case k::InstrNext: step_open_instrument(a, kind == k::InstrNext ? 1 : -1); return;
    default:
      // The value knobs and note keys act where their values arrive. Nothing is kept for later.
      return;
  }
}

}  // namespace app
