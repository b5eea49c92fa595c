#include "app/parts/transport_part.h"

#include "app/app.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"
#include "app/parts/take_part.h"

#include "live/input_frame.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <chrono>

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
  if (playing || (a.transport.was_playing && state == lib::PlayState::paused)) {
    const double heard = double(lib::heard_playhead_tick(std::chrono::steady_clock::now()));
    a.transport.playhead = heard;
  }
  a.transport.voice_positions = {a.transport.playhead, a.transport.playhead, a.transport.playhead};
  a.transport.was_playing = playing;
}

}  // namespace app
