// The one executor every key, menu entry and button goes through, and the transport's three
// operations it shares with the buttons.
#include "app/hosts/clip_host.h"
#include "app/app.h"
#include "app/hosts/keys_bridge.h"
#include "app/windows/popups.h"

#include "views/timeline/timeline.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/metro.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

uint32_t tick_of(double playhead) {
  if (!(playhead > 0)) return 0;
  const double r = std::round(playhead);
  return r >= 4294967295.0 ? 4294967295u : uint32_t(r);
}

void send_live_voices(App& a) {
  uint8_t mask = a.armed_voices ? a.armed_voices : a.play_along_voices;
  if (a.view == EditorMode::Tracker && a.tracker_voice < 3) mask |= uint8_t(1u << a.tracker_voice);
  if (mask != a.live_voices) {
    lib::set_keys_voices(mask);
    a.live_voices = mask;
  }
}

void flip_arm(App& a, uint8_t voice) {
  a.armed_voices ^= uint8_t(1u << voice);
  lib::set_armed_voices(a.armed_voices);
  send_live_voices(a);
}

void send_mutes(App& a) {
  uint8_t mask = 0;
  const bool any_solo = a.voice_solo[0] || a.voice_solo[1] || a.voice_solo[2];
  for (uint8_t v = 0; v < 3; ++v)
    if (any_solo ? !a.voice_solo[v] : a.voice_mute[v]) mask |= uint8_t(1u << v);
  lib::set_voice_mutes(mask);
}

void group_switch(App& a, uint8_t kind) {
  const uint8_t group = a.armed_voices ? a.armed_voices : a.play_along_voices;
  auto is_on = [&](uint8_t v) {
    switch (kind) {
      case act::voices_legato: return (a.legato_voices >> v & 1) != 0;
      case act::voices_rec_arm: return (a.armed_voices >> v & 1) != 0;
      case act::voices_mute: return a.voice_mute[v];
      default: return a.voice_solo[v];
    }
  };
  bool any_off = false;
  for (uint8_t v = 0; v < 3; ++v)
    if ((group >> v & 1) && !is_on(v)) any_off = true;
  const bool target = any_off;
  for (uint8_t v = 0; v < 3; ++v) {
    if (!(group >> v & 1) || is_on(v) == target) continue;
    switch (kind) {
      case act::voices_legato:
        a.legato_voices ^= uint8_t(1u << v);
        lib::set_legato_voices(a.legato_voices);
        break;
      case act::voices_rec_arm: flip_arm(a, v); break;
      case act::voices_mute: a.voice_mute[v] = target; break;
      default: a.voice_solo[v] = target; break;
    }
  }
  if (kind == act::voices_mute || kind == act::voices_solo) send_mutes(a);
}

}  // namespace

void App::play_pause() {
  if (lib::transport_state() == lib::PlayState::playing) {
    lib::pause();
    return;
  }
  if (lib::transport_state() == lib::PlayState::stopped) {
    const uint32_t at = view == EditorMode::Daw ? tick_of(playhead) : tracker_row;
    playhead = at;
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
  if (playhead > double(start)) {
    playhead = start;
    lib::seek(start);
    return;
  }
  playhead = 0;
  lib::stop();
}

void App::toggle_record() {
  record_pressed(*this);
}

void App::rewind() {
  playhead = 0;
  tracker_row = 0;
  lib::seek(0);
}

void run_action(App& a, uint8_t kind, uint8_t param, double /*event_time*/) {
  switch (kind) {
    case act::oct_up: a.entry_octave = uint8_t(std::min(7, a.entry_octave + 1)); return;
    case act::oct_down: a.entry_octave = uint8_t(std::max(0, a.entry_octave - 1)); return;
    case act::instr_up:
      a.entry_instrument = uint8_t(std::min(63, a.entry_instrument + 1));
      a.open_instrument = a.entry_instrument;
      return;
    case act::instr_down:
      a.entry_instrument = uint8_t(std::min(63, std::max(0, a.entry_instrument - 1)));
      a.open_instrument = a.entry_instrument;
      return;
    case act::legato:
      if (param < 3) {
        a.legato_voices ^= uint8_t(1u << param);
        lib::set_legato_voices(a.legato_voices);
      }
      return;
    case act::rec_arm:
      if (param < 3) flip_arm(a, param);
      return;
    case act::to_start: a.rewind(); return;
    case act::play: a.play_pause(); return;
    case act::stop: a.stop_pressed(); return;
    case act::record: a.toggle_record(); return;
    case act::metronome: metro::set_on(metro::is_on() ? 0 : 1); return;
    case act::loop: lib::set_loop(!lib::loop_on()); return;
    case act::chase: lib::set_chase_notes(!lib::chase_notes()); return;
    case act::play_top:
      a.playhead = 0;
      a.tracker_row = 0;
      lib::seek(0);
      lib::start_playback();
      return;
    case act::clip_back: case act::clip_next: case act::loop_start: case act::loop_end:
      if (a.view == EditorMode::Tracker) return;
      if (kind == act::loop_start || kind == act::loop_end) {
        const lib::Locators l = lib::locators();
        a.playhead = kind == act::loop_start ? l.loop_a : l.loop_b;
        lib::seek(tick_of(a.playhead));
        return;
      }
      push_held(kind, param);  // the clip jumps need the timeline's clips
      return;
    case act::voices_legato: case act::voices_rec_arm: case act::voices_mute: case act::voices_solo:
      group_switch(a, kind);
      return;
    case act::arm: {
      // The voice's play-along bit (param 3: the timeline's focused voice), then the live mask.
      const uint8_t v = param < 3 ? param : uint8_t(a.timeline ? std::min<std::size_t>(a.timeline->focus_voice, 2) : 0);
      if (a.timeline) {
        // The timeline's headers keep the armed set and hand the engine the play-along set.
        timeline::header_click(*a.timeline, v, true);
        a.play_along_voices = a.timeline->headers.armed_voices;
        a.live_voices = timeline::play_along_set(a.timeline->headers);
        return;
      }
      a.play_along_voices ^= uint8_t(1u << v);
      send_live_voices(a);
      return;
    }
    case act::anchor: a.settings.anchor = !a.settings.anchor; return;
    case act::open_at: case act::open_selected: open_clip_key(a, kind == act::open_at); return;
    case act::copy: a.edit_requests.push_back(EditRequest::Copy); return;
    case act::cut: a.edit_requests.push_back(EditRequest::Cut); return;
    case act::paste: a.paste_requested = true; return;
    case act::transport_window: a.transport_detached = !a.transport_detached; return;
    case act::inspector: a.inspector_open = !a.inspector_open; return;
    case act::lens: a.lens_on = !a.lens_on; return;
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 15:
    case act::note:
      return;  // value knobs and note keys act where their values arrive
    default:
      // The metronome, locators, jumps to markers and every view's own kind: queued for the
      // part that owns it this frame.
      push_held(kind, param);
      return;
  }
}

}  // namespace app
