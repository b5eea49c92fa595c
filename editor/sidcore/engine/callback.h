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
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/count_in.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/export_audition.h"
#include "sidcore/engine/frame_record.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/engine/metro.h"
#include "sidcore/engine/playback_readouts.h"
#include "sidcore/engine/preview_ring.h"
#include "sidcore/publish/publish.h"

struct sid_chip;

namespace engine {

// Live notes, per voice, as the control side leaves them.
struct LiveNoteSlot {
  std::atomic<uint16_t> note_instr{0};  // note << 8 | song instrument
  std::atomic<uint8_t> legato{0};
  std::atomic<uint8_t> held{0};
  std::atomic<uint8_t> new_event{0};
  std::atomic<uint8_t> release{0};
  std::atomic<uint8_t> arp_request{0};
  // Any thread: no key down and nothing waiting.
  void reset() noexcept {
    note_instr = 0;
    for (auto* a : {&legato, &held, &new_event, &release, &arp_request}) a->store(0);
  }
};

// What the player's variables show on a voice after an edited image came in: the note, the
// song instrument and the gate byte.
struct VoiceSounding {
  uint8_t note = 0, instrument = 0, gate = 0;
};
struct VoiceCut {
  uint8_t cut = 0;       // the voices to release
  uint8_t restrike = 0;  // of those, the ones whose key is still down: struck again
};
// Audio thread: of the voices in `mask`, those not sounding exactly their held live note (that
// note, that instrument, gate $FF) are cut; of those, the held ones are struck again.
VoiceCut voices_to_cut(const std::array<VoiceSounding, 3>& voices, uint8_t mask) noexcept;

// The output's peak pairs (min, max of each stretch of max(rate / 256, 1) samples) while the
// scopes are shown: the newest 1,280, and how many were ever published.
struct PeakPairs {
  static constexpr std::size_t kSize = 1280;
  std::array<std::pair<int16_t, int16_t>, kSize> at{};
  uint64_t count = 0;  // pairs ever pushed; the newest is at (count - 1) % kSize
  void push(std::pair<int16_t, int16_t> p) noexcept { at[count++ % kSize] = p; }
  std::size_t held() const noexcept { return count < kSize ? std::size_t(count) : kSize; }
};

// A chip made off the audio thread for a new model or DAC leakage (the model setter allocates):
// the callback swaps it in for its own at its next buffer when it was made for the stream's
// rate, and leaves its old chip here for the preparing side to free.
struct ChipSwap {
  sid_chip* fresh = nullptr;
  uint64_t rate = 0;
  sid_chip* old = nullptr;
  ChipSwap() = default;
  ChipSwap(ChipSwap&& o) noexcept : fresh(o.fresh), rate(o.rate), old(o.old) { o.fresh = o.old = nullptr; }
  ChipSwap& operator=(ChipSwap&& o) noexcept {
    std::swap(fresh, o.fresh);
    std::swap(rate, o.rate);
    std::swap(old, o.old);
    return *this;
  }
  ~ChipSwap();
};
inline Slot<ChipSwap> PREPARED_CHIP;
// The rate of the stream the callback plays (set with its state), for the preparing side.
inline std::atomic<uint64_t> STREAM_RATE{48'000};
// Whether the DAC leaks for a chip model (1: 6581) and a preference (0 by chip, 1 on, 2 off).
constexpr bool dac_leaks(int model, uint8_t preference) {
  return preference == 1 || (preference != 2 && model == 1);
}
// The number of the latest chip request (lib::rebuild_chips counts them): a chip made for an
// earlier one is dropped, not stored.
inline std::atomic<uint64_t> CHIP_REQUEST{0};
// UI thread, or a thread the UI thread started (allocates): a chip of `model` with the
// preference's DAC leakage at `rate`, reset and brought to rest, stored for the callback (a chip it
// has not taken yet is replaced) unless `request` is not 0 and no longer CHIP_REQUEST; frees the
// chip the callback left. The refusal of the rate comes back as text.
morvane::Result<void> prepare_chip(int model, uint8_t dac_preference, uint64_t rate, uint64_t request = 0);
// UI thread: frees the chip the callback left behind, if any.
void collect_old_chip();

// The chord record of one voice for the live arpeggio, stored by the MIDI input with
// post_arp_chord under CALLBACK_REQUESTS.arp_chords, which the callback only try-locks.
struct ArpChord {
  bool present = false;
  std::array<uint8_t, 16> notes{};
  uint8_t count = 0;
  uint8_t order = 0;
};
// Any thread but the audio thread: stores a voice's chord (none: absent) and raises its request.
void post_arp_chord(uint8_t voice, std::span<const uint8_t> notes, uint8_t order, bool present,
                    bool notify);

// What the views and the store ask of the callback's next buffers (the flags are exchanged back
// to 0 by it), the masks it reads every frame, and the live notes and chords. One owned struct;
// reset() (UI thread, the callback not running) leaves no request, no key down and no chord.
struct CallbackRequests {
  ResetAtomic<uint8_t> restart{0};
  ResetAtomic<uint8_t> hard_stop{0};
  ResetAtomic<uint8_t> rewind{0};
  ResetAtomic<uint8_t> silence{0};
  ResetAtomic<uint8_t> keys_voices{0};
  ResetAtomic<uint8_t> voice_mutes{0};
  ResetAtomic<uint64_t> instrument_mutes{0};
  ResetAtomic<uint64_t> instrument_solos{0};
  ResetAtomic<uint8_t> file_preview{0};  // 1 fade in, 2 fade out, 0 off
  ResetAtomic<uint32_t> output_pair{0xFFFFFFFF};
  std::array<LiveNoteSlot, 3> live_note;
  // Per voice: the serial of the newest chord change (drawn from the voice's event counter).
  std::array<std::atomic<uint32_t>, 3> arp_serial{};
  Slot<std::array<ArpChord, 3>> arp_chords;

  void reset() {
    for (auto* a : {&restart, &hard_stop, &rewind, &silence, &keys_voices, &voice_mutes, &file_preview})
      a->reset();
    instrument_mutes.reset();
    instrument_solos.reset();
    output_pair.reset();
    for (LiveNoteSlot& slot : live_note) slot.reset();
    reset_all(arp_serial);
    arp_chords.reset();
  }
};
inline CallbackRequests CALLBACK_REQUESTS;

// What the callback writes for the views each buffer: the playhead, its output level and
// latency, the registers, the end of playback and the output's peak pairs. One owned struct;
// reset() (the callback not running) back to nothing played.
struct CallbackReadouts {
  ResetAtomic<uint32_t> play_tick{0};
  ResetAtomic<float> tick_fraction{0};
  ResetAtomic<float> output_peak{0};
  ResetAtomic<float> output_latency{0};
  std::array<std::atomic<uint8_t>, 25> sid_now{};
  ResetAtomic<uint8_t> playback_ended{0};
  Slot<PeakPairs> output_peaks;
  ResetAtomic<uint64_t> peak_pairs_total{0};

  void reset() {
    play_tick.reset();
    for (auto* a : {&tick_fraction, &output_peak, &output_latency}) a->reset();
    reset_all(sid_now);
    playback_ended.reset();
    output_peaks.reset();
    peak_pairs_total.reset();
  }
};
inline CallbackReadouts CALLBACK_READOUTS;

// The file window's preview samples: one producer (the UI side), the callback consumes.
inline PreviewRing FILE_PREVIEW_QUEUE;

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
  uint64_t standby_quiet = 0;  // samples the play-along voices have waited for keys in silence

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
  bool restarted = false;  // a count-in ended: the next buffer starts the song afresh
  bool sought = false;     // this buffer placed the song anew (a seek)

  // The live pitch bend: the ratio last applied per voice and the newest bend serial seen.
  std::array<float, 3> bend_ratio{1.0f, 1.0f, 1.0f};
  uint32_t bend_serial_seen = 0;

  // The wall-clock timeline: the anchor (the instant sample anchor_sample was being rendered),
  // the sample it was last set at outright, the smoothed output latency in samples, and the
  // marks of played frames and begun steps not yet published.
  std::optional<lib::Instant> anchor;
  uint64_t anchor_sample = 0, resync_sample = 0;
  std::optional<double> latency;
  bool timeline_reset = false;
  uint32_t start_tick = 0;
  uint32_t restart_serial = 0;  // the restart the pending reset announced
  // The played frames' history (TIMELINE_READOUTS.played_frames): the next played frame begins
  // a run (a start, seek or restart; on the restart's step when there is one), the last step
  // the previous one played, and the step a loop back placed the player on, until a step begins.
  bool run_begins = true;
  std::optional<uint32_t> run_step;
  std::optional<uint32_t> last_played_step;
  std::optional<uint32_t> moved_to;
  struct Marks {
    static constexpr std::size_t kSize = 128;
    std::array<lib::Mark, kSize> at{};
    std::size_t first = 0, size = 0;
    void push(lib::Mark m) noexcept {
      if (size == kSize) first = (first + 1) % kSize, --size;
      at[(first + size++) % kSize] = m;
    }
    void keep_newest(std::size_t n) noexcept {
      if (size > n) first = (first + size - n) % kSize, size = n;
    }
    const lib::Mark& operator[](std::size_t i) const noexcept { return at[(first + i) % kSize]; }
    void clear() noexcept { first = size = 0; }
  };
  Marks tick_marks, step_marks;

  // The output's peak pairs not yet published, and the pair being collected.
  PeakPairs peaks_pending;  // count: pairs since the last publication
  int16_t pair_min = 32767, pair_max = -32768;
  uint64_t pair_counter = 0, samples_per_pair = 187, pairs_published = 0;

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

// Audio thread: the frame's `writes` with the live pitch bend (CONTROL.live_bend_semitones on the
// voices of CONTROL.live_bend_voices) into `out`, which is cleared and never grows past its capacity.
// `before` is the register file before the frame, `ratios` the ratios last applied (updated):
// a bent voice's frequency is written again at `base`, and so is a voice returning to its
// true pitch, once.
void apply_live_bend(std::array<float, 3>& ratios, const std::array<uint8_t, 25>& before,
                     std::span<const RegWrite> writes, uint64_t base,
                     std::vector<RegWrite>& out) noexcept;

// Any thread: the state's status line (empty when none).
std::string status_line(const PlaybackState& state);

// Audio thread: one mixed value in [-1, 1] in a format's sample; and a format's silence.
void store_sample(SampleFormat format, void* buffer, std::size_t index, float x) noexcept;

}  // namespace engine
