#include "sidcore/engine/control.h"

#include <cstdio>

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"

namespace lib {

PlayState transport_state() noexcept {
  const uint8_t t = TRANSPORT_STATE.load();
  return t <= 2 ? static_cast<PlayState>(t) : PlayState::stopped;
}

bool end_clip_loop() noexcept {
  const bool was = CLIP_LOOP.exchange(0) != 0;
  if (was) LOOP_CHANGED = 1;
  return was;
}

bool seek(uint32_t tick) noexcept {
  const bool was = end_clip_loop();
  RESUME_POS = tick;
  SEEK_PENDING = 1;
  return was;
}

void clear_count_in() {
  engine::COUNT_IN_PLAN.put(std::nullopt);
  engine::COUNT_IN = 0;
  engine::COUNT_IN_LEFT = 0;
  engine::COUNT_IN_END = 0;
  RECORD_START = 0;
}

bool count_in_running() noexcept { return engine::COUNT_IN.load() != 0; }

std::optional<uint32_t> pending_start_mark() noexcept {
  const uint32_t t = RECORD_START.load();
  return t == 0 ? std::nullopt : std::optional<uint32_t>(t);
}

std::optional<uint32_t> pending_end_mark() noexcept {
  const uint32_t t = engine::COUNT_IN_END.load();
  return t == 0 ? std::nullopt : std::optional<uint32_t>(t);
}

void set_loop(bool on) noexcept {
  LOOP_ON = on ? 1 : 0;
  LOOP_CHANGED = 1;
}
bool loop_on() noexcept { return LOOP_ON.load() != 0; }
void set_chase_notes(bool on) noexcept { CHASE_NOTES = on ? 1 : 0; }
bool chase_notes() noexcept { return CHASE_NOTES.load() != 0; }
void reset_chip() noexcept { CHIP_RESET = 1; }
uint32_t refused_plays() noexcept { return REFUSED_PLAYS.load(); }
uint32_t playback_starts() noexcept { return PLAYBACK_STARTS.load(); }

uint32_t publish_live_note(uint8_t voice, uint8_t note, uint8_t instrument, bool legato) noexcept {
  if (voice > 2) return 0;
  const uint32_t serial = LIVE_SERIAL[voice].fetch_add(1) + 1;
  engine::LiveNoteSlot& slot = engine::LIVE_NOTE[voice];
  LIVE_NOTE_SERIAL[voice] = serial;
  slot.note_instr = static_cast<uint16_t>(note << 8 | instrument);
  slot.legato = legato ? 1 : 0;
  slot.held = 1;
  slot.new_event = 1;
  return serial;
}

void silence_voice(uint8_t voice) noexcept {
  if (voice > 2) return;
  const uint32_t serial = LIVE_SERIAL[voice].fetch_add(1) + 1;
  RELEASE_SERIAL[voice] = serial;
  engine::LIVE_NOTE[voice].held = 0;
  engine::LIVE_NOTE[voice].release = 1;
}

uint32_t live_event_serial(uint8_t channel) noexcept {
  if (channel <= 2) return LIVE_SERIAL[channel].load() + 1;
  if (channel == 3) return STICK_SERIAL.load() + 1;
  return BEND_SERIAL.load() + 1;
}

void set_live_bend(uint8_t voices, float semitones) noexcept {
  LIVE_BEND_SEMITONES = semitones;
  LIVE_BEND_VOICES = static_cast<uint8_t>(voices & 7);
  BEND_SERIAL.fetch_add(1);
}

bool set_stick_on(bool on) noexcept {
  const uint8_t now = on ? 1 : 0;
  if (STICK_ON.exchange(now) == now) return false;
  STICK_SERIAL.fetch_add(1);
  STICK_REQUEST = static_cast<uint8_t>(2 - now);
  return true;
}

void set_voice_mutes(uint8_t mask) noexcept { engine::VOICE_MUTES = static_cast<uint8_t>(mask & 7); }
void set_instrument_mutes(uint64_t set) noexcept { engine::INSTRUMENT_MUTES = set; }
void set_instrument_solos(uint64_t set) noexcept { engine::INSTRUMENT_SOLOS = set; }
uint8_t voice_mutes() noexcept { return engine::VOICE_MUTES.load(); }
uint64_t instrument_mutes() noexcept { return engine::INSTRUMENT_MUTES.load(); }
uint64_t instrument_solos() noexcept { return engine::INSTRUMENT_SOLOS.load(); }

void rebuild_chips() {
  if (auto ok = engine::prepare_chip(CHIP_MODEL.load(), DAC_LEAKAGE.load(), engine::STREAM_RATE.load()); !ok)
    std::fprintf(stderr, "audio: %s\n", ok.error().c_str());
  engine::CHIP_SETTLED = 1;
}

uint8_t set_chip_model(uint8_t model) {
  const uint8_t old = CHIP_MODEL.exchange(model);
  if (old != model) rebuild_chips();
  return old;
}
uint8_t chip_model() noexcept { return CHIP_MODEL.load(); }

void set_dac_leakage(uint8_t preference) {
  DAC_LEAKAGE = preference;
  engine::DAC_MODE = preference;  // what new streams and the scope thread's chips follow
  rebuild_chips();
}
uint8_t dac_leakage() noexcept { return DAC_LEAKAGE.load(); }

void set_output_pair(bool on, uint16_t first) noexcept {
  engine::OUTPUT_PAIR = on ? uint32_t{first} : 0xFFFFFFFFu;
}
std::optional<uint16_t> output_pair() noexcept {
  const uint32_t v = engine::OUTPUT_PAIR.load();
  return v < 0x10000 ? std::optional<uint16_t>(static_cast<uint16_t>(v)) : std::nullopt;
}

std::optional<std::string> output_device() { return OUTPUT_DEVICE_NAME.get(); }
std::optional<std::string> interface_name() { return INTERFACE_NAME.get(); }
bool interface_driver_on() noexcept { return INTERFACE_DRIVER.load() == 1; }
bool low_latency() noexcept { return LOW_LATENCY.load() != 0; }
std::pair<OpenOutput, uint32_t> open_output() {
  return {OPEN_OUTPUT.get().value_or(OpenOutput{}), engine::OPEN_OUTPUT_COUNT.load()};
}
std::optional<double> output_latency() noexcept {
  const float v = engine::OUTPUT_LATENCY.load();
  return v > 0 ? std::optional<double>(v) : std::nullopt;
}

void set_scopes_shown(uint8_t on) noexcept { SCOPES_SHOWN = on; }
void set_scope_mode(uint8_t mode) noexcept { SCOPE_MODE = mode; }
void set_scope_frames(bool on) noexcept {
  engine::SCOPE_FRAMES_ON = on ? 1 : 0;
  if (on) engine::CHIP_SETTLED = 1;
}
void set_signal_path_open(bool on) {
  const uint8_t now = on ? 1 : 0;
  if (engine::SIGNAL_PATH_OPEN.exchange(now) == now) return;
  engine::REPLAY_PAUSED = 0;
  clear_signal_rings();
}

std::vector<std::string> driver_list() {
  return engine::DRIVER_LIST.get().value_or(std::vector<std::string>{});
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
}

}  // namespace lib
