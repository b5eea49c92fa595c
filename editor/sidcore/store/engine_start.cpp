#include "sidcore/store/engine_start.h"

#include <chrono>
#include <thread>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/onset_delays.h"

namespace lib {

void set_silent(bool on) { engine::SUPERVISOR.silent = on ? 1 : 0; }

void engine_start(Song song, engine::AudioHosts hosts) {
  set_ui_state(std::nullopt);  // the start song brings no ui object
  install_new(std::move(song), "Open");
  install_onset_measure();
  install_tick_lengths();
  engine::CALLBACK_REQUESTS.restart = 1;
  // The output setters wake the supervisor after a change.
  SUPERVISOR_WAKE = &engine::wake_supervisor;
  engine::start_engine_threads(std::move(hosts));
  // The other chip model's filter tables, built once on a thread of the lowest priority (the time
  // the start-up leaves idle): a later switch to that model finds them.
  sid_prepare_model_in_background(TRANSPORT_SHARED.chip_model.load() == 1 ? 2 : 1);
}

void stop_audio_for_exit() {
  TRANSPORT_SHARED.transport_state = 0;
  end_file_preview_for_exit();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

}  // namespace lib
