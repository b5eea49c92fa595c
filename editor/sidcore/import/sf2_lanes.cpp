// SID Factory II programs as lanes: wave programs as a waveform and a pitch slice of the two
// parallel pool tables, arpeggio programs as pitch slices, pulse and filter programs as curves.
// Table cells are read through the file's memory image; a cell the file does not hold marks the
// conversion damaged (and reads as 0) rather than reading past the buffer.
#include <algorithm>

#include "sidcore/import/sf2_convert.h"

namespace import::sf2 {
namespace {

// Set only when no earlier damage is recorded, so the message names the first failure of a
// conversion.
constexpr const char* kOutside = "the SID Factory II file is damaged: a table points outside the file";

// Indexed by LaneDesc::kind of a slice lane: 0 pitch, 1 wave, 2 pulse, 3 filter.
const Pool kSlicePool[4] = {POOL_PITCH, POOL_WAVE, POOL_PULSE, POOL_FILTER};

}  // namespace

// The first two bytes are the load address, low byte first, and become the base of the memory
// image; a buffer shorter than that gets base 0.
Sf2Conversion::Sf2Conversion(Sf2File f, std::span<const uint8_t> bytes)
    : file(std::move(f)), mem{bytes, uint16_t(bytes.size() >= 2 ? bytes[0] | bytes[1] << 8 : 0)} {}

// Tables lie column after column, so a column step is t.rows bytes: with address $1300 and 256
// rows, row 1 of column 1 is at $1401. Failure returns 0, which is also a valid cell, so callers
// learn of it only from cv.damaged.
uint8_t table_cell(Sf2Conversion& cv, const char* name, uint32_t row, uint32_t column) {
  auto it = cv.file.tables.find(name);
  if (it == cv.file.tables.end()) {
    if (cv.damaged.empty()) cv.damaged = std::string("the SID Factory II file has no ") + name + " table";
    return 0;
  }
  const Sf2Table& t = it->second;
  const uint32_t a = (t.address + row + column * uint32_t(t.rows)) & 0xFFFF;
  auto b = cv.mem.byte(a);
  if (!b) {
    if (cv.damaged.empty()) cv.damaged = kOutside;
    return 0;
  }
  return *b;
}

uint32_t intern_lane(Sf2Conversion& cv, const LaneDesc& d) { return intern(cv.lanes, d); }

// Follows the program from start and returns its rows without the jumps, plus the index of the row
// to loop to. A $7F row that targets itself is a stop, expressed as a loop on the last row.
std::pair<std::vector<std::array<uint8_t, 2>>, std::size_t> read_wave_program(Sf2Conversion& cv, uint8_t start) {
  std::vector<std::array<uint8_t, 2>> rows;
  std::map<uint32_t, std::size_t> visited;
  uint32_t s = start, jumps = 0;
  // Jumps are counted apart from rows because jump rows that lead only to each other add nothing
  // to rows or visited and would spin forever. Reaching either limit loops to row 0.
  while (rows.size() < 64 && jumps < 64) {
    const uint8_t w = table_cell(cv, "WAVE", s, 0), v = table_cell(cv, "WAVE", s, 1);
    if (w == 0x7F) {
      if (v == s) return {rows, rows.empty() ? 0 : rows.size() - 1};
      if (auto it = visited.find(v); it != visited.end()) return {rows, it->second};
      ++jumps;
      s = v;
      continue;
    }
    // Catches running, rather than jumping, into a collected row: start 10, jump at 12 to 5, then
    // rows 5 to 9 lead back to 10, which gives loop 0.
    if (auto it = visited.find(s); it != visited.end()) return {rows, it->second};
    visited[s] = rows.size();
    rows.push_back({w, v});
    s = (s + 1) & 0xFF;
  }
  return {rows, 0};
}

// Returns the waveform lane and the pitch lane. Both cover the same pool rows, so step i of one
// belongs to step i of the other. Programs at different starts share lanes when their rows and
// loop are equal.
morvane::Result<std::pair<uint32_t, uint32_t>> wave_lanes(Sf2Conversion& cv, uint8_t start, bool reset) {
  if (auto it = cv.wave_program_cache.find({start, reset}); it != cv.wave_program_cache.end()) return it->second;
  auto [program, loop0] = read_wave_program(cv, start);
  std::vector<std::array<uint8_t, 2>> rows;
  // One row with pitch 0 goes ahead of the program, $09 with reset and $01 without, so the loop
  // index moves up by one.
  rows.push_back({uint8_t(0x01 + (reset ? 8 : 0)), 0x00});
  rows.insert(rows.end(), program.begin(), program.end());
  const std::size_t loop = loop0 + 1;
  std::pair<uint32_t, uint32_t> lanes;
  if (auto it = cv.wave_row_cache.find({rows, loop}); it != cv.wave_row_cache.end()) {
    lanes = it->second;
  } else {
    const uint32_t u = cv.rows_used, n = uint32_t(rows.size());
    if (u + n + 1 > 256) return morvane::fail("wave/pitch table overflow at row " + std::to_string(u) + " (256 rows)");
    std::vector<std::array<uint8_t, 2>> pitch;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t v = rows[i][1];
      uint8_t note = 0, fixed = 0;
      // $00 to $7F are kept as they are and $80 becomes 0. From $81 the note is fixed and lowered
      // by 127, so $81 gives 2 and $FE gives 127; $FF would give 128, hence its own case.
      if (v <= 0x80) {
        note = v & 0x7F;
      } else if (v <= 0xFE) {
        note = uint8_t(v - 127), fixed = 1;
      } else {
        note = 127, fixed = 1;
        tally(cv.changed, "wave table rows with note column $ff: played at 127, the top of Morvane's note range", 1);
      }
      cv.pools[POOL_WAVE][u + i] = rows[i][0];
      cv.pools[POOL_PITCH][u + i] = note;
      cv.pools[POOL_FIXED][u + i] = fixed;
      pitch.push_back({note, fixed});
    }
    // One row is left unused after each slice. rows_used is shared with arp_lane, so every slice
    // gets rows of its own across the parallel pools.
    cv.rows_used = u + n + 1;
    const uint32_t l = u + uint32_t(loop);
    lanes.first = intern_lane(cv, LaneDesc{false, 0, 1, u, u + n, l});
    // A pitch column of nothing but zeros needs no lane. Otherwise programs that differ only in
    // waveform share the pitch lane through pitch_row_cache.
    const bool moves = std::any_of(pitch.begin(), pitch.end(), [](auto& p) { return p[0] != 0 || p[1] != 0; });
    if (!moves) {
      lanes.second = cv.empty_lane;
    } else if (auto pc = cv.pitch_row_cache.find({pitch, loop}); pc != cv.pitch_row_cache.end()) {
      lanes.second = pc->second;
    } else {
      lanes.second = intern_lane(cv, LaneDesc{false, 0, 0, u, u + n, l});
      cv.pitch_row_cache[{pitch, loop}] = lanes.second;
    }
    cv.wave_row_cache[{rows, loop}] = lanes;
  }
  cv.wave_program_cache[{start, reset}] = lanes;
  return lanes;
}

morvane::Result<uint32_t> arp_lane(Sf2Conversion& cv, uint8_t speed, uint8_t start) {
  if (auto it = cv.arp_cache.find({speed, start}); it != cv.arp_cache.end()) return it->second;
  std::vector<uint8_t> steps;
  std::size_t loop = 0;
  for (uint32_t r = start;; ++r) {
    const uint8_t v = table_cell(cv, "ARP", r, 0);
    // $70 to $7F ends the program and its low nibble is the step to loop to: 00 04 07 71 gives
    // three steps looping to step 1. A program cut off at 32 steps loops to 0.
    if (v >= 0x70 && v <= 0x7F) {
      loop = v & 0x0F;
      break;
    }
    steps.push_back(v);
    if (steps.size() == 32) break;
  }
  // The loop step may lie past the steps read, so it is held to the last one.
  loop = steps.empty() ? 0 : std::min(loop, steps.size() - 1);
  const uint8_t sp = std::min<uint8_t>(speed, 15);
  uint32_t lane = 0;
  if (auto it = cv.arp_program_cache.find({steps, loop, sp}); it != cv.arp_program_cache.end()) {
    lane = it->second;
  } else {
    // A program without steps still takes one row, so that its lane is not of zero length.
    const uint32_t u = cv.rows_used, e = u + uint32_t(std::max<std::size_t>(steps.size(), 1));
    if (e + 1 > 256) return morvane::fail("arp table overflow at row " + std::to_string(u) + " (256 rows)");
    for (std::size_t i = 0; i < steps.size(); ++i) cv.pools[POOL_PITCH][u + i] = steps[i];
    cv.rows_used = e + 1;
    lane = intern_lane(cv, LaneDesc{false, uint8_t(sp * 16), 0, u, e, u + uint32_t(loop)});
    cv.arp_program_cache[{steps, loop, sp}] = lane;
  }
  cv.arp_cache[{speed, start}] = lane;
  return lane;
}

// Turns a pulse or filter program into set and ramp rows with a loop index. Each row carries a
// pair, a flag that a filter set row has been met and that row's control byte, which later ramps
// inherit through cur. The result has at least one row.
Sf2Curve read_curve_program(Sf2Conversion& cv, const char* table, uint8_t start) {
  const bool filter = std::string(table) == "FILTER";
  using Pair = std::pair<uint8_t, uint8_t>;
  struct Out {
    CurveRow row;
    Pair ctl;
  };
  std::vector<Out> out;
  std::map<uint32_t, std::size_t> visited;
  Pair cur{0, 0};
  uint32_t s = start, jumps = 0;
  enum { LIMIT, STOP, LOOP } end = LIMIT;
  std::size_t loop = 0;
  uint8_t routing = 0;
  while (out.size() <= 4095 && jumps <= 63) {
    const uint8_t c0 = table_cell(cv, table, s, 0);
    if (c0 == 0x7F) {
      const uint8_t t = table_cell(cv, table, s, 2);
      if (t == s) {
        end = STOP;
        break;
      }
      if (auto it = visited.find(t); it != visited.end()) {
        loop = it->second, end = LOOP;
        break;
      }
      ++jumps;
      s = t;
      continue;
    }
    if (auto it = visited.find(s); it != visited.end()) {
      loop = it->second, end = LOOP;
      break;
    }
    visited[s] = out.size();
    const uint8_t c1 = table_cell(cv, table, s, 1), c2 = table_cell(cv, table, s, 2);
    const uint16_t v = uint16_t((c0 & 0x0F) * 256 + c1);
    if (c0 >= 0x80) {
      if (filter) {
        const Pair p{1, uint8_t(((c0 >> 4) & 7) | (c2 & 0xF0))};
        out.push_back({CurveSet{v}, p});
        cur = p;
        routing |= c2 & 0x0F;
      } else {
        out.push_back({CurveSet{v}, {0, 0}});
        if (c2 != 0) out.push_back({CurveRamp{0, c2}, {0, 0}});
      }
    } else {
      // The low 12 bits are signed: $FFF is -1. Times 16 for the filter, the range is -32768 to
      // 32752, which still fits the int16_t of CurveRamp.
      int d = v >= 0x800 ? int(v) - 0x1000 : int(v);
      if (filter) d *= 16;
      // The row lasts c2 + 1 frames, but a ramp counts at most 255, so c2 = $FF becomes ramps of
      // 255 and 1.
      for (uint32_t frames = uint32_t(c2) + 1; frames > 0;) {
        const uint32_t n = std::min<uint32_t>(frames, 255);
        out.push_back({CurveRamp{int16_t(d), uint8_t(n)}, cur});
        frames -= n;
      }
    }
    s = (s + 1) & 0xFF;
  }
  if (out.empty()) {
    out.push_back({CurveSet{0}, {0, 0}});
    loop = 0;
  } else if (end == LIMIT) {
    loop = out.size() - 1;
  } else if (end == STOP) {
    // Looping on a moving ramp would keep the value moving after the stop, so a one-frame ramp of
    // 0 is added to hold it.
    const auto* ramp = std::get_if<CurveRamp>(&out.back().row);
    if (ramp && ramp->d != 0) out.push_back({CurveRamp{0, 1}, out.back().ctl});
    loop = out.size() - 1;
  }
  // Merge equal ramps that follow each other.
  Sf2Curve c;
  std::vector<Pair> pairs;
  auto same = [](const Pair& a, const Pair& b) { return (a.first == 0 && b.first == 0) || a == b; };
  std::size_t final_loop = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto* ramp = std::get_if<CurveRamp>(&out[i].row);
    CurveRamp* prev = c.rows.empty() ? nullptr : std::get_if<CurveRamp>(&c.rows.back());
    // The loop row is never merged into the one before it, or the repeat would also replay the
    // frames ahead of the loop point. Ramps of 10 and 20 frames with equal step become one of 30.
    if (ramp && i != loop && prev && prev->d == ramp->d && same(pairs.back(), out[i].ctl) &&
        uint32_t(prev->n) + ramp->n <= 255) {
      prev->n = uint8_t(prev->n + ramp->n);
    } else {
      c.rows.push_back(out[i].row);
      pairs.push_back(out[i].ctl);
    }
    if (i == loop) final_loop = c.rows.size() - 1;
  }
  c.loop = final_loop;
  if (filter) {
    // The control column is written only when the program has a set row, with one byte for each
    // merged row. Rows ahead of the first set row borrow its byte and are counted in before_set.
    auto first = std::find_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.first == 1; });
    if (first != pairs.end()) {
      for (const Pair& p : pairs) {
        if (p.first == 1) {
          c.ctl.push_back(p.second);
        } else {
          c.ctl.push_back(first->second);
          ++c.before_set;
        }
      }
      c.routing = routing;
    }
  }
  return c;
}

// Kind 0 is pulse and 1 is filter. The lane's start field holds the program's table row, not a
// pool row; together with the kind it is the key by which lane_record finds the rows in cv.curves.
uint32_t curve_lane(Sf2Conversion& cv, uint8_t kind, uint8_t start) {
  if (auto it = cv.curve_cache[kind & 1].find(start); it != cv.curve_cache[kind & 1].end()) return it->second;
  Sf2Curve c = read_curve_program(cv, kind == 0 ? "PULSE" : "FILTER", start);
  if (c.before_set > 0)
    tally(cv.changed,
          "filter program rows that move the cutoff before the program's first set row: given that row's "
          "resonance and pass band",
          c.before_set);
  cv.curves[{uint8_t(kind & 1), start}] = std::move(c);
  const uint32_t lane = intern_lane(cv, LaneDesc{true, 0, uint8_t(kind & 1), start, 0, 0});
  cv.curve_cache[kind & 1][start] = lane;
  return lane;
}

std::vector<uint8_t> lane_bytes(const Sf2Conversion& cv, uint32_t lane) {
  if (lane >= cv.lanes.size() || lane == cv.empty_lane) return {};
  const LaneDesc& d = cv.lanes[lane];
  if (d.curve || d.kind > 3) return {};
  // The slice begins at the loop row when that lies ahead of the start, so the bytes include
  // everything the repeat reaches.
  const uint32_t i = std::min(d.loop, d.start), e = std::min<uint32_t>(d.end, 256);
  if (i >= e) return {};
  const auto& pool = cv.pools[kSlicePool[d.kind]];
  return {pool.begin() + i, pool.begin() + e};
}

Json lane_record(Sf2Conversion& cv, uint32_t lane) {
  Json out = Json::object();
  auto plain = [&](uint32_t start, uint32_t end, uint32_t repeat, uint32_t speed, uint32_t len) {
    out["start"] = start;
    out["end"] = end;
    out["repeat"] = repeat;
    out["speed"] = speed;
    out["len"] = len;
    out["data"] = Json::array();
  };
  if (lane >= cv.lanes.size() || lane == cv.empty_lane) {
    plain(0, 0, 0, 0, 0);
    return out;
  }
  const LaneDesc& d = cv.lanes[lane];
  if (!d.curve) {
    const uint32_t i = std::min(d.loop, d.start), e = std::min<uint32_t>(d.end, 256);
    // Positions are relative to the slice and end is inclusive: pool rows 10 up to but not
    // including 13 with loop 11 give start 0, end 2, repeat 1, len 3.
    plain(d.start - i, e - 1 - i, d.loop - i, d.speed, e - i);
    out["data"] = lane_bytes(cv, lane);
    auto column = [&](Pool p) { return std::vector<uint8_t>(cv.pools[p].begin() + i, cv.pools[p].begin() + e); };
    auto any = [](const std::vector<uint8_t>& v) { return std::any_of(v.begin(), v.end(), [](uint8_t b) { return b != 0; }); };
    if (d.kind == 0)
      if (auto f = column(POOL_FIXED); any(f)) out["fixed"] = f;
    if (d.kind == 3)
      if (auto f = column(POOL_FCTL); any(f)) out["ctl"] = f;
    return out;
  }
  // A copy, so the trimming below leaves the stored program whole.
  Sf2Curve c = cv.curves[{d.kind, d.start}];
  // A lane holds at most 255 rows: a longer program keeps its first 255.
  if (c.rows.size() > kMaxLaneRows) {
    c.rows.resize(kMaxLaneRows);
    // The control bytes match the rows one to one, so both are cut to the same length.
    if (!c.ctl.empty()) c.ctl.resize(kMaxLaneRows);
    c.loop = std::min(c.loop, kMaxLaneRows - 1);
  }
  const uint32_t m = uint32_t(c.rows.size());
  plain(0, m - 1, uint32_t(c.loop), 0, m);
  out["rows"] = curve_rows_value(c.rows);
  if (!c.ctl.empty()) out["ctl"] = c.ctl;
  if (c.routing != 0) out["routing"] = c.routing;
  return out;
}

}  // namespace import::sf2
