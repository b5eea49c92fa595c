#include "app/hosts/chord_learn.h"

#include "app/app.h"
#include "app/hosts/live_host.h"

#include "views/instrument/instrument_page.h"

#include "live/live_state.h"
#include "live/play_along.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <imgui.h>

#include <algorithm>

namespace app {

namespace {

instrument::ChordLearn* learn_state(const App& a) { return a.instrument_page ? &a.instrument_page->lanes.learn : nullptr; }

// The steps of the instrument's lane on the slot (none without a song or a lane).
std::vector<uint8_t> slot_data(uint8_t instr, uint8_t slot) {
  return lib::with_song([&](const Song* s) -> std::vector<uint8_t> {
    if (!s || instr >= MAX_INSTRUMENTS || slot > 5) return {};
    const uint16_t x = s->instr_lanes[instr][slot];
    if (x == 0 || x >= s->lanes.size()) return {};
    const Lane& l = s->lanes[x];
    std::vector<uint8_t> out = l.data;
    out.insert(out.end(), {l.start, l.repeat, l.end, l.len});
    return out;
  });
}

// The chord written into the lane: a step an offset, played from the first and looping over all
// of them; an empty slot first gets a program, and the pitch slot stops accumulating.
void write_learned_chord(Song& s, uint8_t instr, uint8_t slot, const std::vector<uint8_t>& offsets) {
  if (instr >= MAX_INSTRUMENTS || (slot != 0 && slot != 5) || offsets.empty()) return;
  if (slot == 0) s.instruments[instr][3] |= 0x01;
  auto usable = [&] {
    const uint16_t x = s.instr_lanes[instr][slot];
    return x != 0 && x < s.lanes.size() && !s.lanes[x].data.empty() && s.lanes[x].rows.empty();
  };
  if (!usable()) {
    if (slot == 5 && s.wave_repoint_conflict(instr, 5)) s.instr_lanes[instr][5] = 0;
    s.enable_instr_lane(instr, slot, 1);
    if (!usable()) return;
  }
  Lane& l = s.lanes[s.instr_lanes[instr][slot]];
  const std::size_t n = std::min<std::size_t>(offsets.size(), 255);
  l.data.assign(offsets.begin(), offsets.begin() + std::ptrdiff_t(n));
  if (!l.fixed.empty()) l.fixed.assign(n, 0);
  l.start = 0, l.repeat = 0, l.end = uint8_t(n - 1), l.len = uint8_t(n);
}

// The chord ended: its note silenced, one undo step when the lane changed.
void finish_learn_chord(instrument::ChordLearn& l) {
  if (l.state == instrument::ChordLearn::Sounding) lib::live_note_off(l.voice);
  if (l.snapshot && slot_data(l.instrument, l.slot) != *l.snapshot) lib::record_undo_step("Learn chord");
  l.snapshot.reset();
  l.notes.clear();
  if (l.state != instrument::ChordLearn::Off) l.state = instrument::ChordLearn::Silent;
}

}  // namespace

bool chord_learning(const App& a) {
  const instrument::ChordLearn* l = learn_state(a);
  return l && l->state != instrument::ChordLearn::Off;
}

void stop_chord_learning(App& a) {
  instrument::ChordLearn* l = learn_state(a);
  if (!l || l->state == instrument::ChordLearn::Off) return;
  finish_learn_chord(*l);
  *l = instrument::ChordLearn{};
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    live::shared().state.held.clear();
  }
  follow_held_keys(a);
}

void chord_learn_clicks(App& a) {
  instrument::ChordLearn* l = learn_state(a);
  if (!l || !l->clicked) return;
  const uint8_t slot = *std::exchange(l->clicked, std::nullopt);
  const uint8_t instr = uint8_t(std::min<uint64_t>(a.transport.open_instrument, 63));
  const bool was_here = l->here(instr, slot);
  stop_chord_learning(a);
  if (was_here) return;
  // The chord sounds on the play-along's first voice (voice 1 when none plays along).
  const uint8_t mask = play_along_setup(a).play_mask();
  uint8_t voice = 0;
  while (voice < 2 && mask != 0 && !((mask >> voice) & 1)) ++voice;
  l->state = instrument::ChordLearn::Silent;
  l->voice = voice;
  l->instrument = instr;
  l->slot = slot;
  l->last_seen = ImGui::GetFrameCount();
  follow_held_keys(a);  // the play-along lets go of what it sounds
}

void chord_learn_frame(App& a) {
  instrument::ChordLearn* l = learn_state(a);
  if (!l || l->state == instrument::ChordLearn::Off) return;
  if (l->last_seen + 1 < ImGui::GetFrameCount()) {
    stop_chord_learning(a);
    return;
  }
  hold_keys_voices(a, kHoldChordLearn, uint8_t(1u << l->voice), a.frame_time + 0.8);
  const live::PlayAlongSetup setup = play_along_setup(a);
  std::vector<uint8_t> held;
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    held = live::held_key_notes(live::shared().state.held, setup.voice_octave[l->voice].value_or(setup.octave));
  }
  if (held == l->held) return;
  const std::vector<uint8_t> before = std::exchange(l->held, held);
  l->held_count = held.size();
  if (held.empty()) {
    finish_learn_chord(*l);
    return;
  }
  if (before.empty() && l->notes.empty()) l->snapshot = slot_data(l->instrument, l->slot);
  // Keys that went down join the chord in the order pressed; keys let go leave it as it is.
  bool added = false;
  for (uint8_t n : held)
    if (std::find(before.begin(), before.end(), n) == before.end() && std::find(l->notes.begin(), l->notes.end(), n) == l->notes.end()) {
      l->notes.push_back(n);
      added = true;
    }
  if (!added) return;
  std::vector<uint8_t> offsets;
  for (uint8_t n : l->notes) offsets.push_back(uint8_t(int(n) - int(l->notes.front())));
  const uint8_t instr = l->instrument, slot = l->slot;
  lib::set_song_quietly([&](Song& s) { write_learned_chord(s, instr, slot, offsets); });
  lib::live_note_strike(l->voice, l->notes.front(), instr);
  l->state = instrument::ChordLearn::Sounding;
}

}  // namespace app
