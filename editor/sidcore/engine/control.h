// The engine's control side: the process-wide requests, masks and settings the views leave for
// the audio callback, and the setters that only store them. A request is its values stored
// first, then its flag raised; the callback exchanges the flag back to 0 at its next buffer.
// The operations that also read or republish the song (play, pause, stop, the voice masks that
// change the image, the audio output settings) are the store's (store/lib_engine.h).
//
// Thread contract: every setter here is lock-free unless it names a lock, and may be called from
// the UI thread; those marked "any thread" are also called from the MIDI input thread. None of
// them ever blocks the callback: it only try-locks the slots it shares with this side.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/metro.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/publish/publish.h"

namespace lib {

enum class PlayState : uint8_t { stopped = 0, playing = 1, paused = 2 };

// ---- Transport and requests (TRANSPORT is TRANSPORT_SHARED.transport_state, the seek request TRANSPORT_SHARED.seek_pending,
// both in publish.h; the silence and rewind requests are the callback's, the count-in's end
// engine::METRO.count_in_end, the take's wait TRANSPORT_SHARED.record_start, cleared by the callback once passed) --

// The toolbar's Vib default ($88 $58): a vibrato the packer takes, so that a live image and the
// take-heard test songs build before the setting is first changed.
inline constexpr uint16_t kDefaultStickVibrato = 0x8858;

// The control side's requests and settings the callback reads: the loop and transport
// switches, the image selection's voice sets, the live input's serials, bend and vibrato
// stick, and the chip's rebuild. One owned struct; reset() (UI thread, the callback not
// running) sets every value back to its start.
struct ControlRequests {
  // The F3 clip loop (a play range) is running; its range, read with the locators.
  ResetAtomic<uint8_t> clip_loop{0};
  ResetAtomic<uint32_t> play_range_start{0};
  ResetAtomic<uint32_t> play_range_end{0};
  // Hand the locators, CONTROL.loop_on and CONTROL.clip_loop to the live player again (the callback clears it).
  ResetAtomic<uint8_t> loop_changed{0};
  // The loop the callback plays, as the store's loop sync last wrote it.
  ResetAtomic<uint32_t> loop_start{0};
  ResetAtomic<uint32_t> loop_repeat{0};
  ResetAtomic<uint32_t> loop_end{0};
  ResetAtomic<uint8_t> loop_active{0};
  ResetAtomic<uint8_t> loop_on{0};
  ResetAtomic<uint8_t> chase_notes{0};
  ResetAtomic<uint8_t> record_on{0};
  ResetAtomic<uint32_t> refused_plays{0};
  ResetAtomic<uint32_t> playback_starts{0};
  // Song image selection.
  ResetAtomic<uint8_t> record_voices{0};
  ResetAtomic<uint8_t> take_voices{0};
  ResetAtomic<uint8_t> legato_voices{0};
  ResetAtomic<uint16_t> stick_vibrato{kDefaultStickVibrato};  // p1 << 8 | p2
  // Voices whose sounding note is cut at the next image swap (fetch-or; the callback exchanges).
  ResetAtomic<uint8_t> voice_cut{0};
  // Read live by the callback every frame.
  ResetAtomic<uint8_t> chip_reset{0};
  // Per voice: the serial of the newest live note, of the newest release, and the event counter.
  std::array<std::atomic<uint32_t>, 3> live_note_serial{};
  std::array<std::atomic<uint32_t>, 3> release_serial{};
  std::array<std::atomic<uint32_t>, 3> live_serial{};
  ResetAtomic<uint32_t> stick_serial{0};
  ResetAtomic<float> live_bend_semitones{0};
  ResetAtomic<uint8_t> live_bend_voices{0};
  ResetAtomic<uint32_t> bend_serial{0};
  // The chip's rebuild requests: this one taken by the callback; the scope thread's is
  // engine::SCOPE_READOUTS.chip_settled (scope_replay.h), raised with it.
  ResetAtomic<uint8_t> chip_rebuild{0};
  // The DAC leakage preference: 0 by chip model, 1 on, 2 off.
  ResetAtomic<uint8_t> dac_leakage{0};
  // The vibrato stick (the mod wheel's switch): up (1) or down (0), and its request to the
  // callback: 1 it went up, 2 it came down (the callback exchanges it to 0). stick_serial
  // numbers its changes.
  ResetAtomic<uint8_t> stick_on{0};
  ResetAtomic<uint8_t> stick_request{0};
  // The Scopes view is shown: the callback collects the output wave's peak pairs. The per-voice
  // scopes' frame feed is a switch of its own (engine::FRAME_FEED.scope_frames_on, set_scope_frames): the
  // output capture follows the Scopes toggle, the voices' capture does not.
  ResetAtomic<uint8_t> scopes_shown{0};
  ResetAtomic<uint8_t> scope_mode{1};  // 0 "OSC", 1 "WAVE", 2 "ENV", 3 "FFT"

  void reset() noexcept {
    for (auto* a : {&clip_loop, &loop_changed, &loop_active, &loop_on, &chase_notes, &record_on,
                    &record_voices, &take_voices, &legato_voices, &voice_cut, &chip_reset,
                    &live_bend_voices, &chip_rebuild, &dac_leakage, &stick_on, &stick_request,
                    &scopes_shown, &scope_mode})
      a->reset();
    for (auto* a : {&play_range_start, &play_range_end, &loop_start, &loop_repeat, &loop_end,
                    &refused_plays, &playback_starts, &stick_serial, &bend_serial})
      a->reset();
    stick_vibrato.reset();
    live_bend_semitones.reset();
    reset_all(live_note_serial);
    reset_all(release_serial);
    reset_all(live_serial);
  }
};
inline constinit ControlRequests CONTROL;
using engine::SCOPE_READOUTS;

// The silent count-in's flag, clicks left and plan are the callback's: engine::COUNT_IN_STATE.running,
// engine::COUNT_IN_STATE.left and engine::COUNT_IN_STATE.plan (count_in.h), filled by the store's
// plan_count_in worker.

// ---- Audio output settings (read by the supervisor) -------------------------------------------

// The supervisor's own settings and what it opened (supervisor.h).
using engine::SUPERVISOR;
using engine::OpenOutput;
// Set once by the supervisor when it starts: wakes it (the setters call it after a change).
inline std::atomic<void (*)()> SUPERVISOR_WAKE{nullptr};

// ---- Scope switches: CONTROL.scopes_shown and CONTROL.scope_mode above. The signal path's switches are the
// callback's: engine::FRAME_FEED.signal_path_open, engine::FRAME_FEED.replay_paused (frame_record.h).

// ---- Setters and getters ---------------------------------------------------------------------

// Any thread: TRANSPORT_SHARED.transport_state.
PlayState transport_state() noexcept;
// UI thread: ends a running clip loop (CONTROL.loop_changed raised when it was on); whether it was.
bool end_clip_loop() noexcept;
// UI thread: continue from `tick`, in place of a rewind still waiting; ends a clip loop; whether
// the clip loop was on.
bool seek(uint32_t tick) noexcept;
// UI thread: drops a count-in (its plan, flag, clicks left, end, and the take wait).
void clear_count_in();
inline void cancel_count_in() { clear_count_in(); }
// UI thread: engine::COUNT_IN_STATE.running.
bool count_in_running() noexcept;
// UI thread: the waited-for take start and count-in end; none for 0.
std::optional<uint32_t> pending_start_mark() noexcept;
std::optional<uint32_t> pending_end_mark() noexcept;
// UI thread: the transport's Loop and Chase notes buttons.
void set_loop(bool on) noexcept;
bool loop_on() noexcept;
void set_chase_notes(bool on) noexcept;
bool chase_notes() noexcept;
// UI thread: Edit > Reset chip.
void reset_chip() noexcept;
// UI thread: CONTROL.refused_plays and CONTROL.playback_starts.
uint32_t refused_plays() noexcept;
uint32_t playback_starts() noexcept;

// Any thread: a new note event on the voice's live slot (voices above 2 ignored): serial,
// note and instrument, legato, held, then the new-event flag last. Gives the event's serial.
uint32_t publish_live_note(uint8_t voice, uint8_t note, uint8_t instrument, bool legato) noexcept;
// Any thread: hands the voice back to the song (voices above 2 ignored).
void silence_voice(uint8_t voice) noexcept;
// Any thread: the serial the next event of a channel carries (0-2 voices, 3 the stick, 4 and
// above the bend).
uint32_t live_event_serial(uint8_t channel) noexcept;
// Any thread: the pitch-wheel bend of the live voices.
void set_live_bend(uint8_t voices, float semitones) noexcept;
// Any thread: the vibrato stick up (on) or down: a change raises CONTROL.stick_serial and leaves
// CONTROL.stick_request (1 up, 2 down) for the callback; whether it changed.
bool set_stick_on(bool on) noexcept;

// UI thread: masks read by the callback each frame; no republish.
void set_voice_mutes(uint8_t mask) noexcept;
void set_instrument_mutes(uint64_t set) noexcept;
void set_instrument_solos(uint64_t set) noexcept;
uint8_t voice_mutes() noexcept;
uint64_t instrument_mutes() noexcept;
uint64_t instrument_solos() noexcept;

// UI thread: the chip model (1: 6581); a change raises both chip-rebuild requests, the
// callback's with a chip made as rebuild_chips makes it for it to swap in. Gives the old model.
uint8_t set_chip_model(uint8_t model);
uint8_t chip_model() noexcept;
// UI thread (allocates): both chip-rebuild requests for TRANSPORT_SHARED.chip_model and CONTROL.dac_leakage as they
// stand, the callback's with a chip made here (engine::prepare_chip at the stream's rate), or, when
// the model's filter tables are not built yet, made with them on a thread of its own (the callback
// plays its chip until that one is stored); the store calls it when an installed song changes
// TRANSPORT_SHARED.chip_model. It also starts the other model's tables' build at the lowest
// priority, once. A refused rate leaves the callback's chip as it is (a line on stderr).
void rebuild_chips();
// UI thread: the DAC leakage preference; raises both chip-rebuild requests as above.
void set_dac_leakage(uint8_t preference);
uint8_t dac_leakage() noexcept;

// UI thread: the output pair (first channel; off: all channels), from the next buffer on.
void set_output_pair(bool on, uint16_t first) noexcept;
std::optional<uint16_t> output_pair() noexcept;
// UI thread: copies of the output settings (under their locks) and their switches.
std::optional<std::string> output_device();
std::optional<std::string> interface_name();
bool interface_driver_on() noexcept;
bool low_latency() noexcept;
// UI thread: a copy of SUPERVISOR.open_output and the supervisor's open count.
std::pair<OpenOutput, uint32_t> open_output();
// Any thread: half a buffer plus the device latency, once the callback has measured it.
std::optional<double> output_latency() noexcept;

// UI thread: the scope switches.
void set_scopes_shown(uint8_t on) noexcept;
void set_scope_mode(uint8_t mode) noexcept;
// UI thread: the frame tap, engine::FRAME_FEED.scope_frames_on: while on, the callback keeps its newest
// frame records for the scope thread; switching it on raises engine::SCOPE_READOUTS.chip_settled, so the scope
// thread's chips start afresh.
void set_scope_frames(bool on) noexcept;
// UI thread: while closed, no frame is recorded; a change empties the recorded frames
// (clear_signal_rings).
void set_signal_path_open(bool on);

// ---- The device layer ------------------------------------------------------------------------

// UI thread: the interface drivers that can play, as the supervisor listed them when it last
// opened the interface-driver host (engine::SUPERVISOR.driver_list); empty until it has.
std::vector<std::string> driver_list();

// ---- Live chords -----------------------------------------------------------------------------

// Any thread but the audio thread: a voice's chord for the live arpeggio (callback.h).
using engine::ArpChord;
using engine::post_arp_chord;

// ---- Test resets -----------------------------------------------------------------------------

// UI thread, with no engine thread running (the callback, the supervisor, the scope thread):
// every owned engine struct back to the state a test starts from. Every request, transport
// value (the chip model too), live-input voice set and slot, live chord, recording switch,
// metronome and export-audition setting the callback reads; what the callback wrote (playhead,
// registers, readouts, raster statistics, timeline, heard log, peak pairs) and the scope
// thread's rings, back to nothing played; the frame feeds closed and their rings emptied; the
// published image and its build's results (PUBLISHED; its serials go on counting); the output's
// state (engine::OUTPUT_STATE) and the supervisor's settings and what it opened
// (engine::SUPERVISOR). The running program never calls it: a new song keeps the output.
void reset_requests();

}  // namespace lib
