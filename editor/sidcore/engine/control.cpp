#include "sidcore/engine/control.h"

#include <cstdio>
#include <thread>

#include <pthread.h>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"

namespace lib {

PlayState transport_state() noexcept {
  const uint8_t t = TRANSPORT_SHARED.transport_state.load();
  return t <= 2 ? static_cast<PlayState>(t) : PlayState::stopped;
}

bool end_clip_loop() noexcept {
  const bool was = CONTROL.clip_loop.exchange(0) != 0;
  if (was) CONTROL.loop_changed = 1;
  return was;
}

bool seek(uint32_t tick) noexcept {
  const bool was = end_clip_loop();
  // A stop's rewind still waiting for the song to fade out is older than this seek: taken
  // after it, it would send the song back to its start.
  engine::CALLBACK_REQUESTS.rewind = 0;
  TRANSPORT_SHARED.resume_pos = tick;
  TRANSPORT_SHARED.seek_pending = 1;
  return was;
}

void clear_count_in() {
  engine::COUNT_IN_STATE.plan.put(std::nullopt);
  engine::COUNT_IN_STATE.running = 0;
  engine::COUNT_IN_STATE.left = 0;
  engine::METRO.count_in_end = 0;
  TRANSPORT_SHARED.record_start = 0;
}

bool count_in_running() noexcept { return engine::COUNT_IN_STATE.running.load() != 0; }

std::optional<uint32_t> pending_start_mark() noexcept {
  const uint32_t t = TRANSPORT_SHARED.record_start.load();
  return t == 0 ? std::nullopt : std::optional<uint32_t>(t);
}

std::optional<uint32_t> pending_end_mark() noexcept {
  const uint32_t t = engine::METRO.count_in_end.load();
  return t == 0 ? std::nullopt : std::optional<uint32_t>(t);
}

void set_loop(bool on) noexcept {
  CONTROL.loop_on = on ? 1 : 0;
  CONTROL.loop_changed = 1;
}
bool loop_on() noexcept { return CONTROL.loop_on.load() != 0; }
void set_chase_notes(bool on) noexcept { CONTROL.chase_notes = on ? 1 : 0; }
bool chase_notes() noexcept { return CONTROL.chase_notes.load() != 0; }
void reset_chip() noexcept { CONTROL.chip_reset = 1; }
uint32_t refused_plays() noexcept { return CONTROL.refused_plays.load(); }
uint32_t playback_starts() noexcept { return CONTROL.playback_starts.load(); }

uint32_t publish_live_note(uint8_t voice, uint8_t note, uint8_t instrument, bool legato) noexcept {
  if (voice > 2) return 0;
  const uint32_t serial = CONTROL.live_serial[voice].fetch_add(1) + 1;
  engine::LiveNoteSlot& slot = engine::CALLBACK_REQUESTS.live_note[voice];
  CONTROL.live_note_serial[voice] = serial;
  slot.note_instr = static_cast<uint16_t>(note << 8 | instrument);
  slot.legato = legato ? 1 : 0;
  slot.held = 1;
  slot.new_event = 1;
  return serial;
}

void silence_voice(uint8_t voice) noexcept {
  if (voice > 2) return;
  const uint32_t serial = CONTROL.live_serial[voice].fetch_add(1) + 1;
  CONTROL.release_serial[voice] = serial;
  engine::CALLBACK_REQUESTS.live_note[voice].held = 0;
  engine::CALLBACK_REQUESTS.live_note[voice].release = 1;
}

uint32_t live_event_serial(uint8_t channel) noexcept {
  if (channel <= 2) return CONTROL.live_serial[channel].load() + 1;
  if (channel == 3) return CONTROL.stick_serial.load() + 1;
  return CONTROL.bend_serial.load() + 1;
}

void set_live_bend(uint8_t voices, float semitones) noexcept {
  CONTROL.live_bend_semitones = semitones;
  CONTROL.live_bend_voices = static_cast<uint8_t>(voices & 7);
  CONTROL.bend_serial.fetch_add(1);
}

bool set_stick_on(bool on) noexcept {
  const uint8_t now = on ? 1 : 0;
  if (CONTROL.stick_on.exchange(now) == now) return false;
  CONTROL.stick_serial.fetch_add(1);
  CONTROL.stick_request = static_cast<uint8_t>(2 - now);
  return true;
}

void set_voice_mutes(uint8_t mask) noexcept { engine::CALLBACK_REQUESTS.voice_mutes = static_cast<uint8_t>(mask & 7); }
void set_instrument_mutes(uint64_t set) noexcept { engine::CALLBACK_REQUESTS.instrument_mutes = set; }
void set_instrument_solos(uint64_t set) noexcept { engine::CALLBACK_REQUESTS.instrument_solos = set; }
uint8_t voice_mutes() noexcept { return engine::CALLBACK_REQUESTS.voice_mutes.load(); }
uint64_t instrument_mutes() noexcept { return engine::CALLBACK_REQUESTS.instrument_mutes.load(); }
uint64_t instrument_solos() noexcept { return engine::CALLBACK_REQUESTS.instrument_solos.load(); }

namespace {
void make_requested_chip(int model, uint8_t dac, uint64_t rate, uint64_t request) {
  if (auto ok = engine::prepare_chip(model, dac, rate, request); !ok) std::fprintf(stderr, "audio: %s\n", ok.error().c_str());
}
}  // namespace

void rebuild_chips() {
  const int model = TRANSPORT_SHARED.chip_model.load();
  const uint8_t dac = CONTROL.dac_leakage.load();
  const uint64_t rate = engine::STREAM_RATE.load();
  const uint64_t request = engine::CHIP_REQUEST.fetch_add(1) + 1;
  if (sid_model_ready(model)) {
    make_requested_chip(model, dac, rate, request);
  } else {
    // The model's first chip in this process: its filter tables (about 0.1 s) are built, and the
    // chip made, on a thread of its own; the callback swaps the chip in once it is stored, and
    // plays the chip it has until then. A later request's chip wins over this one.
    try {
      std::thread([=] {
        pthread_setname_np(pthread_self(), "chip-model");
        sid_prepare_model(model);
        make_requested_chip(model, dac, rate, request);
        engine::SCOPE_READOUTS.chip_settled = 1;
      }).detach();
    } catch (...) {
      make_requested_chip(model, dac, rate, request);  // no thread: here
    }
    // Raised here as well: the callback finds no new chip yet and lowers it.
    CONTROL.chip_rebuild = 1;
  }
  engine::SCOPE_READOUTS.chip_settled = 1;
  // The other model's tables, built once while the program is idle: a later switch finds them.
  sid_prepare_model_in_background(model == 1 ? 2 : 1);
}

uint8_t set_chip_model(uint8_t model) {
  const uint8_t old = TRANSPORT_SHARED.chip_model.exchange(model);
  if (old != model) rebuild_chips();
  return old;
}
uint8_t chip_model() noexcept { return TRANSPORT_SHARED.chip_model.load(); }

void set_dac_leakage(uint8_t preference) {
  CONTROL.dac_leakage = preference;
  engine::OUTPUT_STATE.dac_mode = preference;  // what new streams and the scope thread's chips follow
  rebuild_chips();
}
uint8_t dac_leakage() noexcept { return CONTROL.dac_leakage.load(); }

void set_output_pair(bool on, uint16_t first) noexcept {
  engine::CALLBACK_REQUESTS.output_pair = on ? uint32_t{first} : 0xFFFFFFFFu;
}
std::optional<uint16_t> output_pair() noexcept {
  const uint32_t v = engine::CALLBACK_REQUESTS.output_pair.load();
  return v < 0x10000 ? std::optional<uint16_t>(static_cast<uint16_t>(v)) : std::nullopt;
}

std::optional<std::string> output_device() { return SUPERVISOR.output_device_name.get(); }
std::optional<std::string> interface_name() { return SUPERVISOR.interface_name.get(); }
bool interface_driver_on() noexcept { return SUPERVISOR.interface_driver.load() == 1; }
bool low_latency() noexcept { return SUPERVISOR.low_latency.load() != 0; }
std::pair<OpenOutput, uint32_t> open_output() {
  return {SUPERVISOR.open_output.get().value_or(OpenOutput{}), engine::SUPERVISOR.open_output_count.load()};
}
std::optional<double> output_latency() noexcept {
  const float v = engine::CALLBACK_READOUTS.output_latency.load();
  return v > 0 ? std::optional<double>(v) : std::nullopt;
}

void set_scopes_shown(uint8_t on) noexcept { CONTROL.scopes_shown = on; }
void set_scope_mode(uint8_t mode) noexcept { CONTROL.scope_mode = mode; }
void set_scope_frames(bool on) noexcept {
  engine::FRAME_FEED.scope_frames_on = on ? 1 : 0;
  if (on) engine::SCOPE_READOUTS.chip_settled = 1;
}
void set_signal_path_open(bool on) {
  const uint8_t now = on ? 1 : 0;
  if (engine::FRAME_FEED.signal_path_open.exchange(now) == now) return;
  engine::FRAME_FEED.replay_paused = 0;
  clear_signal_rings();
}

std::vector<std::string> driver_list() {
  return engine::SUPERVISOR.driver_list.get().value_or(std::vector<std::string>{});
}

void reset_requests() {
  using namespace engine;
  // Requests, transport and where it stands, live input, recording and the masks read every
  // frame (the song's chip model included).
  TRANSPORT_SHARED.reset();
  CONTROL.reset();
  CALLBACK_REQUESTS.reset();
  COUNT_IN_STATE.reset();
  METRO.reset();
  AUDITION.reset();
  // What the callback wrote, and the frame records waiting (this thread takes them now).
  CALLBACK_READOUTS.reset();
  PLAYBACK_READOUTS.reset();
  TIMELINE_READOUTS.reset();
  FRAME_FEED.reset();
  // What the scope thread made of the frames, and what the republish last published.
  SCOPE_READOUTS.reset();
  PUBLISHED.reset();
  // The output as a program that has opened none, and the supervisor's settings at theirs.
  OUTPUT_STATE.reset();
  SUPERVISOR.reset();
}

}  // namespace lib
