// The voice headers in the App: one header state (the timeline's), the rules the keys, the
// header clicks and the play-along share, and the header state kept with the song.
#include "app/hosts/header_host.h"
#include "app/frame_parts.h"
#include "app/hosts/keys_bridge.h"
#include "app/hosts/live_host.h"

#include "views/timeline/timeline.h"

#include "live/live_state.h"
#include "live/play_along.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <utility>

namespace app {

// Makes the timeline when there is none. The functions below that call this and ignore the result
// do so for that alone, before they dereference a.timeline.
timeline::HeaderState& headers(App& a) {
  make_timeline(a);
  return a.timeline->headers;
}

void send_voice_mutes(App& a) { lib::set_voice_mutes(timeline::voice_mute_mask(headers(a))); }

void flip_record_arm(App& a, uint8_t v) {
  if (v > 2) return;
  headers(a);
  timeline::toggle_record_arm(*a.timeline, v);
  // The toggle may leave a request in the timeline; it is carried out here and does not wait for
  // the next frame.
  take_header_request(a);
}

void flip_legato(App& a, uint8_t v) {
  if (v > 2) return;
  headers(a);
  timeline::toggle_legato(*a.timeline, v);
  take_header_request(a);
}

void flip_arm(App& a, uint8_t v) {
  if (v > 2) return;
  headers(a);
  timeline::header_click(*a.timeline, v, true);
  take_header_request(a);
}

void toggle_voice_arp(App& a, uint8_t v) {
  if (v > 2) return;
  timeline::HeaderState& h = headers(a);
  live::PlayAlongSetup setup = play_along_setup(a);
  live::toggle_voice_arp(live::shared(), setup, v);
  // Read back from setup after the toggle has run on it, so the headers hold the new mask.
  h.arp_voices = setup.arp_mask;
  timeline::timeline_tracks(*a.timeline);  // the A switch lit or not
}

// With voices 0 and 1 in the group and only voice 0 on, any_off is true: voice 0 is skipped and
// voice 1 toggled, so both are on. The next call finds none off and toggles both off. An empty
// group changes nothing.
void voices_switch(App& a, uint8_t kind) {
  timeline::HeaderState& h = headers(a);
  const uint8_t group = timeline::play_along_set(h);
  const auto is_on = [&](uint8_t v) {
    switch (kind) {
      case keys::kind::VoicesLegato: return (h.legato_voices >> v & 1) != 0;
      case keys::kind::VoicesRecArm: return (h.record_armed >> v & 1) != 0;
      case keys::kind::VoicesMute: return h.voice_mute[v];
      default: return h.voice_solo[v];
    }
  };
  // Settled in a pass of its own, since the toggles below change the state that is_on reads.
  bool any_off = false;
  for (uint8_t v = 0; v < 3; ++v)
    if ((group >> v & 1) && !is_on(v)) any_off = true;
  for (uint8_t v = 0; v < 3; ++v) {
    if (!(group >> v & 1) || is_on(v) == any_off) continue;
    switch (kind) {
      case keys::kind::VoicesLegato: timeline::toggle_legato(*a.timeline, v); break;
      case keys::kind::VoicesRecArm: timeline::toggle_record_arm(*a.timeline, v); break;
      case keys::kind::VoicesMute: timeline::toggle_mute(*a.timeline, v); break;
      default: timeline::toggle_solo(*a.timeline, v); break;
    }
  }
  take_header_request(a);
}

void take_header_request(App& a) {
  if (!a.timeline) return;
  // Swapped for an empty request first, so the same flips are not carried out twice.
  const timeline::HeaderRequest r = std::exchange(a.timeline->header_request, {});
  for (uint8_t v = 0; v < 3; ++v)
    if (r.arp_flips >> v & 1) toggle_voice_arp(a, v);
  // Flips and arming can change the set, so it is worked out again before the held keys are
  // followed.
  play_along_step(a);
  if (r.follow_keys) follow_held_keys(a);
}

void play_along_step(App& a) {
  timeline::HeaderState& h = headers(a);
  uint8_t set = timeline::play_along_set(h);
  // The bound keeps the bit within the three voices: set 001 with cursor voice 2 gives 101.
  if (a.tabs.view == EditorMode::Tracker && a.transport.tracker_voice < 3) set |= uint8_t(1u << a.transport.tracker_voice);
  h.play_along_voices = set;
}

std::optional<Json> header_ui_object(App& a) { return timeline::header_state_to_json(headers(a)); }

void store_header_state(App& a) { lib::set_ui_state(header_ui_object(a)); }

void read_header_state(App& a) {
  headers(a);
  timeline::header_state_from_json(*a.timeline, lib::ui_state());
  timeline::forget_song_view(*a.timeline);
  a.transport.playhead = 0;
  // Comes last because the set is derived from the header state just read.
  play_along_step(a);
}

}  // namespace app
