// The song value: the new song, pattern and clip access, and the value's own queries.
#include "sidcore/song/song.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>

namespace {

// Builds the starting song, answers read-only queries on patterns, clips and instruments, and
// turns table-based instrument programs into pooled lanes. The new song gets its lanes by running
// that conversion on zeroed records and tables. Clip ends are worked out from pattern sizes
// through clip_length and clip_end, and end_tick and export_range build on them. Queries given a
// number out of range answer 0, false or none.
constexpr uint32_t U32_MAX = std::numeric_limits<uint32_t>::max();

// start + len without wrapping: a clip reaching past the last tick ends on it.
uint32_t add_saturating(uint32_t a, uint32_t b) { return b > U32_MAX - a ? U32_MAX : a + b; }

}  // namespace

const char* command_mnemonic(uint8_t kind) {
  static constexpr std::array<const char*, 17> NAMES{
      "---", "TMP", "VOL", "FLT", "MRK", "SWG", "ADS", "CTO", "VBC",
      "AD.", "SR.", "FX.", "RPT", "FRT", "VIB", "BND", "ARP"};
  return kind < NAMES.size() ? NAMES[kind] : "???";
}

Song Song::new_song() {
  Song s;
  const std::array<InstrRecord, MAX_INSTRUMENTS> zero_records{};
  const std::array<uint8_t, 256> zero_table{};
  song::LaneTables t = song::lanes_from_tables(zero_records, zero_table, zero_table, zero_table,
                                               zero_table);
  s.lanes = std::move(t.lanes);
  s.instr_lanes = t.instr_lanes;
  // Steps and command cells live in separate vectors, so both get three patterns of 16 steps; the
  // loop below puts pattern v on voice v.
  s.pool.assign(3, std::vector<uint8_t>(16 * STEP_BYTES, 0));
  s.cmds.assign(3, std::vector<uint8_t>(16 * CMD_BYTES, 0));
  for (std::size_t v = 0; v < VOICES; ++v) {
    ClipInst c;
    c.seq = static_cast<uint8_t>(v);
    s.arrangement[v].push_back(c);
  }
  s.names.emplace_back();
  // ExportSettings{} already holds the new song's export settings.
  s.params.volume = 15;
  s.params.speed = 6;
  s.params.barlength = 4;
  s.params.tunelength = 1;
  s.params.origin = 1;
  s.loop_b = 16;
  return s;
}

uint32_t Song::pattern_step_count(std::size_t pattern) const {
  if (pattern >= pool.size()) return 0;
  // The division drops a trailing partial step.
  return static_cast<uint32_t>(pool[pattern].size() / STEP_BYTES);
}

std::optional<PatternStep> Song::pattern_step(std::size_t pattern, std::size_t step) const {
  if (pattern >= pool.size() || step >= pool[pattern].size() / STEP_BYTES) return std::nullopt;
  const uint8_t* b = pool[pattern].data() + step * STEP_BYTES;
  return PatternStep{b[0], b[1], b[2], b[3]};
}

std::optional<PatternCommand> Song::pattern_command(std::size_t pattern, std::size_t step) const {
  // The bounds come from `cmds`, not `pool`, so a pattern without cells gives none even when it
  // has steps.
  if (pattern >= cmds.size() || step >= cmds[pattern].size() / CMD_BYTES) return std::nullopt;
  const uint8_t* b = cmds[pattern].data() + step * CMD_BYTES;
  return PatternCommand{b[0], b[1], b[2]};
}

// A set length is returned as it is, even past the pattern's end. With length 0, offset 4 in a
// 16-step pattern gives 12, and an offset at or past the end gives 0.
uint32_t Song::clip_length(const ClipInst& clip) const {
  if (clip.len != 0) return clip.len;
  const uint32_t steps = pattern_step_count(clip.seq);
  return clip.offset < steps ? steps - clip.offset : 0;
}

uint32_t Song::clip_end(const ClipInst& clip) const {
  return add_saturating(clip.start, clip_length(clip));
}

bool Song::instrument_in_use(std::size_t instr) const {
  if (instr >= MAX_INSTRUMENTS) return false;
  const InstrRecord& r = instruments[instr];
  return std::any_of(r.begin(), r.end(), [](uint8_t b) { return b != 0; });
}

uint32_t Song::end_tick() const {
  uint32_t end = 0;
  for (const auto& voice : arrangement)
    for (const ClipInst& c : voice) end = std::max(end, clip_end(c));
  return end;
}

std::pair<uint32_t, uint32_t> Song::export_range() const {
  // The locators count only when both the start and the loop point lie before the end; otherwise
  // the range is the whole arrangement from tick 0.
  if (loop_on && loop_r < loop_b && loop_a < loop_b) return {loop_a, loop_b};
  return {0, end_tick()};
}

std::optional<std::size_t> Song::restart_clip(std::size_t voice) const {
  if (voice >= VOICES) return std::nullopt;
  const auto& clips = arrangement[voice];
  std::vector<std::size_t> order(clips.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices rather than clips, because the result must index the voice's placement order;
  // clips with equal starts keep that order. Starts 8, 0, 4 sort to indices 1, 2, 0, so a
  // `tunerestart` of 1 returns 2.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return clips[a].start < clips[b].start;
  });
  const std::size_t pos = params.tunerestart;
  if (pos >= order.size()) return std::nullopt;
  return order[pos];
}

uint8_t Song::instr_rate(std::size_t instr, uint8_t slot) const {
  if (instr >= MAX_INSTRUMENTS) return 0;
  // Slots 0 and 1 share rate 0, slots 2 to 5 use rates 1 to 4, and higher slots are held at 4.
  const std::size_t p = slot <= 1 ? 0 : std::min<std::size_t>(slot - 1u, 4);
  return instr_rates[instr][p];
}

namespace song {

namespace {

// Key of a slot's lane: (slot, start, end plus one, loop, speed), or (slot) alone for no program.
using LaneKey = std::tuple<int, int, int, int, int>;

bool any_nonzero(const std::array<uint8_t, 256>& table, unsigned from, unsigned to) {
  for (unsigned i = from; i < to && i < table.size(); ++i)
    if (table[i] != 0) return true;
  return false;
}

std::array<uint8_t, 256> table256(std::span<const uint8_t> t) {
  std::array<uint8_t, 256> out{};
  std::copy_n(t.begin(), std::min<std::size_t>(t.size(), out.size()), out.begin());
  return out;
}

}  // namespace

LaneTables lanes_from_tables(const std::array<InstrRecord, MAX_INSTRUMENTS>& records,
                             std::span<const uint8_t> arp_in, std::span<const uint8_t> wave_in,
                             std::span<const uint8_t> filt_in, std::span<const uint8_t> pulse_in) {
  const std::array<std::array<uint8_t, 256>, 4> tables{table256(arp_in), table256(wave_in),
                                                       table256(pulse_in), table256(filt_in)};
  const auto& arp = tables[0];
  const auto& wave = tables[1];
  LaneTables out;
  // Takes number 0 for the empty lane, so lanes made below start at 1.
  out.lanes.emplace_back();
  std::map<LaneKey, uint16_t> made;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    const InstrRecord& r = records[i];
    const unsigned s = r[0], e = r[1], rep = r[2];
    const uint8_t speed = r[3] & 0xF0;
    // The loop point may lie before the start, so the lower of the two is the first step the
    // program can reach.
    const unsigned m = std::min(s, rep);
    const uint8_t end = static_cast<uint8_t>(e - 1u);  // 255 when e is 0
    // Counts the steps from `m` through the inclusive `end`: s 4, rep 6 and e 10 give m 4, end 9
    // and length 6. An end before `m` gives 1, and 256 is held at 255 because the lane stores its
    // length in a byte.
    unsigned length = end >= m ? end - m + 1u : 1u;
    if (length == 256) length = 255;
    const bool pulse_on = (r[15] & 0x10) != 0;
    const bool filter_on = (r[15] & 0x20) != 0;
    for (int slot = 0; slot < 6; ++slot) {
      bool program = false;
      switch (slot) {
        case 0:
          // An end at or before `m` counts as a program without looking at the table; otherwise
          // some step from `m` up to `e` must be non-zero.
          program = e != 0 && (e <= m || any_nonzero(arp, m, e));
          break;
        case 1:
          // The waveform slot also gets a program when only the arp steps are non-zero or the
          // filter bit is set.
          program = e != 0 && (e <= m || any_nonzero(wave, m, e) || any_nonzero(arp, m, e) ||
                               filter_on);
          break;
        case 2: program = pulse_on; break;
        case 3: program = filter_on; break;
        default: break;
      }
      // The table's contents need no place in the key, since a slot reads the same table for every
      // instrument. The -1 fields cannot equal byte values, so slots without a program share one
      // empty lane per slot number, separate from lane 0.
      const LaneKey key = program ? LaneKey{slot, int(s), int(e), int(rep), int(speed)}
                                  : LaneKey{slot, -1, -1, -1, -1};
      auto found = made.find(key);
      if (found == made.end()) {
        Lane lane;
        if (program) {
          // Slot order pitch, wave, pulse, filter reads tables arp, wave, pulse, filt.
          const auto& t = tables[static_cast<std::size_t>(slot)];
          lane.data.assign(t.begin(), t.end());
          lane.start = static_cast<uint8_t>(s);
          lane.end = end;
          lane.repeat = static_cast<uint8_t>(rep);
          lane.speed = speed;
          lane.len = static_cast<uint8_t>(length);
        }
        out.lanes.push_back(std::move(lane));
        // The number fits 16 bits: 64 instruments with 6 slots make at most 384 lanes after lane
        // 0.
        found = made.emplace(key, static_cast<uint16_t>(out.lanes.size() - 1)).first;
      }
      out.instr_lanes[i][static_cast<std::size_t>(slot)] = found->second;
    }
  }
  return out;
}

}  // namespace song
