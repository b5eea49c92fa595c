// Command rows: each command a song plays becomes a row of one shared table (kind, p1, p2),
// stored once; the speed table, swing programs and program tables fill on the way.
#include <algorithm>

#include "sidcore/base/dev_switch.h"
#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/pass/pass_state.h"
#include "sidcore/pack3/pass/refusals.h"
#include "sidcore/pack3/pass/timing.h"
#include "sidcore/pack3/pass/options.h"

namespace pack3 {

// Rounds v to the nearest multiple of step, halves going up, and caps the result at 255. With a
// step of 16, 100 becomes 108 - 12 = 96, and 104 becomes 112. The cap can leave a value that is no
// multiple: 250 rounds to 256 and comes back as 255. A step of 0 or 1 only clamps, which also
// keeps the modulo below from dividing by zero.
uint8_t round_cutoff(uint32_t v, uint32_t step) {
  if (step < 2) return static_cast<uint8_t>(std::min<uint32_t>(v, 255));
  // Widened to 64 bits so that a v near the top of 32 bits can't wrap when half a step is added.
  const uint64_t x = uint64_t{v} + step / 2;
  const uint64_t r = x - x % step;
  return static_cast<uint8_t>(std::min<uint64_t>(r, 255));
}

// Rows are numbered from 1, because the number is the list's size after the push. A key already in
// the map returns its first number and adds nothing, so commands that pack to the same three
// values share a row. No row limit is checked here.
uint32_t add_row(PassState& st, uint8_t kind, uint32_t p1, uint32_t p2) {
  const RowKey key{kind, p1, p2};
  if (auto it = st.row_map.find(key); it != st.row_map.end()) return it->second;
  st.rows.emplace_back(key, kind);
  const auto n = static_cast<uint32_t>(st.rows.size());
  st.row_map.emplace(key, n);
  return n;
}

// Gives the pair's number in the packed speed table, counted from 1, so 0 never names an entry.
// The size is read before the pushes, and both columns must grow together for one number to index
// them both.
uint32_t intern_speed(PassState& st, uint8_t hi, uint8_t lo) {
  auto [it, fresh] = st.spd_map.try_emplace({hi, lo}, st.spd_l.size() + 1);
  if (fresh) {
    st.spd_l.push_back(hi);
    st.spd_r.push_back(lo);
  }
  return static_cast<uint32_t>(it->second);
}

namespace {

// Returns the tail of a sentence: the caller puts the command and its place in front. An empty
// table gets its own advice, since there is no entry to point at instead.
std::string speed_reason(const Song& s, uint32_t entry) {
  if (s.speeds.empty())
    return "refers to speed-table entry " + std::to_string(entry) +
           ", and the song's speed table is empty: add one with + entry in an instrument's Speed "
           "table panel.";
  return "refers to speed-table entry " + std::to_string(entry) + ", and the song's speed table holds " +
         std::to_string(s.speeds.size()) + ": point it at one of those.";
}

// Notes which stretch of a program table a row plays. By the calls below, table 1 is pulse, 2
// vibrato, 3 filter and 4 arpeggio. Position and length are narrowed to 16 bits and the row to 8.
void add_entry(PassState& st, uint8_t table, uint8_t page, uint32_t pos, std::size_t len,
               uint32_t row, uint16_t lane) {
  st.row_entries.push_back({table, page, static_cast<uint16_t>(pos), static_cast<uint16_t>(len),
                            static_cast<uint8_t>(row), lane});
}

}  // namespace

// Encodes the rows and appends the ending: $FF for a hold, or $7F and the loop position. A body of
// 6 bytes looping to 2 gives end 6, $7F at index 6, the target 2 at index 7, and jump 7. A held
// program has no jump.
Result<CurveProgram> curve_program(const std::vector<CurveTriple>& rows, std::size_t loop_row,
                                   bool hold) {
  curve::RowBytes rb = curve::rows_to_bytes(rows, loop_row, hold);
  if (rb.ending == curve::RowBytes::Ending::Error) return morvane::fail(rb.error);
  CurveProgram p{std::move(rb.bytes), std::nullopt, std::move(rb.row_starts), std::move(rb.runs), 0};
  // Measured before the ending is appended, so end is the index of the marker byte and not the
  // program's full size.
  p.end = p.bytes.size();
  if (rb.ending == curve::RowBytes::Ending::Hold) {
    p.bytes.push_back(0xFF);
  } else {
    p.bytes.push_back(0x7F);
    p.bytes.push_back(static_cast<uint8_t>(rb.loop_pos & 0xFF));
    p.jump = p.bytes.size() - 1;
  }
  return p;
}

// Records which source row each packed row start came from. With a set row in front, that row has
// no source and the rest count from 0: three starts map to none, 0, 1, where they would otherwise
// map to 0, 1, 2.
void keep_pulse_map(PassState& st, const CurveProgram& program, std::size_t pos, bool set_in_front,
                    uint16_t lane) {
  std::vector<std::size_t> rows;
  if (set_in_front) rows.push_back(kNoSourceRow);
  while (rows.size() < program.row_starts.size()) rows.push_back(rows.size() - (set_in_front ? 1 : 0));
  curve::PackedCurve c;
  c.row_starts = program.row_starts;
  c.source_rows = source_rows_of(rows);
  c.runs = program.runs;
  c.entry = c.base = pos;
  c.size = program.bytes.size();
  c.end = program.end;
  keep_curve_map(st, c, lane);
}

void keep_arp_map(PassState& st, const ArpProgram& program, std::size_t pos, uint16_t lane,
                  uint8_t instrument) {
  // The first row lasts a frame less under the SID Factory II arpeggio rule.
  const uint16_t frames = static_cast<uint16_t>(program.speed + 1u);
  // A speed of 3 gives rows of 4 frames and a first row of 3. The floor of 1 matters at speed 0,
  // where the first row would otherwise last no frames.
  const uint16_t first = st.arp_first ? std::max<uint16_t>(1, program.speed) : frames;
  const ArpRows rows = program_rows(static_cast<uint32_t>(pos), program.bytes.size(), program.first,
                                    program.start_offset, program.speed, first, instrument);
  curve::PackedCurve c;
  c.base = pos;
  c.entry = rows.table_offset;
  c.size = program.bytes.size();
  c.end = program.bytes.size() - 2;  // the jump marker
  for (const ArpRowEntry& e : rows.rows) {
    // The run is pushed before its frames are inserted, because the current size of frame_rows is
    // the index at which this run begins. Rows of 3 and 4 frames give runs starting at 0 and 3,
    // over 7 frame entries.
    c.frame_runs.push_back({program.start_offset + std::size_t{e.position}, c.frame_rows.size(), e.frames});
    c.frame_rows.insert(c.frame_rows.end(), e.frames, e.lane_row);
  }
  keep_curve_map(st, c, lane);
}

// The lane's own routing counts only under law 3, or under law 2 with family 2. Otherwise the
// song's filter setting supplies the low four bits, unless has_flt is set, which gives 0.
uint8_t cutoff_routing(const PassState& st, const Lane& lane) {
  if (st.filter_law == 3 || (st.filter_law == 2 && st.family == 2)) return lane.routing & 0x0F;
  return st.has_flt ? 0 : static_cast<uint8_t>(st.song.params.filter & 0x0F);
}

// Any seed number other than 0, 1 or 2 means no head row.
curve::CutoffSeed cutoff_seed(const PassState& st) {
  switch (st.seed) {
    case 0: return curve::CutoffSeed::Head;
    case 1: return curve::CutoffSeed::Fold;
    case 2: return curve::CutoffSeed::Hold;
    default: return curve::CutoffSeed::NoHead;
  }
}

// Builds the lane's cutoff curve into the shared filter tables. The second page is offered only
// when the options allow two pages; the result's second_page tells the caller which one was used.
Result<curve::PackedCurve> cutoff_program(PassState& st, const Lane& lane, uint8_t start) {
  curve::CurveTable* second = st.opt.cutoff_pages >= 2 ? &st.filt2 : nullptr;
  return curve::build_curves(lane, start, cutoff_routing(st, lane), st.filt, second,
                             st.opt.curve_stop, cutoff_seed(st), st.notes, st.filt_lo);
}

namespace {
Result<uint32_t> pack_new_command(PassState& st, uint8_t kind, uint8_t p1, uint8_t p2,
                                  std::optional<std::pair<uint8_t, uint32_t>> restart_site);
}  // namespace

// Remembers the row of each command by its raw bytes, so a repeat neither packs its curve nor
// records its map again. This lies in front of add_row's own sharing, which compares packed
// values: with a cutoff step of 16, cutoffs 96 and 100 with equal second values are two entries
// here but one row. Failures are not remembered.
Result<uint32_t> pack_command(PassState& st, uint8_t kind, uint8_t p1, uint8_t p2,
                              std::optional<std::pair<uint8_t, uint32_t>> restart_site) {
  // A cutoff on a restarting note depends on its site; every other command on its bytes alone.
  if (kind == CMD_CTO && restart_site) return pack_new_command(st, kind, p1, p2, restart_site);
  const RowKey key{kind, p1, p2};
  if (auto it = st.packed_commands.find(key); it != st.packed_commands.end()) return it->second;
  auto row = pack_new_command(st, kind, p1, p2, std::nullopt);
  if (row) st.packed_commands.emplace(key, *row);
  return row;
}

namespace {
// Maps one command to its row, filling any table the row points into first, because the row holds
// the resulting position. The row kinds are a numbering of their own, apart from the CMD_ values.
Result<uint32_t> pack_new_command(PassState& st, uint8_t kind, uint8_t p1, uint8_t p2,
                                  std::optional<std::pair<uint8_t, uint32_t>> restart_site) {
  const Song& s = st.song;
  // Kept as a lambda so the song is searched for the command's place only when an error text needs
  // it.
  auto site = [&] { return command_site(s, kind, p1, p2); };
  switch (kind) {
    case CMD_TMP: {
      // A tempo command takes its own speed with the song's swing; SWG below does the reverse.
      // Both rows hold the offset and length of the swing program.
      auto [off, len] = intern_swing(st, p1, s.params.swing);
      return add_row(st, 1, off, len);
    }
    case CMD_VOL: return add_row(st, 2, p1, p2);
    // Moves the low four bits of p2 to the high half and drops the rest: $1F becomes $F0.
    case CMD_FLT: return add_row(st, 3, p1, (uint32_t{p2} * 16) % 256);
    case CMD_MRK: return add_row(st, 5, p1, p2);
    case CMD_SWG: {
      // The swing is one 16-bit value with p2 as the high byte: p1 $34 and p2 $12 make $1234.
      auto [off, len] = intern_swing(st, s.params.speed, static_cast<uint16_t>(p2 * 256 + p1));
      return add_row(st, 6, off, len);
    }
    case CMD_ADS: return add_row(st, 10, p1, p2);
    case CMD_CTO: {
      const uint8_t v = round_cutoff(p1, st.opt.cutoff_step);
      if (restart_site) {
        // On a restarting note with a known base, the row carries the cutoff and its distance from
        // that base, wrapped to a byte: $20 over a base of $30 gives $F0. A site with no base
        // falls through to the plain row.
        if (auto it = st.restart_base.find(*restart_site); it != st.restart_base.end())
          return add_row(st, 32, v, static_cast<uint8_t>(v - it->second));
      }
      return add_row(st, 12, v, p2);
    }
    case CMD_VBC: {
      if (p1 >= s.lanes.size())
        return morvane::fail("the VBC" + site() + " points at lane " + std::to_string(p1) +
                             ", which the song doesn't have: set its curve.");
      const Lane& l = s.lanes[p1];
      if (l.rows.empty()) {
        if (p1 == 0)
          return morvane::fail("the VBC" + site() +
                               " refers to no vibrato curve: set its curve, or remove it.");
        return morvane::fail("vibrato lane has no curve rows");
      }
      auto c = curve::pack_curve(l, st.vib, st.opt.curve_stop, std::size_t{p2});
      if (!c) return morvane::fail(c.error());
      keep_curve_map(st, *c, p1);
      const auto pos = static_cast<uint32_t>(c->entry);
      const uint32_t row = add_row(st, 13, pos, 0);
      // The row points at the curve's entry, while the table note covers the whole curve from its
      // base.
      add_entry(st, 2, 0, static_cast<uint32_t>(c->base), c->size, row, p1);
      return row;
    }
    case CMD_AD: return add_row(st, 14, p1, 0);
    case CMD_SR: return add_row(st, 15, p1, 0);
    case CMD_FX: {
      if (p1 == 0) return add_row(st, 20, 0, 0);
      if (p1 >= 1 && p1 <= 3) {
        if (p2 == 0 || p2 > s.speeds.size())
          return morvane::fail("the FX." + site() + " " + speed_reason(s, p2));
        // Song entries are numbered from 1, hence the check for 0 above and the - 1 here. The
        // packed number can differ from the song's, since the packed table numbers pairs in the
        // order they are first interned.
        const auto& e = s.speeds[p2 - 1];
        const uint32_t entry = intern_speed(st, e[0], e[1]);
        // Slides up and down use the same row kind and codes (2 and 6) as a portamento bend in
        // pack_bend, so equal speeds share a row.
        return add_row(st, 16, p1 == 1 ? 2 : p1 == 2 ? 6 : 3, entry);
      }
      if (p1 == 8 && morvane::dev_switch_set("PKX_VSKIP")) return add_row(st, 22, 0, 0);
      return morvane::fail("the FX." + site() + " has kind " + std::to_string(p1) +
                           ", and FX. takes kinds 0 to 3 (a vibrato is a VIB).");
    }
    case CMD_RPT: {
      if (p1 == 1) {
        if (p2 == 0)
          return morvane::fail("the RPT" + site() +
                               " stops the wave program, and a wave program can't stop: point it "
                               "at one of the song's wave programs.");
        // The lane must already have its wave row in this map, so the map has to be filled before
        // the commands are packed.
        auto it = st.rpt_wave_row.find(p2);
        if (it == st.rpt_wave_row.end())
          return morvane::fail("the RPT" + site() + " points at lane " + std::to_string(p2) +
                               ", which holds no instrument's wave program: point it at one an "
                               "instrument plays.");
        return add_row(st, 17, it->second, 0);
      }
      if (p1 == 2 || p1 == 3) {
        const uint8_t k = p1 == 2 ? 18 : 19;
        // Lane 0 makes a row with no program behind it, so no table entry is noted.
        if (p2 == 0) return add_row(st, k, 0, 0);
        if (p2 >= s.lanes.size())
          return morvane::fail("the RPT" + site() + " points at lane " + std::to_string(p2) +
                               ", which the song doesn't have.");
        const Lane& l = s.lanes[p2];
        if (p1 == 2 && l.rows.empty())
          return morvane::fail("CMD_RPT pulse lane " + std::to_string(p2) + " is a TABLE lane");
        uint32_t pos = 0, page = 0;
        std::size_t len = 0;
        if (p1 == 2) {
          auto b = curve_program(curve::curve_rows(l), l.repeat, st.opt.curve_stop);
          if (!b) return morvane::fail(b.error());
          // The pool is told where the jump target sits; a held program passes none.
          pos = static_cast<uint32_t>(st.pulse.intern(b->bytes, b->jump));
          len = b->bytes.size();
          keep_pulse_map(st, *b, pos, false, p2);
        } else {
          auto c = cutoff_program(st, l, 0);
          if (!c) return morvane::fail(c.error());
          keep_curve_map(st, *c, p2);
          pos = static_cast<uint32_t>(c->entry);
          page = c->second_page ? 1 : 0;
          len = c->size;
        }
        const uint32_t row = add_row(st, k, pos, page);
        add_entry(st, p1 == 2 ? 1 : 3, static_cast<uint8_t>(page), pos, len, row, p2);
        return row;
      }
      return morvane::fail("the RPT" + site() + " has kind " + std::to_string(p1) +
                           ", and an RPT's is 1 wave, 2 pulse or 3 filter.");
    }
    case CMD_FRT: return add_row(st, 21, p1 % 16, 0);
    case CMD_VIB: {
      const uint8_t rate = p1 & 0x7F;
      // This check has to stand before the rate - 2 below: a rate under 2 would go negative there
      // and overwrite the flag in bit 7. A p1 of $88 is the flag with rate 8, and packs as $86.
      if (auto why = vibrato_refusal(rate, (p1 & 0x80) != 0, p2, 0))
        return morvane::fail("the VIB" + site() + " has " + *why + ".");
      return add_row(st, 23, (p1 & 0x80) | (rate - 2), p2);
    }
    // Bends are packed by pack_bend, so one arriving here is an error and not a row.
    case CMD_BND: return morvane::fail("a pitch bend reached the plain command path");
    default:
      return morvane::fail("a command of type " + std::to_string(kind) + site() +
                           " is one this version of Morvane doesn't know.");
  }
}
}  // namespace

// Packs one bend event. Frequency and portamento bends put their 16-bit values in the speed table,
// high byte first; pitch and layered bends go to lists of their own, and the row carries the list
// number.
Result<uint32_t> pack_bend(PassState& st, const bend::BendCmd& c) {
  auto entry = [&](uint16_t v) { return intern_speed(st, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)); };
  // Bend points and lines are stored once each, numbered from 1.
  auto intern = [&](auto& map, auto& list, auto value, std::tuple<uint32_t, uint32_t, uint32_t> key)
      -> Result<uint32_t> {
    auto [it, fresh] = map.try_emplace(key, static_cast<uint32_t>(list.size() + 1));
    if (fresh) list.push_back(value);
    // Checked after the insert and on the longer of the two lists, so 255 entries in each pass and
    // the 256th is refused.
    const std::size_t most = std::max(st.bend_points.size(), st.bend_lines.size());
    if (most >= 256) return morvane::fail(bend_lines_refusal(most));
    return it->second;
  };
  switch (c.kind) {
    case bend::BendCmd::Frequency: return add_row(st, 24, entry(c.rate), entry(c.target));
    case bend::BendCmd::Portamento: return add_row(st, 16, c.up ? 2 : 6, entry(c.rate));
    case bend::BendCmd::Stop: return add_row(st, 20, 0, 0);
    case bend::BendCmd::Pitch: {
      auto n = intern(st.bend_point_map, st.bend_points, BendPoint{c.slope, c.step, c.target},
                      {c.slope, c.step, c.target});
      if (!n) return morvane::fail(n.error());
      // The frame count lives in the row and not in the point, so bends that differ only in length
      // share one point.
      return add_row(st, c.up ? 25 : 26, *n, c.frames);
    }
    case bend::BendCmd::Layered: {
      // Cuts a signed rate to 24 bits in two's complement, so -1 becomes $FFFFFF. The key uses the
      // same cut value as the stored line.
      const uint32_t r = static_cast<uint32_t>(c.layered_rate) & 0xFFFFFF;
      auto n = intern(st.bend_line_map, st.bend_lines, BendLine{r, c.target, c.frames},
                      {r, c.target, c.frames});
      if (!n) return morvane::fail(n.error());
      return add_row(st, 27, *n, 0);
    }
  }
  return morvane::fail("a bend event of kind " + std::to_string(c.kind) + " the player has no row for");
}

// Has three outcomes: a row number, an error, or an empty value when the command needs no row.
// Lane 0 names no lane and falls back to the arpeggio of the record's instrument.
Result<std::optional<uint32_t>> pack_arp(PassState& st, uint8_t lane, bool note_start,
                                         std::optional<std::size_t> record) {
  const Song& s = st.song;
  if (!st.arp_lane) {
    ++st.count("arp_off");
    return std::optional<uint32_t>{};
  }
  uint32_t t = 0;
  uint8_t speed = 0;
  if (lane != 0) {
    const Lane* l = lane < s.lanes.size() ? &s.lanes[lane] : nullptr;
    // An arpeggio lane holds data and no curve rows; anything else is refused.
    if (!l || l->data.empty() || !l->rows.empty()) {
      // The earliest ARP of this lane, whatever its second value.
      const std::string site = find_place(
          s, [&](const PatternCommand& c) { return c.kind == CMD_ARP && c.p1 == lane; });
      return morvane::fail("the ARP" + site + " refers to lane " + std::to_string(lane) +
                           ", which holds no arpeggio: pick one of the song's arpeggios.");
    }
    auto program = arp_lane_program(*l);
    if (!program) return morvane::fail(program.error());
    const Bytes& b = program->bytes;
    // Asked before the intern, which would make the answer true. Only a program new to the pool
    // gets a table entry, and that entry carries row 0 because the command's row is not made yet.
    const bool fresh = !st.arp.contains(b, b.size() - 1);
    const uint32_t pos = st.arp.intern(b, b.size() - 1);
    keep_arp_map(st, *program, pos, lane, 0);
    t = pos + program->start_offset;
    speed = program->speed;
    if (fresh) add_entry(st, 4, 0, pos, b.size(), 0, lane);
  } else {
    // At a note start without the sticky rule, ARP 0 packs to nothing.
    if (note_start && !st.arp_sticky) return std::optional<uint32_t>{};
    const auto k = record ? std::optional<uint8_t>(st.record_number[*record]) : std::nullopt;
    // An offset of 0 in the column means the instrument has no arpeggio.
    if (k && st.cols.ins_arp && (*st.cols.ins_arp)[*k] != 0) {
      t = (*st.cols.ins_arp)[*k];
      speed = (*st.cols.ins_arpspd)[*k];
    } else if (!note_start) {
      // In the middle of a note with no instrument arpeggio, the row plays a program of a single
      // zero that jumps back to its start. At a note start t simply stays 0.
      t = st.arp.intern({0x00, 0x7F, 0x00}, std::size_t{2});
    }
  }
  uint8_t kind;
  // Kinds 28 and 29 are an ARP at a note start and within a note; 30 and 31 are the same two for
  // lane 0 under the sticky rule.
  if (note_start) kind = lane == 0 && st.arp_sticky ? 30 : 28;
  else kind = lane == 0 && st.arp_sticky ? 31 : 29;
  // Within a note the row holds the position before the first one: t = 5 is stored as 4, but as 5
  // at a note start. The test for 0 keeps the subtraction from wrapping.
  const uint32_t p1 = note_start ? t : (t == 0 ? 0 : t - 1);
  return std::optional<uint32_t>(add_row(st, kind, p1, speed));
}

}  // namespace pack3
