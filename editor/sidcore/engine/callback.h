// The audio callback: takes the requests the views left in process-wide flags and slots, runs
// the live player frame by frame, clocks the SID chip between the logged writes, mixes the
// metronome, fades and stores samples in the device's format.
//
// Thread contract: a PlaybackState is made on the UI thread (make_playback_state, which
// allocates and reserves everything) and then belongs to the thread that calls stream_callback
// (the device's callback thread or the supervisor's clock). stream_callback never waits (only
// try-locks), never allocates after its first buffers, never frees an image (they go back
// through the retire ring) and never throws or ends the process: a fault stops playback and
// sets the status line.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/count_in.h"
#include "sidcore/engine/export_audition.h"
#include "sidcore/engine/frame_record.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/engine/metro.h"
#include "sidcore/engine/playback_readouts.h"
#include "sidcore/engine/preview_ring.h"
#include "sidcore/publish/publish.h"

struct sid_chip;

namespace engine {

// Requests and readouts of the callback not yet held by the store's publish layer.
inline std::atomic<uint8_t> RESTART_REQUEST{0};
inline std::atomic<uint8_t> HARD_STOP{0};
inline std::atomic<uint8_t> REWIND_REQUEST{0};
inline std::atomic<uint8_t> SILENCE_REQUEST{0};
inline std::atomic<uint8_t> KEYS_VOICES{0};
inline std::atomic<uint8_t> VOICE_MUTES{0};
inline std::atomic<uint64_t> INSTRUMENT_MUTES{0};
inline std::atomic<uint64_t> INSTRUMENT_SOLOS{0};
inline std::atomic<uint8_t> FILE_PREVIEW{0};  // 1 fade in, 2 fade out, 0 off
inline std::atomic<uint32_t> OUTPUT_PAIR{0xFFFFFFFF};
inline std::atomic<uint32_t> PLAY_TICK{0};
inline std::atomic<float> TICK_FRACTION{0};
inline std::atomic<float> OUTPUT_PEAK{0};
inline std::atomic<float> OUTPUT_LATENCY{0};
inline std::array<std::atomic<uint8_t>, 25> SID_NOW{};
inline std::atomic<uint8_t> PLAYBACK_ENDED{0};
// The file window's preview samples: one producer (the UI side), the callback consumes.
inline PreviewRing FILE_PREVIEW_QUEUE;

// Live notes, per voice, as the control side leaves them.
struct LiveNoteSlot {
  std::atomic<uint16_t> note_instr{0};  // note << 8 | song instrument
  std::atomic<uint8_t> legato{0};
  std::atomic<uint8_t> held{0};
  std::atomic<uint8_t> new_event{0};
  std::atomic<uint8_t> release{0};
  std::atomic<uint8_t> arp_request{0};
};
inline std::array<LiveNoteSlot, 3> LIVE_NOTE;

// Stand-in for the MIDI input's chords until it exists: the chord record of one voice, stored
// with post_arp_chord under ARP_CHORDS, which the callback only try-locks.
struct ArpChord {
  bool present = false;
  std::array<uint8_t, 16> notes{};
  uint8_t count = 0;
  uint8_t order = 0;
};
inline Slot<std::array<ArpChord, 3>> ARP_CHORDS;
// Any thread but the audio thread: stores a voice's chord (none: absent) and raises its request.
void post_arp_chord(uint8_t voice, std::span<const uint8_t> notes, uint8_t order, bool present,
                    bool notify);

// Stand-in for the MIDI file probe's part until the importer has it.
struct MidiPart {
  uint64_t most_at_once = 0;
  bool chords = false;
};

enum class SampleFormat : uint8_t { f32, i16, u16, i32, i24 };

struct PlaybackState {
  sid_chip* sid = nullptr;
  std::unique_ptr<LivePlayer> player;  // reserved, loaded or not
  bool has_player = false;
  ImageRef retiring;  // an image waiting for room in the retire ring

  uint64_t rate = 48'000;
  double rate_f = 48'000;
  uint64_t channels = 2;
  double samples_per_frame = 0;
  float fade_step = 0;
  uint32_t clock_chunk = 0;
  float gain = 0;
  float target = 0;
  uint8_t prev_transport = 0;
  uint64_t samples_out = 0;
  float preview_gain = 0;

  // The frame being clocked.
  std::vector<RegWrite> writes;  // reserved
  std::array<MuteEntry, 17> mutes{};
  std::size_t mute_count = 0;
  std::array<VoiceEntry, 17> entries{};
  std::size_t entry_count = 0;
  uint64_t base = 0;
  std::size_t next = 0;
  uint32_t cycle = kFrameCycles;
  std::array<uint8_t, 25> regs{};
  // Writes made outside the play routine (init, seek, releases, live notes) since the last
  // frame, and those that lead the frame being clocked; at most 64 each are kept for the record.
  std::array<RegWrite, 64> pre_pending{};
  std::size_t pre_pending_count = 0;
  std::array<RegWrite, 64> frame_pre{};
  std::size_t frame_pre_count = 0;
  // The frame's output samples (for its record's step figures), its record and whether it went.
  std::array<int16_t, 2048> frame_samples{};
  std::size_t frame_sample_count = 0;
  FrameRecord record;
  bool published = true;
  uint16_t last_frame_sample = 0;
  uint8_t started_voices = 0;  // voices live notes started since the frame began
  uint8_t restart_mask = 0;    // the same, for the frame being clocked
  bool advancing = false;      // the frame being prepared advances the song
  uint8_t idle_voices = 0;     // while the song holds: sounding play-along voices

  // Mono samples rendered and not yet output.
  std::vector<int16_t> queue;  // fixed ring storage
  std::size_t q_head = 0, q_len = 0;
  std::array<int16_t, 4096> scratch{};

  Metronome metro;
  // The exported PSID played in place of the live player, and the registers it last wrote.
  ExportAudition audition;
  std::array<uint8_t, 25> audition_regs{};
  // The count-in being played: its plan, whether it runs and its frame counter.
  CountInPlan count_in;
  bool counting = false;
  uint32_t count_frame = 0;
  uint32_t last_tick = 0xFFFFFFFF, frames_in_tick = 0, frames_per_tick = 6;

  // The last fault or refusal, as one status line (also written to standard error).
  std::array<char, 200> status{};
  std::atomic<uint32_t> status_serial{0};

  PlaybackState() = default;
  PlaybackState(const PlaybackState&) = delete;
  PlaybackState& operator=(const PlaybackState&) = delete;
  ~PlaybackState();
};

// The settle chunk of a rate: the most cycles one chip call clocks (at most 4,094 samples).
inline uint32_t settle_chunk(uint64_t rate) {
  return static_cast<uint32_t>(4'033'605'312ull / (rate == 0 ? 1 : rate));
}

// UI thread: a state for a stream at `rate` with `channels`, its chip the given model (1: 6581)
// and filter; the chip's refusal of the rate comes back as text.
morvane::Result<std::unique_ptr<PlaybackState>> make_playback_state(uint64_t rate,
                                                                    uint64_t channels,
                                                                    int chip_model);

// Audio thread: fills `buffer` (frames x channels interleaved values of the format).
void stream_callback(PlaybackState& state, SampleFormat format, void* buffer, std::size_t samples,
                     bool latency_known, double latency_seconds) noexcept;

// Any thread: the state's status line (empty when none).
std::string status_line(const PlaybackState& state);

// Audio thread: one mixed value in [-1, 1] in a format's sample; and a format's silence.
void store_sample(SampleFormat format, void* buffer, std::size_t index, float x) noexcept;

}  // namespace engine
