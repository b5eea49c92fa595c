// The Morvane instrument slot of each combination of instrument, programs and vibrato that a
// GoatTracker note plays.
#include "sidcore/import/goattracker/gt_convert.h"

#include <algorithm>
#include <cstdio>

namespace import::gt {
namespace {

constexpr const char* kNoVibrato =
    "instrument vibratos naming no speed-table row Morvane's vibrato can take (past the table's end, "
    "or a leg or delay past 127 frames): the instrument plays without its vibrato";

using morvane::fail;
using morvane::Result;

enum KeyField { VIB = 0, DELAY = 1, INSTR = 2, WAVE_START = 3, PULSE_START = 4, FILTER_START = 5 };

std::string hex2(uint8_t v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", v);
  return buf;
}

std::string trimmed(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  const std::size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

std::string slot_name(const GtInstrument& in, const InstrumentKey& key) {
  std::string base = trimmed(in.name);
  if (base.empty()) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "i%02u", unsigned(key[INSTR]));
    base = buf;
  }
  std::vector<std::string> parts;
  const uint8_t own_vib = in.vib_delay == 0 ? 0 : in.vib_param;
  if (key[VIB] != own_vib || key[DELAY] != in.vib_delay) parts.push_back("vib" + hex2(key[VIB]));
  if (key[WAVE_START] != in.wave_ptr) parts.push_back("wav" + hex2(key[WAVE_START]));
  if (key[PULSE_START] != in.pulse_ptr) parts.push_back("pul" + hex2(key[PULSE_START]));
  if (key[FILTER_START] != in.filter_ptr) parts.push_back("flt" + hex2(key[FILTER_START]));
  for (const std::string& p : parts) base += "+" + p;
  return base;
}

std::string program_key(const std::vector<PairRow>& rows, std::size_t loop) {
  std::string key = std::to_string(loop) + ':' + std::to_string(rows.size()) + ':';
  for (const PairRow& r : rows) key.append({char(r[0]), char(r[1])});
  return key;
}

const WaveProgram& wave_program(GtConverter& cv, uint8_t start, uint8_t first_wave) {
  const auto id = std::make_pair(start, first_wave);
  if (auto it = cv.wave_cache.find(id); it != cv.wave_cache.end()) return it->second;
  WaveFrames f = wave_frames(cv.song.table_left[WAVE], cv.song.table_right[WAVE], start, first_wave);
  if (f.command_rows > 0)
    tally(cv.lost, "wavetable rows running a command ($F0-$FE): a Morvane waveform program runs no commands",
          f.command_rows);
  if (first_wave == 0)
    tally(cv.changed,
          "instruments with 1stFrame Wave $00, keeping the waveform and the gate: Morvane has no form "
          "for it, so the waveform program's first row stands in",
          1);
  return cv.wave_cache[id] = WaveProgram{std::move(f.rows), f.loop};
}

// The waveform column and the pitch column of a wave program's rows. A row without a waveform
// or a pitch keeps what is in force: on the loop's later passes that is what the loop's end left,
// not what the rows before the loop left, so where the two differ the loop is written out once
// more, with the loop's end carried in, and loops there.
struct WaveColumns {
  std::vector<PairRow> waves, pitches;
  std::size_t loop = 0;
};

WaveColumns wave_columns(const WaveProgram& p) {
  WaveColumns c;
  uint8_t wave = 0;
  PairRow last_pitch{0, 0};
  bool prev_pitched = true;
  // The rows that open the program repeating its first row's pitch: from row 1 up to head_end.
  std::size_t head_end = 1;
  const auto same_pitch = [](const WaveRow& a, const WaveRow& b) {
    return b.has_pitch && a.pitch == b.pitch && a.absolute == b.absolute;
  };
  if (p.rows.size() > 1 && p.rows[1].has_pitch)
    while (head_end < p.rows.size() && same_pitch(p.rows[1], p.rows[head_end])) ++head_end;
  auto fill = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const WaveRow& r = p.rows[i];
      if (r.has_wave) wave = r.wave;
      c.waves.push_back({wave, 0});
      if (r.has_pitch) {
        // A pitch row sets the note again, so no slide or vibrato moves on its frame. The rows
        // that open the program repeating one pitch are each marked as a re-set, so an effect
        // starts after them (the note's first frame and the row after it set the pitch anyway).
        const bool reset = !prev_pitched || (i >= 2 && i < head_end);
        last_pitch = {r.pitch, r.absolute};
        c.pitches.push_back({r.pitch, uint8_t(r.absolute | (reset ? 0x02 : 0))});
      } else {
        c.pitches.push_back(last_pitch);
      }
      prev_pitched = r.has_pitch != 0;
    }
  };
  const std::size_t n = p.rows.size(), loop = std::min(p.loop, n);
  fill(0, n);
  c.loop = loop;
  if (loop >= n) return c;
  fill(loop, n);
  if (std::equal(c.waves.begin() + loop, c.waves.begin() + n, c.waves.begin() + n) &&
      std::equal(c.pitches.begin() + loop, c.pitches.begin() + n, c.pitches.begin() + n)) {
    c.waves.resize(n);
    c.pitches.resize(n);
  } else {
    c.loop = n;
  }
  return c;
}

// The waveform lane and the pitch lane of a wave program.
Result<std::pair<std::size_t, std::size_t>> wave_lanes(GtConverter& cv, const WaveProgram& p) {
  auto [waves, pitches, loop] = wave_columns(p);
  const bool has_pitch = std::any_of(pitches.begin(), pitches.end(),
                                     [](const PairRow& r) { return r != PairRow{0, 0}; });
  auto [wrows, wloop] = split_loop_rows(waves, loop);
  std::string key = "w";
  key += program_key(wrows, wloop);
  std::pair<std::vector<PairRow>, std::size_t> pitch;
  if (has_pitch) {
    pitch = split_loop_rows(pitches, loop);
    key += "|p" + program_key(pitch.first, pitch.second);
  }
  if (auto it = cv.wave_lanes.find(key); it != cv.wave_lanes.end()) return it->second;
  std::size_t pitch_lane = cv.empty_lane;
  if (has_pitch) {
    auto made = add_table_lane(cv, PITCH, pitch.first, pitch.second, 0);
    if (!made) return fail(made.error());
    pitch_lane = *made;
  }
  auto wave_lane = add_table_lane(cv, WAVEFORM, wrows, wloop, 0);
  if (!wave_lane) return fail(wave_lane.error());
  return cv.wave_lanes[key] = {*wave_lane, pitch_lane};
}

}  // namespace

const GtInstrument& instrument_of(const GtSong& song, std::size_t number) {
  return number < song.instruments.size() ? song.instruments[number] : song.instruments.front();
}

InstrumentKey own_key(const GtSong& song, uint8_t number) {
  const GtInstrument& in = instrument_of(song, number);
  return {uint8_t(in.vib_delay != 0 ? in.vib_param : 0), in.vib_delay, number, in.wave_ptr,
          in.pulse_ptr, in.filter_ptr};
}

Result<std::size_t> instrument_slot(GtConverter& cv, const InstrumentKey& key) {
  if (auto it = cv.combo_slots.find(key); it != cv.combo_slots.end()) return it->second;
  const GtInstrument& in = instrument_of(cv.song, key[INSTR]);
  if (cv.combos.size() >= kSlots) {
    if (key[WAVE_START] == in.wave_ptr && key[PULSE_START] == in.pulse_ptr &&
        key[FILTER_START] == in.filter_ptr)
      return fail("too many distinct (instrument,vibrato) base combinations (" +
                  std::to_string(cv.combos.size() + 1) + " > " + std::to_string(kSlots) + " slots)");
    tally(cv.changed, "8XY/9XY/AXY past Morvane's 64 instruments: those notes play their instrument's own tables", 1);
    InstrumentKey own = key;
    own[WAVE_START] = in.wave_ptr;
    own[PULSE_START] = in.pulse_ptr;
    own[FILTER_START] = in.filter_ptr;
    return instrument_slot(cv, own);
  }
  const std::size_t s = cv.combos.size();
  cv.combos.push_back(key);
  cv.combo_slots[key] = s;
  std::size_t pitch_lane = cv.empty_lane, wave_lane = cv.empty_lane;
  if (key[WAVE_START] != 0) {
    const WaveProgram program = wave_program(cv, key[WAVE_START], in.first_wave);
    auto lanes = wave_lanes(cv, program);
    if (!lanes) return fail(lanes.error());
    wave_lane = lanes->first;
    pitch_lane = lanes->second;
  }
  std::size_t pulse_lane = cv.empty_lane, filter_lane = cv.empty_lane;
  if (key[PULSE_START] != 0) {
    auto lane = pulse_program_lane(cv, key[PULSE_START]);
    if (!lane) return fail(lane.error());
    pulse_lane = *lane;
  } else if (cv.pulse_hold) {
    pulse_lane = pulse_hold_lane(cv);
  }
  if (key[FILTER_START] != 0) {
    auto lane = filter_program_lane(cv, key[FILTER_START]);
    if (!lane) return fail(lane.error());
    filter_lane = *lane;
  }
  auto& rec = cv.instr_records[s];
  rec[3] = 1;
  rec[4] = in.ad;
  rec[5] = in.sr;
  rec[8] = 0;
  rec[15] = uint8_t((pulse_lane != cv.empty_lane ? 0x10 : 0) | (key[FILTER_START] ? 0x20 : 0) |
                    (in.gate_timer & 0x40 ? 0x02 : 0) | (in.gate_timer & 0x80 ? 0x40 : 0));
  cv.instr_gt[s] = in.gate_timer & 0x3F;
  cv.instr_fw[s] = in.first_wave;
  if (key[VIB] != 0) {
    // A vibrato naming no usable speed-table row has no vibrato to keep: the slot plays
    // without one (the packer would refuse the stand-in leg of 1 frame), and the report says so.
    const auto vib = speed_vibrato(cv, key[VIB], key[DELAY]);
    if ((vib[0] & 0x7F) < 2) tally(cv.lost, kNoVibrato, 1);
    else cv.instr_vibrato[s] = vib;
  }
  cv.instr_filter[s] = key[FILTER_START];
  cv.instr_lanes[s] = {pitch_lane, wave_lane, pulse_lane, filter_lane, cv.empty_lane};
  cv.names.push_back(slot_name(in, key));
  return s;
}

}  // namespace import::gt
