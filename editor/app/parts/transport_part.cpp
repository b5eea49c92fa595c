#include "app/parts/transport_part.h"

#include "app/app.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"
#include "app/parts/take_part.h"

#include "live/input_frame.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>
#include <array>

namespace app {

TransportPart::TransportPart() = default;
TransportPart::~TransportPart() = default;

void transport_frame_input(App& a) {
  midi_input_frame(a);
  live_input_frame(a);
  take_frame_step(a);
}

void transport_frame_playhead(App& a) {
  const lib::PlayState state = lib::transport_state();
  const bool playing = state == lib::PlayState::playing;
  // Each voice's own place in its order list: a voice whose clips end before the song's goes
  // round them, so the heard tick alone would run the playhead past what plays.
  if (playing || (a.transport.was_playing && state == lib::PlayState::paused)) {
    const std::array<lib::VoicePosition, 3> at = lib::playhead_positions();
    double top = 0;
    for (const lib::VoicePosition& p : at) top = std::max(top, double(p.tick));
    a.transport.playhead = top;
    if (playing) {
      for (std::size_t v = 0; v < at.size(); ++v) a.transport.voice_positions[v] = double(at[v].tick);
      a.transport.was_playing = true;
      return;
    }
  }
  a.transport.voice_positions = {a.transport.playhead, a.transport.playhead, a.transport.playhead};
  a.transport.was_playing = false;
}

}  // namespace app
