// The held-note run ("still"): one instrument played on one note and voice through the packed
// player, the live player and a chip of its own, with nothing else in the song, recorded frame by
// frame: the frame's writes, 128 points a frame of each voice's oscillator and envelope, the
// voice's lane readers, the chip's output at 44,100 Hz, and the frames at which the note began and
// the gate rose and fell.
//
// Thread contract: runs on the caller's worker thread on its own song copy, player and chip; the
// stop flag is the only shared state, read once a frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sidcore/engine/frame_record.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/engine/voice_state.h"
#include "sidcore/song/song.h"

namespace still {

inline constexpr uint32_t kFrameLimit = 2400;
inline constexpr uint32_t kClockChunk = 91'464;
inline constexpr uint32_t kRate = 44'100;
inline constexpr double kClockHz = 985'248.6111111111;
inline constexpr std::size_t kDroppedSamples = 37;

using ChipPoint = engine::ReplaySample;
using ChipFrame = engine::ReplayFrame;  // 3 voices x 128 points

struct LaneSnapshot {
  engine::VoiceReadout voice_state;
  std::optional<engine::FilterReadout> filter_state;
  uint32_t step = 0;
  uint8_t gate = 0;
};

struct Write {
  uint32_t time = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
  bool operator==(const Write&) const = default;
};

struct StillRun {
  std::optional<uint64_t> gate_on_frame;
  std::optional<uint64_t> gate_off_frame;
  std::vector<engine::FrameRecord> frames;
  std::vector<ChipFrame> chip;
  std::vector<LaneSnapshot> lanes;
  std::vector<int16_t> audio;
  std::vector<std::pair<int16_t, int16_t>> audio_peaks;
  uint64_t voice = 0;
  uint64_t note_frame = 0;
  uint32_t hold = 1;
  bool auto_hold = false;
  uint8_t instrument = 0;
  uint8_t note = 0;

  // The frames the views fit their window to: from 3 before the note frame, at least one.
  std::pair<uint64_t, float> view_span() const;
  // The voice's points at 0, d, 2d, ... below 128 (d the stride, 1 for 0), frame by frame.
  std::vector<ChipPoint> voice_trace(uint64_t first, float count, uint64_t voice, uint32_t stride) const;
  // Every recorded write of the frames, its time counted from the first frame's start.
  std::vector<Write> writes(uint64_t first, float count) const;
  // The lowest and highest sample over the cycles, none outside the audio.
  std::optional<std::pair<int16_t, int16_t>> audio_range(double from_cycle, double to_cycle) const;
};

// A frame's record from the player's write log: its first 64 writes to the chip, each at its
// cycle from the frame's start (0 before it, at most 65,535), and the register file after it.
engine::FrameRecord frame_record(std::span<const engine::RegWrite> writes, uint64_t frame_start,
                                 const std::array<uint8_t, 25>& regs);
// Drops the run's first 37 samples and makes the 64-sample peaks of the rest.
void finish_audio(StillRun& r);

// The run with the instrument's held note, or the sentence that stops it. `hold`: steps the note
// is held (1 to 64), none to find it with a probe run first.
std::variant<StillRun, std::string> run(const Song& song, const std::string& pack_text, uint8_t instrument,
                                        uint8_t note, std::optional<uint32_t> hold, uint64_t voice,
                                        const std::atomic<bool>& stop);

}  // namespace still

namespace lib {

// One held-note run: complete, or the note never began (both with what was recorded), or the
// sentence that stopped it.
struct HeldNoteRun {
  still::StillRun recorded;
  bool note_began = false;
};
std::variant<HeldNoteRun, std::string> run_held_note(const Song& song, const std::string& pack_text,
                                                     uint8_t instrument, uint8_t note, uint32_t hold,
                                                     uint64_t voice, bool probe, const std::atomic<bool>& stop);

}  // namespace lib
