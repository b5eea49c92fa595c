/*
 * Builds a consistent picture of the play-along from the setup, hands it over under the shared
 * lock, and then lets live_apply act on it. A change of keys or of a voice's Arp mode runs through
 * follow_held_keys, which publishes before it re-voices. Preparing instruments is a separate path
 * that waits until the voices are silent.
 */
#include "live/play_along.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>

namespace live {

void publish_play_along(Shared& sh, const PlayAlongSetup& p) {
  std::vector<LiveController> controllers;
  controllers.reserve(p.controllers.size());
  for (const auto& c : p.controllers) controllers.push_back(c.live);
  std::array<KeySource, 3> source{};
  std::array<std::pair<uint8_t, uint8_t>, 3> range{{{0, 127}, {0, 127}, {0, 127}}};
  // The first controller in list order that has the voice wins, with its range; later ones are
  // ignored. If controller 0 has voices 0b101, voices 0 and 2 get source {2, 0}, and voice 1 falls
  // to the next controller or to the computer's keys.
  for (uint8_t v = 0; v < 3; ++v) {
    bool given = false;
    for (std::size_t c = 0; c < p.controllers.size() && !given; ++c)
      if ((p.controllers[c].voices >> v) & 1u) {
        source[v] = {2, uint8_t(c)};
        range[v] = p.controllers[c].range[v];
        given = true;
      }
    if (!given) source[v] = {uint8_t((p.computer_voices >> v) & 1u ? 1 : 0), 0};
  }
  const uint8_t play = p.play_mask();
  // The vector is built before the lock is taken and only moved in here, which keeps the locked
  // stretch short.
  std::lock_guard<std::mutex> g(sh.lock);
  LiveState& s = sh.state;
  s.midi_mask &= play;
  s.controllers = std::move(controllers);
  s.transpose = p.transpose;
  s.key_source = source;
  s.key_range = range;
  s.strike_window_ms = p.strike_window_ms;
  s.hold_back = p.hold_back ? 1 : 0;
  s.strip_held = p.strip_held ? 1 : 0;
  s.arp_lane = p.arp_lane ? 1 : 0;
  s.play_mask = play;
  s.legato_mask = p.legato;
  for (uint8_t v = 0; v < 3; ++v) {
    s.instrument[v] = p.voice_instrument[v].value_or(p.instrument);
    s.octave[v] = p.voice_octave[v].value_or(p.octave);
  }
  s.log_mask = p.take_voices;
  s.bend_range = p.bend_range;
  s.arp_mask = p.arp_mask;
  s.arp_order = p.arp_order;
  s.arp_speed = p.arp_speed;
}

void follow_held_keys(Shared& sh, const PlayAlongSetup& setup, std::optional<Moment> input_time) {
  publish_play_along(sh, setup);
  const Moment moment = input_time.value_or(Clock::now());
  // publish_play_along has released this lock by now; std::mutex is not recursive, so the two
  // steps lock separately.
  std::lock_guard<std::mutex> g(sh.lock);
  live_apply(sh.state, moment, true);
}

void toggle_voice_arp(Shared& sh, PlayAlongSetup& setup, uint8_t voice) {
  if (voice > 2) return;
  setup.arp_mask ^= uint8_t(1u << voice);
  {
    // The inner block ends the lock before follow_held_keys takes it again; holding it across that
    // call would deadlock.
    std::lock_guard<std::mutex> g(sh.lock);
    if (!sh.state.sounding[voice].is_none()) {
      lib::live_note_off(voice);
      sh.state.sounding[voice] = HeldKey::none();
    }
  }
  follow_held_keys(sh, setup);
}

void prepare_key_instruments(Shared& sh, const PlayAlongSetup& p, std::vector<uint8_t>& prepared) {
  if (lib::transport_state() == lib::PlayState::playing) {
    prepared.clear();
    return;
  }
  std::vector<uint8_t> want;
  for (uint8_t v = 0; v < 3; ++v) want.push_back(p.voice_instrument[v].value_or(p.instrument));
  // unique removes only neighbouring duplicates, so the sort must come first: 3, 1, 3 becomes 1,
  // 3. The fixed order also makes the comparison with prepared meaningful.
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  if (want == prepared) return;
  {
    // Leaving here keeps prepared as it was, so a later call still sees the difference and tries
    // again once no key sounds.
    std::lock_guard<std::mutex> g(sh.lock);
    for (const HeldKey& k : sh.state.sounding)
      if (!k.is_none()) return;
  }
  for (uint8_t i : want) lib::prepare_instrument(i);
  prepared = std::move(want);
}

}  // namespace live
