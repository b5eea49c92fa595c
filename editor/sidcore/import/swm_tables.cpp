// SID-Wizard table programs: each instrument's wave, pulse and filter tables run frame by frame
// as the SID-Wizard player steps them, squeezed, laid into the flat tables and made lanes.
#include <algorithm>

#include "sidcore/import/swm_convert.h"

namespace import::swm {
namespace {

using morvane::fail;
using morvane::Result;

// Steps an instrument's tables into one row a frame, folds those rows with squeeze_rows and copies
// them into the shared columns of SwmConversion. The three program functions take the same path:
// look in the cache, run the table, check that the rows fit, write them at the `fill` cursor, move
// the cursor on and intern a lane that points at them. Pulse programs leave that path when
// `pulse_curves` is set, since their lane then carries its own curve rows and takes no column
// space. lane_json reads a finished lane back out of the columns.
constexpr uint16_t kLadder[203] = {
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     1,     1,     1,     1,     1,
    1,     1,     1,     1,     1,     1,     1,     2,     2,     2,     2,     2,     2,     2,     3,     3,
    3,     3,     3,     4,     4,     4,     4,     5,     5,     5,     6,     6,     6,     7,     7,     8,
    8,     9,     9,     10,    10,    11,    12,    13,    13,    14,    15,    16,    17,    18,    19,    20,
    21,    23,    24,    26,    27,    29,    31,    32,    34,    36,    39,    41,    43,    46,    49,    52,
    55,    58,    62,    65,    69,    73,    78,    82,    87,    92,    98,    104,   110,   117,   124,   131,
    139,   147,   156,   165,   175,   185,   196,   208,   221,   234,   248,   263,   278,   295,   312,   331,
    350,   371,   393,   417,   442,   468,   496,   525,   556,   590,   625,   662,   701,   743,   787,   834,
    884,   936,   992,   1051,  1113,  1180,  1250,  1324,  1403,  1486,  1575,  1668,  1768,  1873,  1984,  2102,
    2227,  2360,  2500,  2649,  2806,  2973,  3150,  3337,  3536,  3746,  3969,  4205,  4455,  4720,  5000,  5298,
    5613,  5946,  6300,  6675,  7072,  7492,  7938,  8410,  8910,  9440,  10001, 10596, 11226, 11893, 12600, 13350,
    14144, 14985, 15876, 16820, 17820, 18880, 20002, 21192, 22452, 23787, 25201, 26700, 28288, 29970, 31752, 33640,
    35640, 37760, 40005, 42384, 44904, 47574, 50403, 53400, 56576, 59940, 63504,
};

// Has static lifetime because body_of returns a reference to it for instrument 0 and for numbers
// past the list.
const std::vector<uint8_t> kNoBody;

// The most bytes one cutoff program may take: a page of the player's filter table.
constexpr std::size_t kFilterProgramBytes = 255;

// Keeps the low 8 bits and turns 127 into 126, so 127 never appears in a pulse or cutoff row.
uint8_t top8(uint32_t v) {
  const uint8_t b = uint8_t(v & 0xFF);
  return b == 127 ? 126 : b;
}

// `s` is the first row and `e` the one after the last.
std::vector<uint8_t> column(const SwmConversion& cv, Column c, uint32_t s, uint32_t e) {
  return {cv.cols[c].begin() + s, cv.cols[c].begin() + e};
}

// A pulse or filter table run from offset `o` one frame a row, up to 512 rows: $FF ends it and
// $FE jumps (the last value then held), a row with bit 7 set `set`s the value from its two
// bytes, any other row `step`s it by its second byte on the first b0 of its b0 + 1 frames. Each
// frame's row is `value()`; a frame met again closes the loop there.
template <class Row, class Set, class Step, class Value>
Frames<Row> run_table(std::span<const uint8_t> body, std::size_t o, Set set, Step step, Value value) {
  Frames<Row> out;
  // Keyed by table offset and frame within the row, not by the value. A loop whose steps add up to
  // a drift therefore repeats the values of its first pass.
  std::map<std::pair<std::size_t, uint32_t>, std::size_t> seen;
  auto finish = [&] {
    out.rows.push_back(value());
    out.loop = out.rows.size() - 1;
  };
  for (uint32_t jumps = 0; out.rows.size() < 512;) {
    if (o >= body.size() || body[o] == 0xFF) return finish(), out;
    if (body[o] == 0xFE) {
      // A jump with no target byte or onto itself holds the value. Jumps add no rows, so the
      // 512-row bound could not stop two jumps that point at each other; the count of 64 does.
      if (o + 1 >= body.size() || body[o + 1] == o || ++jumps > 64) return finish(), out;
      o = body[o + 1];
      continue;
    }
    const uint8_t b0 = body[o], b1 = o + 1 < body.size() ? body[o + 1] : 0;
    const uint32_t frames = (b0 & 0x80) ? 1 : uint32_t(b0) + 1;
    if (b0 & 0x80) set(b0, b1);
    for (uint32_t f = 0; f < frames; ++f) {
      if (auto it = seen.find({o, f}); it != seen.end()) {
        out.loop = it->second;
        return out;
      }
      seen[{o, f}] = out.rows.size();
      // The last of the b0 + 1 frames holds. In a pulse table, the rows $84 $00 and $02 $10 give
      // width $400, then $410, $420, $420, so the frames read 64, 65, 66, 66; a following $FF adds
      // one more 66 and loops on it.
      if (!(b0 & 0x80) && f < b0) step(b1);
      out.rows.push_back(value());
      if (out.rows.size() >= 512) break;
    }
    o += 3;
  }
  // Reached when 512 rows are full: the last one is held.
  out.loop = out.rows.size() - 1;
  return out;
}

}  // namespace

// Indexes past the table read its last entry, so ladder(300) is 63504.
uint16_t ladder(std::size_t j) { return kLadder[std::min<std::size_t>(j, 202)]; }

const std::vector<uint8_t>& body_of(const SwmFile& f, uint32_t instrument) {
  if (instrument == 0 || instrument >= f.instruments.size()) return kNoBody;
  return f.instruments[instrument].body;
}

// The offset in byte 10 must lie past the 16 leading bytes and inside the body, and the table must
// not open with its end mark. It tests the table's first row, not the start row a key asks for.
bool has_pulse_table(std::span<const uint8_t> body) {
  return body.size() > 10 && body[10] >= 16 && body[10] < body.size() && body[body[10]] != 0xFF;
}

// 0 means no filter table, 1 a table whose first byte is 0, and 2 any other table. instrument_slot
// builds a filter program just for 2.
uint8_t filter_status_of(std::span<const uint8_t> body) {
  if (body.size() < 12 || body[11] < 16 || body[11] >= body.size() || body[body[11]] == 0xFF) return 0;
  return body[body[11]] == 0 ? 1 : 2;
}

WaveRun run_wave_table(std::span<const uint8_t> body, uint8_t start, uint8_t chord, uint32_t repeat,
                       std::span<const uint8_t> chords) {
  WaveRun out;
  // Frame 0 comes before the table: it has waveform $01, or byte 15 when bit 3 of byte 0 is set,
  // at pitch 0. Pushing it here also means rows.back() has something to read further down.
  uint8_t wave = 0x01;
  if (body.empty()) wave = 0xFF;
  else if (body[0] & 0x08) wave = body.size() >= 16 ? body[15] : 0xFF;
  uint8_t pitch = 0, fixed = 0;
  out.rows.push_back({wave, 0, 0});
  // The chord's start: after the (chord - 1)-th $7E/$7F byte.
  std::size_t chord_start = 0;
  // Chords count from 1, and 0 also means the first. With the table 0, 4, 7, $7E, 0, 3, 7, $7F,
  // chord 2 starts at index 4. A chord past the last one starts at the table's end, and its rows
  // play pitch 0.
  if (chord > 1) {
    uint32_t seen = 0;
    chord_start = chords.size();
    for (std::size_t i = 0; i < chords.size(); ++i)
      if (chords[i] == 0x7E || chords[i] == 0x7F)
        if (++seen == uint32_t(chord) - 1) {
          chord_start = i + 1;
          break;
        }
  }
  std::size_t chord_pos = chord_start;
  // The chord position belongs to the key, since the same table row met at another chord note
  // sounds different and is no loop yet.
  std::map<std::tuple<std::size_t, uint32_t, std::size_t>, std::size_t> seen;
  std::size_t o = 16 + 3 * std::size_t(start);
  auto hold_last = [&] { out.loop = out.rows.size() - 1; };
  auto end_once_more = [&] {
    out.rows.push_back(out.rows.back());
    hold_last();
  };
  // The pass count is needed besides the row limit: a $7E chord row with no extra frames adds
  // nothing, so a jump back to it could go round without the run growing.
  for (uint32_t guard = 0; guard < 4096; ++guard) {
    if (out.rows.size() >= 256) return hold_last(), out;
    if (o >= body.size() || body[o] == 0xFF) return end_once_more(), out;
    // A jump takes no frame; the row it leads to is read in the same pass. A jump onto itself
    // holds the last row, while one to an end mark or past the body adds that row once more first.
    if (body[o] == 0xFE) {
      const std::size_t t = o + 1 < body.size() ? body[o + 1] : 16;
      if (t == o) return hold_last(), out;
      if (t >= body.size() || body[t] == 0xFF) return end_once_more(), out;
      o = t;
    }
    const uint8_t W = body[o];
    const uint8_t N = o + 1 < body.size() ? body[o + 1] : 0x80;
    const uint8_t D = o + 2 < body.size() ? body[o + 2] : 0;
    // Below $10 the byte keeps the waveform and counts extra frames, so $03 lasts 4 frames. From
    // $10 up it is a new waveform, held for `repeat` extra frames: $41 with repeat 2 lasts 3.
    uint32_t extra = W;
    if (W >= 0x10) wave = W, extra = repeat;
    bool own_row = true;
    // $80, or a missing byte, leaves the pitch alone. $81 to $DF set a fixed note, so $B0 stores
    // $30 with the fixed flag. $7F takes the chord's next note, and other values are stored as
    // they are with the flag cleared.
    if (N == 0x80) {
    } else if (N >= 0x81 && N <= 0xDF) {
      pitch = N & 0x7F, fixed = 1;
    } else if (N == 0x7F) {
      fixed = 0;
      if (chord_pos >= chords.size()) chord_pos = chord_start;
      const uint8_t c = chord_pos < chords.size() ? chords[chord_pos] : 0;
      if (chord_pos >= chords.size()) {
        pitch = 0;
      } else if (c == 0x7E) {
        // $7E goes back to the chord's start and gives up the row's own frame, so just the extra
        // frames remain, on the previous pitch. With repeat 2 the chord's last note lasts 3 + 2
        // frames. $7F instead plays the first note at once and moves on to the second.
        chord_pos = chord_start;
        own_row = false;
      } else if (c == 0x7F) {
        pitch = chord_start < chords.size() ? chords[chord_start] & 0x7F : 0;
        chord_pos = chord_start + 1;
      } else {
        pitch = c & 0x7F;
        ++chord_pos;
      }
    } else {
      pitch = N, fixed = 0;
    }
    if (D != 0 && D != 0xFF && N != 0x7F) ++out.detune;
    const WaveRow row = own_row ? WaveRow{wave, pitch, fixed} : WaveRow{wave, out.rows.back()[1], out.rows.back()[2]};
    const uint32_t frames = own_row ? extra + 1 : extra;
    for (uint32_t f = 0; f < frames; ++f) {
      const auto key = std::tuple{o, frames - f, chord_pos};
      if (auto it = seen.find(key); it != seen.end()) {
        out.loop = it->second;
        return out;
      }
      seen[key] = out.rows.size();
      out.rows.push_back(row);
      if (out.rows.size() >= 256) return hold_last(), out;
    }
    o += 3;
  }
  hold_last();
  return out;
}

// The width has 12 bits and wraps: $FF0 plus $20 becomes $010. A row keeps its top 8 bits, so $800
// reads 128.
Frames<uint8_t> run_pulse_table(std::span<const uint8_t> body, uint8_t start) {
  uint32_t width = 0;
  return run_table<uint8_t>(
      body, (body.size() > 10 ? body[10] : 0) + 3 * std::size_t(start),
      [&](uint8_t b0, uint8_t b1) { width = (b0 & 0x0F) * 256u + b1; },
      [&](uint8_t b1) { width = (width + uint32_t(int8_t(b1))) & 0xFFF; }, [&] { return top8(width >> 4); });
}

// Describes the pulse table as sets and ramps instead of frames, so long slides stay short. Loops
// are found by table row, and `loop` is the index of the first curve row made from it.
Frames<CurveRow> pulse_curve(std::span<const uint8_t> body, uint8_t start) {
  Frames<CurveRow> out;
  uint32_t size = 0;
  std::map<std::size_t, std::size_t> visited;
  std::size_t o = (body.size() > 10 ? body[10] : 0) + 3 * std::size_t(start);
  auto push = [&](CurveRow r) {
    size += std::holds_alternative<CurveSet>(r) ? 2 : 3;
    out.rows.push_back(r);
  };
  auto end_hold = [&] {
    push(CurveRamp{0, 1});
    out.loop = out.rows.size() - 1;
  };
  for (uint32_t jumps = 0;;) {
    // `size` counts 2 bytes for a set and 3 for a ramp and is tested between table rows. If jumps
    // alone used up the limit there are no rows yet, so a one-frame hold is added to give the loop
    // a target.
    if (size > 252 || jumps > 64) {
      out.loop = out.rows.empty() ? 0 : out.rows.size() - 1;
      if (out.rows.empty()) end_hold();
      return out;
    }
    if (o >= body.size() || body[o] == 0xFF) return end_hold(), out;
    if (body[o] == 0xFE) {
      if (o + 1 >= body.size() || body[o + 1] == o) return end_hold(), out;
      const std::size_t t = body[o + 1];
      if (auto it = visited.find(t); it != visited.end()) {
        out.loop = it->second;
        return out;
      }
      ++jumps;
      o = t;
      continue;
    }
    // Catches a run that walks into a visited row without a jump landing on it.
    if (auto it = visited.find(o); it != visited.end()) {
      out.loop = it->second;
      return out;
    }
    visited[o] = out.rows.size();
    const uint8_t b0 = body[o], b1 = o + 1 < body.size() ? body[o + 1] : 0;
    if (b0 & 0x80) {
      push(CurveSet{uint16_t((b0 & 0x0F) * 256 + b1)});
    } else if (b1 != 0) {
      // Ramps are cut at 126 frames. For b0 = 127 this gives ramps of 126 and 1, then the
      // one-frame hold, 128 frames together, which matches the b0 + 1 frames of run_table.
      for (uint32_t left = b0; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, 126);
        push(CurveRamp{int16_t(int8_t(b1)), uint8_t(n)});
        left -= n;
      }
      push(CurveRamp{0, 1});
    } else {
      for (uint32_t left = uint32_t(b0) + 1; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, 126);
        push(CurveRamp{0, uint8_t(n)});
        left -= n;
      }
    }
    o += 3;
  }
}

// The cutoff has 11 bits and stops at 0 and 2047, where the pulse width wraps. The control byte
// swaps its halves: b0 = $9F gives $F1, and b1 = $40 sets the cutoff to 512, stored as 64.
Frames<FilterFrame> run_filter_table(std::span<const uint8_t> body, uint8_t start) {
  int32_t cutoff = 0;
  uint8_t ctl = 0;
  return run_table<FilterFrame>(
      body, (body.size() > 11 ? body[11] : 0) + 3 * std::size_t(start),
      [&](uint8_t b0, uint8_t b1) {
        cutoff = int32_t(b1) << 3;
        ctl = uint8_t((b0 & 0x0F) * 16 + ((b0 >> 4) & 7));
      },
      [&](uint8_t b1) { cutoff = std::clamp(cutoff + int32_t(int8_t(b1)), 0, 2047); },
      [&] { return FilterFrame{top8(uint32_t(cutoff) >> 3), ctl}; });
}

uint32_t intern_lane(SwmConversion& cv, const SwmLane& lane) { return intern(cv.pool, lane); }

// Returns the wave lane first and the pitch lane second. `wave_programs` answers a repeated
// request, so its detune rows are tallied once; `wave_placed` lets requests that squeeze to the
// same rows share one place in the columns.
Result<std::pair<uint32_t, uint32_t>> wave_program(SwmConversion& cv, uint8_t instrument, uint8_t start,
                                                   uint8_t chord, uint32_t repeat) {
  const auto key = std::tuple{instrument, start, chord, repeat};
  if (auto it = cv.wave_programs.find(key); it != cv.wave_programs.end()) return it->second;
  WaveRun run = run_wave_table(body_of(cv.file, instrument), start, chord, repeat, cv.file.chord_table);
  if (run.detune > 0) tally(cv.lost, "wave table detune rows: Morvane has nowhere to put them", run.detune);
  auto [rows, loop, speed] = squeeze_rows(run.rows, run.loop);
  std::pair<uint32_t, uint32_t> lanes;
  if (auto it = cv.wave_placed.find({rows, loop, speed}); it != cv.wave_placed.end()) {
    lanes = it->second;
  } else {
    const uint32_t p = cv.fill[0], n = uint32_t(rows.size());
    // One spare row follows each program, so a program at p has 255 - p rows to fill.
    if (p + n > 255)
      return fail("wave/pitch table overflow: instrument " + std::to_string(instrument) + "'s program needs " +
                  std::to_string(n) + " rows, only " + std::to_string(p <= 255 ? 255 - p : 0) +
                  " left (the flat tables are 256 rows)");
    bool moves = false;
    for (uint32_t i = 0; i < n; ++i) {
      cv.cols[COL_WAVE][p + i] = rows[i][0];
      cv.cols[COL_PITCH][p + i] = rows[i][1];
      cv.cols[COL_FIXED][p + i] = rows[i][2];
      moves = moves || rows[i][1] != 0 || rows[i][2] != 0;
    }
    // The extra 1 is the spare row, so the cursor can reach 256; that is why the message above
    // tests p before subtracting.
    cv.fill[0] = p + n + 1;
    SwmLane w;
    w.kind = 1, w.speed = speed, w.start = p, w.end = p + n, w.repeat = p + uint32_t(loop);
    lanes.first = intern_lane(cv, w);
    // Pitch and fixed rows lie beside the wave rows, so the pitch lane is the same span with
    // another kind. A program with all pitches and fixed flags 0 gets lane 0 instead.
    if (moves) {
      w.kind = 0;
      lanes.second = intern_lane(cv, w);
    } else {
      lanes.second = 0;
    }
    cv.wave_placed[{rows, loop, speed}] = lanes;
  }
  cv.wave_programs[key] = lanes;
  return lanes;
}

Result<uint32_t> pulse_program(SwmConversion& cv, uint8_t instrument, uint8_t start) {
  if (auto it = cv.pulse_programs.find({instrument, start}); it != cv.pulse_programs.end()) return it->second;
  const auto& body = body_of(cv.file, instrument);
  SwmLane lane;
  if (cv.pulse_curves) {
    Frames<CurveRow> c = pulse_curve(body, start);
    lane.curve = true, lane.rows = std::move(c.rows), lane.repeat = uint32_t(c.loop);
  } else {
    Frames<uint8_t> run = run_pulse_table(body, start);
    auto [rows, loop, speed] = squeeze_rows(run.rows, run.loop);
    const uint32_t p = cv.fill[1], n = uint32_t(rows.size());
    // Tested before any row is written. No spare row is kept here, so a program may end exactly at
    // row 256.
    if (p + n > 256)
      return fail("pulse table overflow: instrument " + std::to_string(instrument) + " needs " + std::to_string(n) +
                  " rows, only " + std::to_string(256 - p) + " left");
    for (uint32_t i = 0; i < n; ++i) cv.cols[COL_PULSE][p + i] = rows[i];
    cv.fill[1] = p + n;
    lane.kind = 2, lane.speed = speed, lane.start = p, lane.end = p + n, lane.repeat = p + uint32_t(loop);
  }
  const uint32_t l = intern_lane(cv, lane);
  cv.pulse_programs[{instrument, start}] = l;
  return l;
}

// The frames of a filter run that the player's filter table holds as one program.
std::size_t filter_frames_that_pack(const Frames<FilterFrame>& run) {
  // The player's cutoff program spends at most: a 3-byte head; 2 bytes where the control
  // changes (and at the loop); 3 bytes where a run of one steady step begins (the first frame
  // and the loop frame stand alone; a run ends at 126 frames); a 2-byte jump or end.
  std::size_t bytes = 3 + 2;
  std::optional<int> step;
  std::size_t run_len = 0;
  const std::size_t n = run.rows.size();
  // Cutoffs 10, 12, 14, 16 under one control value, looping on the last: 5 bytes to begin with, 5
  // for the first frame, 3 where the step of 2 starts, 0 for the next frame and 5 for the loop
  // frame, 18 in all.
  for (std::size_t i = 0; i < n; ++i) {
    const bool loop = i == run.loop;
    std::size_t cost = 0;
    if (i == 0 || loop || run.rows[i][1] != run.rows[i - 1][1]) cost += 2;
    // The step is taken as a byte, so falling from 10 to 8 counts as a steady 254.
    const int d = i == 0 ? 0 : int(uint8_t(run.rows[i][0] - run.rows[i - 1][0]));
    const bool alone = i == 0 || loop;
    if (alone || cost > 0 || !step || *step != d || run_len >= 126) {
      cost += 3;
      step = alone ? std::nullopt : std::optional<int>(d);
      run_len = 1;
    } else {
      ++run_len;
    }
    // The index of the first frame that does not fit is also the number of frames to keep.
    if (bytes + cost > kFilterProgramBytes) return i;
    bytes += cost;
  }
  return n;
}

Result<uint32_t> filter_program(SwmConversion& cv, uint8_t instrument, uint8_t start) {
  if (auto it = cv.filter_programs.find({instrument, start}); it != cv.filter_programs.end()) return it->second;
  Frames<FilterFrame> run = run_filter_table(body_of(cv.file, instrument), start);
  // A program the player's filter table cannot hold keeps the frames that fit and holds the
  // last of them.
  if (const std::size_t keep = filter_frames_that_pack(run); keep < run.rows.size()) {
    // The cut is made on single frames, before squeezing, because the byte count was worked out on
    // them. The old loop point may be gone, so the loop moves to the last kept frame.
    run.rows.resize(std::max<std::size_t>(keep, 1));
    run.loop = run.rows.size() - 1;
    tally(cv.changed,
          "filter programs longer than the player's filter table holds (255 bytes): they hold their "
          "cutoff where the table is full",
          1);
  }
  auto [rows, loop, speed] = squeeze_rows(run.rows, run.loop);
  const uint32_t p = cv.fill[2], n = uint32_t(rows.size());
  if (p + n > 256)
    return fail("filter table overflow: instrument " + std::to_string(instrument) + " needs " + std::to_string(n) +
                " rows, only " + std::to_string(256 - p) + " left");
  for (uint32_t i = 0; i < n; ++i) {
    cv.cols[COL_CUTOFF][p + i] = rows[i][0];
    cv.cols[COL_CTL][p + i] = rows[i][1];
  }
  cv.fill[2] = p + n;
  SwmLane lane;
  lane.kind = 3, lane.speed = speed, lane.start = p, lane.end = p + n, lane.repeat = p + uint32_t(loop);
  const uint32_t l = intern_lane(cv, lane);
  cv.filter_programs[{instrument, start}] = l;
  return l;
}

Json lane_json(const SwmConversion& cv, uint32_t n) {
  Json out = Json::object();
  auto plain = [&](uint32_t end, uint32_t repeat, uint32_t speed, uint32_t len) {
    out["start"] = 0;
    out["end"] = end;
    out["repeat"] = repeat;
    out["speed"] = speed;
    out["len"] = len;
    out["data"] = Json::array();
  };
  // A number past the pool and an empty lane both give an object of zeros with no data.
  if (n >= cv.pool.size() || cv.pool[n].empty) {
    plain(0, 0, 0, 0);
    return out;
  }
  const SwmLane& l = cv.pool[n];
  // A curve lane puts its rows under "rows" and leaves "data" empty.
  if (l.curve) {
    const uint32_t m = uint32_t(l.rows.size());
    plain(m == 0 ? 0 : m - 1, l.repeat, 0, m);
    out["rows"] = curve_rows_value(l.rows);
    return out;
  }
  // The order has to match the lane kinds, 0 pitch, 1 wave, 2 pulse and 3 cutoff, as `kind` is the
  // index.
  const Column data[4] = {COL_PITCH, COL_WAVE, COL_PULSE, COL_CUTOFF};
  // Positions become relative to the program and the end inclusive: a lane with start 10, end 14
  // and repeat 12 is written with end 3, repeat 2 and len 4.
  plain(l.end - l.start - 1, l.repeat - l.start, l.speed, l.end - l.start);
  out["data"] = column(cv, data[l.kind & 3], l.start, l.end);
  auto any = [](const std::vector<uint8_t>& v) { return std::any_of(v.begin(), v.end(), [](uint8_t b) { return b != 0; }); };
  if (l.kind == 0)
    if (auto f = column(cv, COL_FIXED, l.start, l.end); any(f)) out["fixed"] = f;
  if (l.kind == 3)
    if (auto c = column(cv, COL_CTL, l.start, l.end); any(c)) out["ctl"] = c;
  return out;
}

}  // namespace import::swm
