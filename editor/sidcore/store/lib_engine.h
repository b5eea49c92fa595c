// The store's engine side: the transport (play, pause, stop, record and the count-in), live
// notes and the instruments they need, the voice masks that change what the image carries, the
// audio output settings, the loop the engine plays, where each voice is, and the tick table.
// These read or republish the song; the setters that only store a value are the engine's
// (engine/control.h), the readouts engine/engine_readouts.h.
//
// Thread contract: UI thread, except where a function says "any thread". Locks are taken one at
// a time and each is released before a republish runs. Slow emulation (the count-in plan) runs
// on a worker thread with a copy of the song; its result is installed by poll_engine_jobs, which
// the window calls once a frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/publish/publish.h"
#include "sidcore/song/song.h"

namespace lib {

// UI thread: marks the calling thread as the UI thread (the window's start-up, and tests). Live
// notes posted from any other thread never republish there.
void mark_ui_thread();
// Any thread: whether the calling thread is the marked UI thread.
bool on_ui_thread();

// UI thread: the engine values a republish reads (the image backend's engine()).
EngineInputs engine_inputs();
// Any thread: the voices given silent clips: take | armed | (keys & voices without clips).
uint8_t silenced_voices(const Song& song);

// ---- Transport ---------------------------------------------------------------------------------

// UI thread: Play. Refused (CONTROL.refused_plays + 1, a clip loop ended) while the song cannot pack.
void start_playback();
// UI thread: Pause (the views call it only while playing).
void pause();
// UI thread: Stop's last step: as pause, rewound to tick 0, stopped.
void stop();
// UI thread: the Record button.
void set_record(bool on);
// Any thread: where a take starts in the song, if anywhere.
std::optional<uint32_t> take_start(const Song& song);
// UI thread: the beats the Record button counts down, none when it shows its dot.
std::optional<uint32_t> count_in_beats_left();
// Any thread: the silent count-in's plan for a song played from tick `from` with a count-in of
// `ticks` ticks, by the real player on a scratch copy; none when it cannot be made.
std::optional<engine::CountInPlan> plan_count_in(const Song& song, uint32_t from,
                                                 uint32_t ticks);
// UI thread, once a frame: installs a count-in plan a worker has finished; gives how many.
std::size_t poll_engine_jobs();
// Any thread: whether a count-in plan is still being worked out.
bool count_in_planning();

// ---- Live notes ----------------------------------------------------------------------------

// Any thread: a live note on a voice (above 2 ignored). An instrument the image lacks is
// prepared at once on the UI thread; from any other thread it is queued for poll_engine_jobs and
// the note posted again once the image holds it. Gives the event's serial (0 ignored).
uint32_t post_live_note(uint8_t voice, uint8_t note, uint8_t instrument, bool legato);
// Any thread: post_live_note only when the instrument is among those prepared for the keys
// (prepare_key_instrument), so nothing is prepared or queued; whether it posted.
bool post_prepared_note(uint8_t voice, uint8_t note, uint8_t instrument, bool legato);
uint32_t live_note_legato(uint8_t voice, uint8_t note, uint8_t instrument);
uint32_t live_note_strike(uint8_t voice, uint8_t note, uint8_t instrument);
// Any thread: a key going up: a release request for the voice.
void live_note_off(uint8_t voice);
// UI thread: includes an instrument no clip plays so live notes can use it; it is taken out
// again when the image with it does not fit. Whether the image now holds it.
bool prepare_key_instrument(uint8_t instrument);
// UI thread: prepare_key_instrument unless the instrument is already kept.
void prepare_instrument(uint8_t instrument);
// Any thread: whether the published image holds the song instrument.
bool image_holds_instrument(uint8_t instrument);

// ---- Voice masks and play options ------------------------------------------------------------

// UI thread: the track headers' R and the play-along keys' voices; republishes when the silenced
// set changes. Give the combined mask of the two.
uint8_t set_record_voices(uint8_t mask);
uint8_t set_keys_voices(uint8_t mask);
// UI thread: the voices a running take records on.
void set_take_voices(uint8_t mask);
// UI thread: the play-along legato voices and the vibrato stick's VIB bytes (p1, p2): a live
// image packs the stick's two command rows from them (none while both are 0), and a change
// republishes such an image.
void set_legato_voices(uint8_t mask);
void set_stick_vibrato(uint8_t p1, uint8_t p2);
// Any thread: the VIB bytes (p1, p2) the vibrato stick plays.
std::array<uint8_t, 2> stick_vibrato() noexcept;

// ---- Audio output settings ---------------------------------------------------------------------

// UI thread: each stops the song and wakes the supervisor when it changes what is opened.
void set_output_device(std::optional<std::string> name);
void set_interface_name(std::optional<std::string> name);
void set_interface_driver(uint8_t on);
void set_low_latency(bool on);

// ---- The loop, positions and the play range ----------------------------------------------------

// UI thread, once a frame: hands the engine its loop and keeps the playback copy long enough.
void sync_locators();

struct VoicePosition {
  int32_t clip = -1;  // index in the voice's arrangement; -1 a rest or past the end
  uint16_t step = 0;
  uint32_t tick = 0;
  bool operator==(const VoicePosition&) const = default;
};
// UI thread: each voice's clip, step and step tick at a tick.
std::array<VoicePosition, 3> voice_positions_at(uint32_t tick);
// UI thread, by an edit whose image is still to be built: resume_pos takes the position the
// readers hold meanwhile (TRANSPORT_SHARED.image_stale): the song's, 0 for a rewind not taken
// yet, and a seek not taken yet keeps its own target, which the callback still goes to.
void hold_play_position();
// UI thread: the tick the listener hears now (a seek or rewind waiting counts as done).
uint32_t heard_playhead_tick(Instant now);
std::array<VoicePosition, 3> playhead_positions();
// UI thread: the tick the transport readout shows.
uint32_t position_readout_tick();
// UI thread: the clip loop's range: the engine loops from `from` back at `to` (CONTROL.clip_loop set
// when from < to) and the locators are synchronised (CONTROL.loop_changed).
void set_clip_loop(uint32_t from, uint32_t to);
// UI thread: F3: plays from `from`, looping back at `to` when from < to (set_clip_loop).
void play_range(uint32_t from, uint32_t to);

// ---- The tick table ----------------------------------------------------------------------------

// UI thread: entries first..first + count (play calls from the song's start to each tick).
std::optional<std::vector<uint32_t>> packed_image_view(uint32_t first, uint32_t count, bool fresh);
// UI thread: a tick's length in frames (always from a table of the current song).
std::optional<double> tick_frames_at(uint32_t tick);
// Any thread: a tick's length in frames from the tick table already built for the current song;
// none when the table is stale or not built that far. Never builds one, so the heard position
// of a key press (TIMELINE_READOUTS.tick_frames_at, installed by `install_tick_lengths`) runs no emulation.
std::optional<double> known_tick_frames(uint32_t tick);
void install_tick_lengths();
// UI thread: seconds from the song's start to a tick.
std::optional<double> tick_time(uint32_t tick, bool fresh);
// Any thread: the play-call starts of the first `ticks` ticks of an image and its calls a frame.
std::optional<std::pair<std::vector<uint32_t>, uint8_t>> tick_frames(
    std::shared_ptr<const BuiltImage> image, uint32_t ticks);
// UI thread: empties the tick table (tests, and the end of the program).
void reset_tick_table();

// ---- Small reads ---------------------------------------------------------------------------

// UI thread: an instrument as the song holds it without the auditioned change.
std::optional<InstrData> instrument_before_audition(std::size_t instrument);
// UI thread: none when the song lays out for export with these settings, else the refusal.
std::optional<std::string> check_export_layout(const ExportSettings& settings);

// UI thread: empties the engine-side state of the store (tests).
void reset_engine_side();

}  // namespace lib
