/*
 * Plays one note of one instrument in a stripped copy of a song and records, frame by frame, the
 * register writes, player lanes, chip state and audio. The copy is built into an embedded player
 * image, and each frame it plays is replayed through an emulated chip. When the caller gives no
 * hold length, a probing run first works one out from how the instrument behaves, and a second run
 * records the note with it. The recording's query methods then cut out spans of frames or cycles;
 * the audio query needs the block peaks built beforehand.
 */
#include "sidcore/render/analysis/still.h"
#include "sidcore/base/pal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/image/image.h"

namespace lib {
namespace {

constexpr uint32_t kSteps = 255;

// Pattern 0 holds the note at step 2 and its note-off at step 2 + hold; pattern 1 stays empty.
// hold must not exceed 252, or the note-off would fall outside the 255 steps; the runs started
// here use at most 64.
Song held_note_song(const Song& song, uint8_t instrument, uint8_t note, uint32_t hold, uint64_t voice) {
  Song s = song;
  s.pool.assign(2, std::vector<uint8_t>(kSteps * STEP_BYTES, 0));
  s.pool[0][2 * STEP_BYTES] = note;
  s.pool[0][2 * STEP_BYTES + 2] = instrument;
  s.pool[0][(2 + std::max<uint32_t>(hold, 1)) * STEP_BYTES] = PatternStep::NOTE_OFF;
  s.cmds.assign(2, std::vector<uint8_t>(kSteps * CMD_BYTES, 0));
  s.wheels.clear();
  for (auto& clips : s.arrangement) clips.clear();
  // Ten clips of the empty pattern follow the note's own, starting at 255 to 2550, so the song
  // carries on while the release dies away.
  for (uint32_t k = 0; k <= 10; ++k) {
    ClipInst c;
    c.start = kSteps * k;
    c.seq = k == 0 ? 0 : 1;
    s.arrangement[std::min<uint64_t>(voice, 2)].push_back(c);
  }
  for (auto& lane : s.automation) lane.clear();
  s.loop_on = false;
  return s;
}

// Ties the chip to the scope of the run, so an early error return also destroys it.
struct Chip {
  sid_chip* sid = sid_create();
  ~Chip() { sid_destroy(sid); }
};

}  // namespace

// A probe ends when the gate falls or the instrument starts repeating itself; a recording ends
// after four silent frames in a row. Reaching the frame limit is not an error here, so the caller
// must check note_began. Build failures, player faults and a stop request come back as text.
std::variant<HeldNoteRun, std::string> run_held_note(const Song& song, const std::string& pack_text,
                                                     uint8_t instrument, uint8_t note, uint32_t hold,
                                                     uint64_t voice, bool probe, const std::atomic<bool>& stop) {
  voice = std::min<uint64_t>(voice, 2);
  const Song copy = held_note_song(song, instrument, note, hold, voice);
  // The embedded player, as the preview plays it.
  auto image = pack3::PlayerImage::build_quiet(copy, pack3::PackOptions::for_song(copy, pack_text), 0x0800,
                                               pack3::default_main_pass(), pack3::SourceChoice::embedded);
  if (!image) return image.error();
  auto made = engine::LivePlayer::for_image(engine::ImageRef(std::make_shared<const pack3::PlayerImage>(std::move(*image))));
  if (!made) return made.error();
  engine::LivePlayer& player = **made;
  player.restart();

  Chip chip;
  if (!chip.sid) return std::string("out of memory for the held note's chip");
  sid_set_noise_bits(chip.sid, 2);
  const uint8_t dac = lib::dac_leakage();
  const int model = copy.params.sid_model == 1 ? 1 : 2;
  // A leakage setting of 1 or 2 forces the flag on or off; any other value leaves it to the model,
  // on for model 1 and off for model 2.
  sid_set_dac_flag(chip.sid, dac == 1 ? 1 : dac == 2 ? 0 : model == 1 ? 1 : 0);
  sid_set_chip_model(chip.sid, model);
  (void)sid_set_sampling(chip.sid, still::kClockHz, still::kRate, 1);
  engine::settle_sid(chip.sid, still::kClockChunk);
  std::array<uint8_t, 25> shadow{};
  std::vector<int16_t> scratch(4096);

  HeldNoteRun out;
  still::StillRun& r = out.recorded;
  std::optional<uint64_t> note_frame;
  std::array<std::set<std::pair<uint8_t, uint8_t>>, 5> visited;
  uint32_t quiet = 0;
  for (uint64_t i = 0;; ++i) {
    if (r.frames.size() >= still::kFrameLimit) break;
    if (stop.load()) return std::string("the run was stopped");
    player.play_frame();
    if (!player.fault().empty()) return std::string(player.fault());

    const engine::FrameRecord rec = still::frame_record(player.writes(), player.frame_start(), player.regs());
    const still::ChipFrame points = replay_frame(rec, chip.sid, shadow, scratch, still::kClockChunk, &r.audio);

    const auto& mine = points[voice];
    const bool gate = std::any_of(mine.begin(), mine.end(), [](const still::ChipPoint& p) { return p.control & 1; });
    const uint8_t env3 = mine[127].envelope, env_state = mine[127].envelope_state, sustain = mine[127].sustain;

    // Each lane as the frame its step plays: the frames view tells the held frames by comparing
    // a frame's readout with the next one's.
    const engine::PlayerReadout state = engine::read_voice_state(player, false);
    const engine::VoiceReadout& vs = state.voices[voice];
    std::array<std::optional<std::pair<uint8_t, uint8_t>>, 5> readers;
    if (vs.wave) readers[0] = std::make_pair(vs.wave->pointer, vs.wave->time);
    if (vs.pulse) readers[1] = std::make_pair(vs.pulse->pointer, vs.pulse->timer);
    if (vs.vibrato) readers[2] = std::make_pair(vs.vibrato->pointer, vs.vibrato->timer);
    if (vs.arp) readers[3] = std::make_pair(vs.arp->pointer, vs.arp->timer);
    if (state.filter) readers[4] = std::make_pair(state.filter->lane.pointer, state.filter->lane.timer);
    bool all_seen = true;
    // insert tells whether a position is new, so all_seen survives only if each active lane is
    // somewhere it has been before. A lane with no readout does not hold it back.
    for (std::size_t k = 0; k < readers.size(); ++k)
      if (readers[k] && visited[k].insert(*readers[k]).second) all_seen = false;

    const uint32_t step = player.steps_started();
    // lanes, frames and chip grow together, so one index means the same frame in all three; run()
    // looks up the note's step in lanes this way.
    r.lanes.push_back({vs, state.filter, step, uint8_t(gate ? 1 : 0)});
    r.frames.push_back(rec);
    r.chip.push_back(points);
    if (gate && !r.gate_on_frame) r.gate_on_frame = i;
    // The note is at step index 2, so it begins when the count of started steps reaches 3.
    // Positions from before it are forgotten, or the empty steps could pass for repeats of the
    // instrument.
    if (!note_frame && step >= 3) {
      note_frame = i;
      for (auto& v : visited) v.clear();
    }
    if (!note_frame) continue;
    if (probe) {
      const bool own_gate_end = r.gate_on_frame && i > *r.gate_on_frame && !gate;
      // Repeating lanes are not enough while the gate is on: the envelope must also be at zero, or
      // in state 1 and no higher than its sustain level.
      const bool settled = i > *note_frame && all_seen &&
                           (!gate || env3 == 0 || (env_state == 1 && env3 <= sustain));
      if (own_gate_end || settled) break;
    } else {
      // With hold 4 the note-off is at step index 6, the seventh step started, so silence counts
      // only from step 7. One frame that is not quiet restarts the count.
      const bool is_quiet = !gate && step > hold + 2 && env3 == 0;
      quiet = is_quiet ? quiet + 1 : 0;
      if (quiet >= 4) break;
    }
  }
  // Without a note note_frame falls back to 0, which is also a valid index, so this flag tells the
  // two apart.
  out.note_began = note_frame.has_value();
  r.note_frame = note_frame.value_or(0);
  r.voice = voice;
  r.hold = hold;
  r.instrument = instrument;
  r.note = note;
  return out;
}

}  // namespace lib

namespace still {

// Packs a frame's writes into a fixed-size record: register in the low byte, value in the high
// byte, so 0x41 to register 4 is 0x4104. Registers from 25 up are ignored; valid writes beyond
// kEntries are only counted, in left_out, which stops at 255.
engine::FrameRecord frame_record(std::span<const engine::RegWrite> writes, uint64_t frame_start,
                                 const std::array<uint8_t, 25>& regs) {
  engine::FrameRecord rec;
  std::size_t total = 0;
  for (const engine::RegWrite& w : writes) {
    if (w.reg >= 25) continue;
    ++total;
    if (rec.count >= engine::FrameRecord::kEntries) continue;
    // A write stamped before the frame start gets offset 0 instead of wrapping round to a huge
    // unsigned value.
    const uint64_t off = w.cycle > frame_start ? w.cycle - frame_start : 0;
    rec.regval[rec.count] = uint16_t(w.reg | (uint16_t(w.value) << 8));
    rec.cycle[rec.count] = uint16_t(std::min<uint64_t>(off, 65535));
    ++rec.count;
  }
  rec.left_out = uint8_t(std::min<std::size_t>(total - rec.count, 255));
  rec.regs = regs;
  return rec;
}

// Call once per recording, since each call drops more samples. The drop comes before the peaks so
// that pair k covers samples from 64 k in the final audio; 150 samples give three pairs, the last
// over 22.
void finish_audio(StillRun& r) {
  r.audio.erase(r.audio.begin(), r.audio.begin() + std::ptrdiff_t(std::min(kDroppedSamples, r.audio.size())));
  r.audio_peaks.clear();
  for (std::size_t i = 0; i < r.audio.size(); i += 64) {
    const auto b = r.audio.begin() + std::ptrdiff_t(i);
    const auto e = r.audio.begin() + std::ptrdiff_t(std::min(i + 64, r.audio.size()));
    const auto [lo, hi] = std::minmax_element(b, e);
    r.audio_peaks.push_back({*lo, *hi});
  }
}

std::variant<StillRun, std::string> run(const Song& song, const std::string& pack_text, uint8_t instrument,
                                        uint8_t note, std::optional<uint32_t> hold, uint64_t voice,
                                        const std::atomic<bool>& stop) {
  voice = std::min<uint64_t>(voice, 2);
  uint32_t h = 1;
  bool auto_hold = false;
  if (hold) {
    h = std::clamp<uint32_t>(*hold, 1, 64);
  } else {
    auto probe = lib::run_held_note(song, pack_text, instrument, note, 64, voice, true, stop);
    if (auto* s = std::get_if<std::string>(&probe)) return *s;
    const lib::HeldNoteRun& p = std::get<lib::HeldNoteRun>(probe);
    if (p.note_began && !p.recorded.lanes.empty()) {
      const uint32_t last = p.recorded.lanes.back().step, at_note = p.recorded.lanes[p.recorded.note_frame].step;
      // The hold covers the note's own step through the last one probed: a note at step 3 and a
      // probe ending at step 7 give 5. If the probe never reached the note, h stays 1.
      h = std::clamp<uint32_t>((last > at_note ? last - at_note : 0) + 1, 1, 64);
    }
    auto_hold = true;
  }
  auto made = lib::run_held_note(song, pack_text, instrument, note, h, voice, false, stop);
  if (auto* s = std::get_if<std::string>(&made)) return *s;
  lib::HeldNoteRun& m = std::get<lib::HeldNoteRun>(made);
  if (!m.note_began) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", instrument);
    return std::string("instrument $") + hex + ": the note's tick never came round inside " +
           std::to_string(kFrameLimit) + " frames";
  }
  StillRun r = std::move(m.recorded);
  finish_audio(r);
  // gate_off_frame stays unset if the gate never rose or was still on in the last frame.
  if (r.gate_on_frame)
    for (uint64_t f = *r.gate_on_frame + 1; f < r.lanes.size(); ++f)
      if (!r.lanes[f].gate) {
        r.gate_off_frame = f;
        break;
      }
  r.hold = h;
  r.auto_hold = auto_hold;
  return r;
}

// Starts up to three frames before the note and runs to the end: note frame 6 of 40 frames gives 3
// and 37. The length is at least 1 even for an empty recording.
std::pair<uint64_t, float> StillRun::view_span() const {
  const uint64_t first = note_frame < 3 ? 0 : note_frame - 3;
  const double n = frames.size() > first ? double(frames.size() - first) : 0.0;
  return {first, float(std::max(n, 1.0))};
}

namespace {
// Frame indices first, first + 1, ... at most `count`, not past the last frame.
uint64_t span_end(uint64_t first, float count, std::size_t frames) {
  // The result is an exclusive end, and equals first when nothing is to be shown. first 10, count
  // 2.5 and 11 frames give 11.
  if (first >= frames || !(count > 0)) return first;
  const double c = std::floor(double(count));
  return first + uint64_t(std::min<double>(c, double(frames - first)));
}
}  // namespace

std::vector<ChipPoint> StillRun::voice_trace(uint64_t first, float count, uint64_t v, uint32_t stride) const {
  std::vector<ChipPoint> out;
  if (v >= 3) return out;
  const uint32_t d = stride == 0 ? 1 : stride;
  // The stride restarts in each frame: 48 takes points 0, 48 and 96 of each one.
  for (uint64_t f = first; f < span_end(first, count, chip.size()); ++f)
    for (uint32_t j = 0; j < 128; j += d) out.push_back(chip[f][v][j]);
  return out;
}

std::vector<Write> StillRun::writes(uint64_t first, float count) const {
  std::vector<Write> out;
  for (uint64_t f = first; f < span_end(first, count, frames.size()); ++f) {
    const engine::FrameRecord& r = frames[f];
    // Cycles run on across frames, counted from the start of frame first, not from the start of
    // the recording.
    const uint32_t base = uint32_t(f - first) * morvane::kPalFrameCycles;
    for (std::size_t i = 0; i < r.count; ++i) out.push_back({base + r.cycle[i], r.reg(i), r.value(i)});
  }
  return out;
}

std::optional<std::pair<int16_t, int16_t>> StillRun::audio_range(double from_cycle, double to_cycle) const {
  const double a = std::floor(from_cycle * kRate / kClockHz), b = std::floor(to_cycle * kRate / kClockHz);
  const std::size_t i = a > 0 ? std::size_t(a) : 0, f = b > 0 ? std::size_t(b) : 0;
  // Taking at least i + 1 gives a range shorter than a sample one sample to read; only a start
  // past the audio yields nothing.
  const std::size_t end = std::min(audio.size(), std::max(f, i + 1));
  if (i >= end) return std::nullopt;
  int16_t lo = audio[i], hi = audio[i];
  for (std::size_t k = i; k < end;) {
    // Whole aligned blocks come from the stored peaks, the ragged ends sample by sample. For 100
    // to 300, samples 100 to 127 and 256 to 299 are read singly, blocks 2 and 3 from their pairs.
    if (k % 64 == 0 && k + 64 <= end && k / 64 < audio_peaks.size()) {
      lo = std::min(lo, audio_peaks[k / 64].first);
      hi = std::max(hi, audio_peaks[k / 64].second);
      k += 64;
    } else {
      lo = std::min(lo, audio[k]);
      hi = std::max(hi, audio[k]);
      ++k;
    }
  }
  return std::make_pair(lo, hi);
}

}  // namespace still
