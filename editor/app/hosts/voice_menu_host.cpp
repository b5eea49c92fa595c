// A voice's play-along menu: the panel's values from the header state and the MIDI settings,
// and its changes applied to them.
#include "app/hosts/voice_menu_host.h"

#include "app/hosts/header_host.h"
#include "app/hosts/learn_host.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"

#include "views/timeline/timeline.h"

#include "live/midi_learn.h"
#include "live/take_ops.h"

#include "sidcore/store/lib_instr_panel.h"

#include <algorithm>

namespace app {

// Each request is taken with std::exchange, which leaves nullopt behind, so one right-click opens
// a menu once and not again on every later frame. The two requests are handled independently.
// Without a timeline there is nothing to take.
void take_voice_menu_request(App& a) {
  if (!a.timeline) return;
  if (auto v = std::exchange(a.timeline->header_request.voice_menu, std::nullopt)) open_voice_menu(a, *v);
  if (auto k = std::exchange(a.timeline->header_request.learn_menu, std::nullopt)) {
    const keys::LearnEntry entry{{k->first, k->second}, ""};
    open_learn_menu(a, std::span(&entry, 1));
  }
}

// Only records which voice is wanted; voice_menu_frame makes the ImGui calls on its next run.
// Voices are 0 to 2, and a larger number is dropped here because it later indexes the per-voice
// arrays.
void open_voice_menu(App& a, uint8_t voice) {
  if (voice > 2) return;
  MidiState& m = midi_state(a);
  m.voice_menu = voice;
  m.voice_menu_opening = true;
}

void voice_menu_frame(App& a, const deckwork::Theme& t) {
  MidiState& m = midi_state(a);
  // ImGui ties a popup's name to the ID stack it is opened from, so OpenPopup has to run in the
  // same scope as the BeginPopup below. The flag is cleared at once, or the popup would be
  // reopened every frame.
  if (m.voice_menu_opening) {
    ImGui::OpenPopup("voice_header_menu");
    m.voice_menu_opening = false;
  }
  if (!m.voice_menu) return;
  // BeginPopup returns false once the popup has closed, for instance after a click outside it. The
  // voice and the panel's drawn state are then forgotten, and EndPopup must not be called on this
  // path.
  if (!ImGui::BeginPopup("voice_header_menu")) {
    m.voice_menu.reset();
    m.voice_panel.drawn.clear();
    return;
  }
  const uint8_t v = *m.voice_menu;
  timeline::HeaderState& h = headers(a);
  VoiceSetupEnv env{.theme = t};
  env.instrument_names = lib::instrument_names();
  env.theme_index = a.theme_index();
  env.voice = v;
  // With no instrument reported the last one is 0, and anything above 63 is held at 63: a highest
  // of 70 gives 63.
  env.last_instrument = std::min<uint8_t>(live::highest_instrument().value_or(0), 63);
  env.own_instrument = h.voice_instr[v];
  env.own_octave = h.voice_oct[v];
  env.toolbar_instrument = a.transport.entry_instrument;
  env.toolbar_octave = a.transport.entry_octave;
  const live::KeysFrom src = live::keys_from(m.settings, v);
  env.keys_from = {VoiceKeysFrom::Kind(src.kind), src.controller};
  for (const live::ControllerSettings& c : m.settings.controllers)
    env.controllers.emplace_back(live::without_port_address(c.name));
  // src.controller is used as an index only when the keys come from a controller.
  if (src.kind == live::KeysFrom::Controller) env.range = m.settings.controllers[src.controller].keys[v];
  env.range_learning = m.range_learn.voice == v;
  // One bit per voice: arp_voices 0b101 gives 1 for voices 0 and 2, and 0 for voice 1.
  env.arp = (h.arp_voices >> v) & 1;
  env.arp_order = h.arp_order[v];
  env.arp_speed = h.arp_speed[v];
  const keys::LearnEntry arp_entry{{keys::kind::Arp, v}, " for Arp"};
  env.learn_part = [&a, &arp_entry] { return learn_midi_menu_item(a, std::span(&arp_entry, 1)); };
  env.badge = [&a, &t](ImVec2 at, std::size_t place) {
    return controller_badge(ImGui::GetWindowDrawList(), at, place, t, a.theme_index());
  };
  const VoiceSetupResult out = voice_header_menu(m.voice_panel, env);
  // The changes are gathered first, so that several in one frame cause one save and one
  // re-voicing. Only edits to the MIDI settings set save; header edits just set follow.
  bool follow = false, save = false;
  if (out.instrument) h.voice_instr[v] = *out.instrument, follow = true;
  if (out.octave) h.voice_oct[v] = *out.octave, follow = true;
  if (out.keys_from) {
    live::give_voice_keys(m.settings, v, {live::KeysFrom::Kind(out.keys_from->kind), out.keys_from->controller});
    save = follow = true;
  }
  // src was read before the panel ran, so a new range goes to the controller whose range was
  // shown, even if keys_from changed in the same frame.
  if (out.range && src.kind == live::KeysFrom::Controller) {
    m.settings.controllers[src.controller].keys[v] = *out.range;
    save = follow = true;
  }
  if (out.toggle_range_learn) live::toggle_range_learn(m.range_learn, v), follow = true;
  if (out.arp_order) h.arp_order[v] = *out.arp_order, follow = true;
  if (out.arp_speed) h.arp_speed[v] = *out.arp_speed, follow = true;
  if (save) save_midi_settings(a);
  if (out.toggle_arp) toggle_voice_arp(a, v);
  // Runs after every change above, so held keys are re-voiced with the final values.
  if (follow) follow_held_keys(a);
  if (out.close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace app
