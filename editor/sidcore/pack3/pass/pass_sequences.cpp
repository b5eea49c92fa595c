// Sequence streams and order lists: each voice's placements become events, the events bytes,
// the bytes sequences of at most 255 bytes (each stored once), the sequences an order list.
#include <algorithm>
#include <array>
#include <cstdint>

#include "sidcore/base/dev_switch.h"
#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/builders/fuse.h"
#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/pass/capacity_uses.h"
#include "sidcore/pack3/pass/pass_state.h"
#include "sidcore/pack3/pass/refusals.h"
#include "sidcore/pack3/pass/options.h"

namespace pack3 {

namespace {

bool is_note(uint8_t n) { return n >= 1 && n <= 95; }

// The most code the glide at the last speed adds to the player: its path in the prefix chain,
// with the chain's skip where no other prefix needs it (the one-prefix fetch adds 4 bytes).
constexpr std::size_t kGlideLastCode = 14;

// One voice's writer state.
struct Writer {
  PassState& st;
  const std::size_t v;
  Bytes seq;
  std::optional<uint8_t> last_record;
  // The last instrument byte was read on a tie: the player set v_instr from it but left the
  // voice's filter routing as it was, so a struck note of that record names it again where
  // instruments route (the player applies the routing only where it reads the byte).
  bool route_unread = false;
  // The instrument of the voice's last event with a record. A start variant's note plays its
  // base record, which the voice may have named already; where instruments route, the player
  // takes a note's routing only from an instrument byte it reads, so the byte is written where
  // the instrument changes, as for a record of its own.
  std::optional<uint8_t> last_instrument;
  // Whether an event of instrument `i` playing record number `rn` names a record other than the
  // voice's last (where instruments route, a start variant's instrument counts as a record).
  bool names_new(uint8_t rn, uint8_t i) const {
    return !last_record || *last_record != rn ||
           (st.ins_route && !st.start_variants.empty() && last_instrument != i);
  }
  std::optional<uint32_t> last_dur;
  // The operand of the current sequence's last glide prefix, as fetch leaves it in v_newglide
  // (none after a default or fused glide), and the offsets of the $b2 glides that repeat it.
  std::optional<uint8_t> last_glide;
  std::vector<uint8_t> glide_repeats;
  bool transpose_set = false;
  uint8_t transpose = 0;
  std::optional<uint32_t> loop_target;
  std::optional<uint32_t> loop_entry;
  uint32_t entries = 0;

  Writer(PassState& s, std::size_t voice) : st(s), v(voice) {}

  Result<void> close(const Placement& p, uint32_t tick, bool split, uint32_t part) {
    seq.push_back(0);
    if (seq.size() > 255)
      return morvane::fail("sequence of " + std::to_string(seq.size()) +
                           " bytes (v_pattptr is one byte)");
    auto [it, fresh] = st.seq_map.try_emplace(seq, static_cast<uint32_t>(st.sequences.size()));
    if (fresh) {
      st.sequences.push_back(seq);
      st.seq_uses.emplace_back();
      st.glide_repeats.push_back(glide_repeats);
    }
    st.orderlists[v].push_back(static_cast<uint8_t>(it->second));
    ++entries;
    st.seq_uses[it->second].push_back({static_cast<uint32_t>(v), p.clip ? p.pattern : 255u, tick});
    if (split)
      st.report_lines.push_back("voice " + std::to_string(v) + " tick " + std::to_string(p.start) +
                                ": the clip's stream passed 255 bytes; split at tick " +
                                std::to_string(tick) + " (part " + std::to_string(part) +
                                " is sequence " + std::to_string(it->second) + ")");
    seq.clear();
    last_record.reset();
    last_instrument.reset();
    route_unread = false;
    last_dur.reset();
    last_glide.reset();
    glide_repeats.clear();
    return {};
  }
};

// The counters a chunk may add, tallied by number while the voices are written and added to
// the pass's counters by name once the phase is done (only those counted, as the report lists
// every counter it holds).
enum ChunkCounter : uint8_t {
  kCmdEsc, kInstrEsc, kNdl, kKeyon, kGlide, kGlideFused, kGlideFused2, kGlideDefault, kAccent,
  kTie, kDurBytes, kChunkCounters
};
constexpr std::array<const char*, kChunkCounters> kChunkCounterNames = {
    "cmd_esc", "instr_esc", "ndl", "keyon", "glide", "glide_fused", "glide_fused2", "glide_default", "accent",
    "tie", "dur_bytes"};

// The counters one chunk adds, kept apart until the chunk is written.
struct Counts {
  // (left unset past n: the chunk loop makes one a chunk, and only the first n are read)
  std::array<ChunkCounter, 12> ids;
  std::size_t n = 0;
  void add(ChunkCounter id) {
    if (n < ids.size()) ids[n++] = id;
  }
};

// One chunk's bytes (its prefixes, its duration, then its note), written in place of a vector's
// calls, as the chunk loop makes one an event; a chunk longer than the room (a step of many
// command rows) goes on in `spill`, which then holds all of it.
struct ChunkBytes {
  static constexpr std::size_t kRoom = 48;
  std::array<uint8_t, kRoom> room;
  Bytes spill;
  std::size_t n = 0;
  void clear() {
    n = 0;
    spill.clear();
  }
  [[gnu::always_inline]] void push_back(uint8_t b) {
    if (n < kRoom) {
      room[n] = b;
    } else {
      if (n == kRoom) spill.assign(room.begin(), room.end());
      spill.push_back(b);
    }
    ++n;
  }
  std::size_t size() const { return n; }
  const uint8_t* data() const { return n <= kRoom ? room.data() : spill.data(); }
};

// The pass's counters by name, each found once a call: a map's values stay where they are, and
// a name is kept by its text's address (a second address of one text only looks it up again).
struct CounterCache {
  PassState& st;
  std::vector<std::pair<const char*, uint64_t*>> seen;
  uint64_t* events_ = nullptr;
  // "events", counted once a chunk, kept apart from the search
  uint64_t& events() {
    if (!events_) events_ = &st.count("events");
    return *events_;
  }
  uint64_t& operator()(const char* name) {
    for (auto& [n, v] : seen)
      if (n == name) return *v;
    uint64_t& v = st.count(name);
    seen.emplace_back(name, &v);
    return v;
  }
};

std::string padded(const std::string& t, std::size_t width, bool right) {
  if (t.size() >= width) return t;
  const std::string pad(width - t.size(), ' ');
  return right ? pad + t : t + pad;
}
std::string num(uint64_t n, std::size_t width) { return padded(std::to_string(n), width, true); }
std::string signed_num(int64_t n) { return (n >= 0 ? "+" : "") + std::to_string(n); }

// The first fields of a fused glide's log line.
std::string fuse_head(const char* what, std::size_t v, uint32_t tick, uint64_t frame,
                      std::optional<uint8_t> from, uint8_t to, uint32_t rate) {
  return std::string(what) + " v" + std::to_string(v) + " tick " + num(tick, 5) + " frame " +
         num(frame, 5) + "  " + padded(from ? std::to_string(*from) : "None", 3, true) + " -> " +
         padded(std::to_string(to), 3, false) + " rate " + num(rate, 3);
}

}  // namespace

Result<void> phase_streams(PassState& st) {
  const Song& s = st.song;
  const Params& pr = s.params;
  if (st.opt.freq_gen && pr.freq_table == 1)
    return morvane::fail(
        "Generate the frequency table, on the Export page, makes GoatTracker's table, and this "
        "song plays SidFactory2's: switch it off, or set the song's Frequency table to "
        "GoatTracker.");
  if (st.opt.freq_gen && pr.tuning != 0)
    return morvane::fail(
        "Generate the frequency table, on the Export page, makes GoatTracker's table as it is, "
        "and this song's Tuning moves it " + signed_text(pr.tuning) +
        " cents: switch it off, or set the Tuning to 0.");
  CounterCache counted{st, {}, nullptr};
  // (one event's command rows, its commands and one chunk's bytes, their room kept from event to event)
  std::vector<uint32_t> rows_buf;
  std::vector<PatternCommand> cells_buf;
  ChunkBytes chunk_buf;
  std::vector<const std::vector<Cell>*> lane_at;
  std::array<uint64_t, kChunkCounters> chunk_tally{};
  // plain_record by (instrument, voice) as a table: the pass reads it at every note
  constexpr std::size_t kNoRecord = SIZE_MAX;
  std::vector<std::size_t> plain_of(256 * 3, kNoRecord);
  for (const auto& [key, r] : st.plain_record)
    if (key.second < 3) plain_of[key.first * 3u + key.second] = r;
  const bool bake_env = morvane::dev_switch_set("PKX_BAKE");
  uint8_t late_gate_instr = 0xFF;
  for (uint8_t i : st.packed_set)
    if ((s.instruments[i][15] & 8) && late_gate_instr == 0xFF) late_gate_instr = i;
  const uint32_t highest = std::min<uint32_t>(111, st.freq.note_count);
  uint64_t auto_total = 0;
  for (const auto& lane : s.automation) auto_total += lane.size();

  for (std::size_t v = 0; v < 3; ++v) {
    const VoiceTimeline& tl = st.voices[v];
    const auto& pl = tl.placements;
    // Shared or baked transposes: as orderlist_transposes reads the placements, each clip
    // that opts out of the transpose read once (and its steps not copied).
    std::vector<uint8_t> fixed_clip(pl.size()), kept(pl.size());
    for (std::size_t i = 0; i < pl.size(); ++i) {
      fixed_clip[i] = opts_out_of_transpose(pl[i].steps) ? 1 : 0;
      kept[i] = fixed_clip[i] ? 0 : pl[i].transpose;
    }
    uint32_t estimate = 2;
    std::optional<uint8_t> prev;
    for (std::size_t i = 0; i < pl.size(); ++i) {
      const uint8_t t = kept[i];
      estimate += 1;
      if (i == 0 || (prev && *prev != t) || (tl.loop_entry && *tl.loop_entry == i)) estimate += 2;
      prev = t;
    }
    const bool bake = estimate >= 256 || bake_env;
    if (bake)
      st.report_lines.push_back("voice " + std::to_string(v) +
                                ": the shared orderlist would not fit -- baked per placement");
    Writer w(st, v);
    // init clears v_trans: a list starts with transpose 0 in force, so the compact export
    // writes no pair for it (nor does the baked form, whose lists hold none); the other images
    // keep the pair, their state being poked and carried between images by the live engine
    if (bake_env || st.opt.compact) w.transpose_set = true;
    // Under the fused glide rule the voice's notes are followed frame by frame, so that each
    // slide can be written as vibrato-curve rows.
    std::optional<FuseState> fuse;
    std::optional<uint8_t> last_pitch;
    if (st.fused) {
      std::vector<uint32_t> table = note_values(st.freq);
      std::array<std::array<uint8_t, 19>, 64> records{};
      for (std::size_t i = 0; i < records.size() && i < s.instruments.size(); ++i)
        std::copy(s.instruments[i].begin(), s.instruments[i].end(), records[i].begin());
      fuse.emplace(std::move(table), records);
    }
    // The transpose in force when the orderlist loops back.
    const uint8_t last_ol_t = pl.empty() || bake ? 0 : kept.back();

    for (std::size_t pi = 0; pi < pl.size(); ++pi) {
      const Placement& p = pl[pi];
      const bool fixed = fixed_clip[pi] != 0;
      uint8_t ol_t = 0, baked = 0;
      if (fixed) {
        baked = p.transpose;
        ++counted("optout_clip");
      } else if (bake) {
        baked = p.transpose;
      } else {
        ol_t = p.transpose;
      }
      if (!fixed && bake && baked != 0) ++counted("baked_clip");
      const bool is_loop = tl.loop_entry && *tl.loop_entry == pi;
      // The transpose pair before the placement's first sequence.
      auto place_pair = [&] {
        auto& ol = st.orderlists[v];
        if (w.transpose_set && w.transpose == ol_t && !is_loop) return;
        if (w.transpose_set && w.transpose == ol_t && is_loop && ol_t == last_ol_t) {
          w.loop_target = static_cast<uint32_t>(ol.size());
          w.loop_entry = w.entries;
          ++counted("loop_skips_pair");
          return;
        }
        if (is_loop && ol_t != last_ol_t) {
          w.loop_target = static_cast<uint32_t>(ol.size());
          w.loop_entry = w.entries;
        }
        ol.push_back(0xFE);
        ol.push_back(ol_t);
        ++counted("transpose_pair");
        w.transpose_set = true;
        w.transpose = ol_t;
        if (is_loop && ol_t == last_ol_t) {
          w.loop_target = static_cast<uint32_t>(ol.size());
          w.loop_entry = w.entries;
          ++counted("loop_skips_pair");
        }
      };
      place_pair();
      w.seq.clear();
      w.last_record.reset();
      w.last_instrument.reset();
      w.route_unread = false;
      w.last_dur.reset();
      uint32_t part = 1;
      std::optional<std::size_t> last_record_index;

      const std::size_t n = p.steps_count();
      auto cell_live = [&](std::size_t k) {
        const uint8_t kind = p.cells[k * 3];
        if (kind == 0) return false;
        if (!st.moved_cells.empty() && st.moved_cells.count({static_cast<uint8_t>(v), p.start + static_cast<uint32_t>(k)})) return false;
        return true;
      };
      // The lane cells of each step, found in one walk over the placement's stretch of the lane
      // (the steps ask in tick order, the look-ahead first: a table, not a search a step).
      const auto& lane_events = st.auto_list[v];
      lane_at.assign(lane_events.empty() ? 0 : n, nullptr);
      uint64_t lane_covered = 0;
      bool lane_any = false;
      if (!lane_events.empty())
        for (auto it = lane_events.lower_bound(p.start); it != lane_events.end() && it->first < p.start + n; ++it) {
          lane_at[it->first - p.start] = &it->second;
          lane_covered += it->second.size();
          lane_any = true;
        }
      auto autos_at = [&](uint32_t t) -> const std::vector<Cell>* {
        return lane_at.empty() ? nullptr : lane_at[t - p.start];
      };
      auto starts_event = [&](std::size_t k) {
        return p.steps[k * 4] != 0 || cell_live(k) || (p.steps[k * 4 + 1] & 0x80) ||
               autos_at(p.start + static_cast<uint32_t>(k)) != nullptr ||
               (!st.bend_cmds.empty() &&
                st.bend_cmds.count({static_cast<uint8_t>(v), p.start + static_cast<uint32_t>(k)}) != 0);
      };
      std::size_t k = 0;
      while (k < n) {
        std::size_t end = k + 1;
        while (end < n && !starts_event(end)) ++end;
        const uint32_t tick = p.start + static_cast<uint32_t>(k);
        const uint8_t note = p.steps[k * 4], flags = p.steps[k * 4 + 1];
        const uint8_t instr = p.steps[k * 4 + 2], vel = p.steps[k * 4 + 3];
        // The note's place phrase, built only for a refusal.
        auto place_of = [&] { return note_place(s, v, tick); };
        // The step's command rows: merged lane events, then its own cell.
        std::vector<uint32_t>& rows = rows_buf;
        rows.clear();
        std::optional<std::size_t> record;
        const auto fold_site = st.fold_site_record.empty()
                                   ? st.fold_site_record.end()
                                   : st.fold_site_record.find({static_cast<uint8_t>(v), tick});
        const bool folded_site = fold_site != st.fold_site_record.end();
        if (is_note(note)) {
          if (folded_site)
            record = fold_site->second;
          else if (const std::size_t r = plain_of[instr * 3u + v]; r != kNoRecord)
            record = r;
        }
        const bool note_starts = is_note(note) && !(flags & 0x90);
        if (record && note_starts) last_record_index = *record;
        bool has_tempo_change = false;
        auto pack_one = [&](const Cell& c) __attribute__((always_inline)) -> Result<void> {
          if (c[0] == CMD_BND) return {};
          if (c[0] == CMD_TMP || c[0] == CMD_SWG) has_tempo_change = true;
          if (c[0] == CMD_ARP) {
            auto r = pack_arp(st, c[1], note_starts, note_starts ? record : last_record_index);
            if (!r) return morvane::fail(r.error());
            if (*r) rows.push_back(**r);
            return {};
          }
          if (c[0] == CMD_CTO && st.restart_base.count({static_cast<uint8_t>(v), tick})) {
            // A cutoff on a note that restarts its program becomes the program's start.
            const uint8_t val = round_cutoff(c[1], st.opt.cutoff_step);
            const uint8_t b = st.restart_base.at({static_cast<uint8_t>(v), tick});
            rows.push_back(add_row(st, 32, val, static_cast<uint8_t>(val - b)));
            return {};
          }
          auto r = pack_command(st, c[0], c[1], c[2], std::nullopt);
          if (!r) return morvane::fail(r.error());
          rows.push_back(*r);
          return {};
        };
        // The step's commands: its lane cells, then its own cell; where the note plays a
        // variant, the commands folded into it are dropped.
        std::vector<PatternCommand>& step_cells = cells_buf;
        step_cells.clear();
        if (const auto* a = autos_at(tick)) {
          counted("auto_merged") += a->size();
          if (!cell_live(k) && note == 0) ++counted("auto_hold_event");
          for (const Cell& c : *a) step_cells.push_back({c[0], c[1], c[2]});
        }
        if (cell_live(k)) step_cells.push_back({p.cells[k * 3], p.cells[k * 3 + 1], p.cells[k * 3 + 2]});
        if (folded_site) {
          auto [kept, dropped] = unfolded_cells(step_cells);
          counted("folded") += dropped;
          step_cells = std::move(kept);
        }
        // (the step's own cell, when kept, comes last; the others are the lanes')
        const bool own_kept = cell_live(k) && (!folded_site || unfolded_cells({{p.cells[k * 3], 0, 0}}).second == 0);
        for (std::size_t i = 0; i < step_cells.size(); ++i) {
          const PatternCommand& c = step_cells[i];
          const std::size_t had = rows.size();
          if (auto r = pack_one({c.kind, c.p1, c.p2}); !r) return r;
          if (rows.size() > had) note_row_use(st, rows.back(), v, p, tick, c, !(own_kept && i + 1 == step_cells.size()));
        }
        if (auto it = st.bend_cmds.empty() ? st.bend_cmds.end() : st.bend_cmds.find({static_cast<uint8_t>(v), tick});
            it != st.bend_cmds.end()) {
          if (rows.size() >= 2) return morvane::fail(bend_start_refusal(place_of()));
          auto r = pack_bend(st, it->second);
          if (!r) return morvane::fail(r.error());
          rows.push_back(*r);
          note_row_use(st, *r, v, p, tick, std::nullopt, false);
        }
        // A start variant's note plays its base record with the start as a command row, which
        // the note start runs after setting the record's own; a note that starts no program, or
        // carries a command already, keeps the variant's record. On a voice whose note start
        // reads no filter start, a filter-start variant is its base record as it stands.
        if (record && !st.start_variants.empty())
          if (auto it = st.start_variants.find(instr); it != st.start_variants.end()) {
            const StartVariant& sv = it->second;
            if (sv.kind == 19 && !note_start_reads_filter(st, v)) {
              record = sv.base;
            } else if (note_starts && rows.empty()) {
              record = sv.base;
              rows.push_back(add_row(st, sv.kind, sv.p1, sv.p2));
            } else {
              st.start_variants_blocked.insert(instr);
            }
          }
        if (rows.size() == 2) ++counted("chain");
        // The transposed note.
        uint8_t event = 0x7E;
        if (is_note(note)) {
          int n2 = note;
          if (!(flags & 0x40)) n2 += static_cast<int8_t>(baked);
          if (n2 < 1 || n2 > static_cast<int>(highest)) {
            const int tr = static_cast<int8_t>(baked);
            const std::string limit = tr < 0 ? "below " + note_name(1) + ", the lowest"
                                             : "past " + note_name(highest) + ", the highest";
            return morvane::fail("the clip's transpose of " + signed_text(tr) + " takes the " +
                                 note_name(note) + place_of() + " " + limit +
                                 ": transpose the clip less, or move the note.");
          }
          event = static_cast<uint8_t>(n2);
        } else if (note == 96) {
          event = 0x7F;
        }
        // Fused glides: the slide's rows go into the vibrato pages, the stream names them.
        std::optional<std::pair<uint8_t, uint8_t>> fused_at;  // ($b5 or $b6, position)
        if (fuse && (is_note(note) || note == 96)) {
          const uint64_t frame = uint64_t{tick} * st.fused_tick;
          const uint8_t in = instr < MAX_INSTRUMENTS ? instr : 0;
          const bool glide = is_note(note) && (flags & 0x10) && !(flags & 0x80) &&
                             (vel != 0 || (flags & 0x20) || s.instr_glide[in] != 0);
          if (note == 96) {
            fuse->hold(frame);
          } else if (flags & 0x80) {
            fuse->tie(frame, event, in);
          } else if (!glide) {
            fuse->plain_note(frame, event, in);
          } else if (flags & 0x20) {
            // A speed-table glide plays as the chain's glide: followed, not fused. An entry
            // past the table is refused by the writer below.
            if (vel >= 1 && vel <= s.speeds.size()) {
              const auto& e = s.speeds[vel - 1];
              fuse->glide(frame, event, in, static_cast<uint16_t>(e[0] << 8 | e[1]));
            }
          } else {
            for (std::size_t j = k; j < end; ++j)
              if (p.cells[j * 3] == CMD_VBC)
                return morvane::fail(
                    fused_vbc_on_slide(note_place(s, v, p.start + static_cast<uint32_t>(j))));
            const uint16_t rate = vel != 0 ? vel : s.instr_glide[in];
            fuse->glide(frame, event, in, rate);
            auto curve = fuse_slides(*fuse, frame, 4000);
            if (!curve) return morvane::fail(curve.error());
            const std::string head = fuse_head("", v, tick, frame, last_pitch, event, rate);
            std::string spill;
            if (!*curve) {
              spill = "no loop within 4000 frames";
            } else {
              std::vector<CurveTriple> rows;
              for (const CurveRow& r : (*curve)->rows) {
                if (const auto* set = std::get_if<CurveSet>(&r))
                  rows.push_back({false, set->value, 1});
                else
                  rows.push_back({true, std::get<CurveRamp>(r).d, std::get<CurveRamp>(r).n});
              }
              auto b = curve_program(rows, (*curve)->loop_row, st.opt.curve_stop);
              if (!b) return morvane::fail(b.error());
              const std::size_t len = b->bytes.size();
              std::optional<std::pair<uint8_t, std::size_t>> placed;
              if (st.vib.contains(b->bytes, b->jump) || len + st.vib.size() < 256) {
                placed = {0xB5, st.vib.intern(b->bytes, b->jump)};
              } else if (st.opt.vib_pages >= 2 &&
                         (st.vib2.contains(b->bytes, b->jump) || len + st.vib2.size() < 256)) {
                placed = {0xB6, st.vib2.intern(b->bytes, b->jump)};
              } else {
                spill = "vibrato pool full: " + std::to_string(st.vib.size()) + " + " +
                        std::to_string(len) + " B > 255" +
                        (st.opt.vib_pages >= 2 ? " and the second page " +
                                                     std::to_string(st.vib2.size()) + " + " +
                                                     std::to_string(len) + " B > 255"
                                               : std::string());
              }
              if (placed) {
                fused_at = {placed->first, static_cast<uint8_t>(placed->second)};
                ++st.fused_count;
                st.fuse_lines.push_back(
                    "FUSED  " + head + "  cursor " + num(placed->second, 3) +
                    (placed->first == 0xB6 ? " (page 2)" : "") + "  " + num(len, 3) +
                    " B  slide " + std::to_string((*curve)->frames + 1) + " frames, loop at " +
                    std::to_string((*curve)->loop_row) + ", first row " +
                    signed_num((*curve)->first_offset) + " (register held " +
                    signed_num((*curve)->initial_offset) + ")");
              }
            }
            if (!spill.empty())
              st.fuse_lines.push_back("SPILLED" + head + "  -- " + spill + " (the chain, fx 3)");
            if (morvane::dev_switch_set("FUSE_DEBUG")) {
              const auto& log = fuse->log();
              for (std::size_t j = log.size() > 4 ? log.size() - 4 : 0; j < log.size(); ++j)
                st.fuse_lines.push_back("  # " + num(log[j].first, 5) + " " + log[j].second);
            }
          }
          if (is_note(note)) last_pitch = event;
        }
        // The first chunk's prefixes, built against the writer's known state; `glide` what
        // its glide prefix leaves in v_newglide (an operand, or none), `repeat` the offset in
        // the chunk of a $b2 whose operand repeats the sequence's last.
        std::optional<std::optional<uint8_t>> glide;
        std::optional<std::size_t> repeat;
        // (written into the loop, as the step's command rows are: made as a call, its
        // captures were stored anew at every event)
        auto first_chunk = [&](ChunkBytes& out, Counts& cnt, uint32_t d) __attribute__((always_inline))
            -> Result<void> {
          glide.reset();
          repeat.reset();
          const auto speed_glide = [&](uint8_t operand) {
            if (w.last_glide == operand) repeat = out.size();
            out.push_back(0xB2);
            out.push_back(operand);
            glide = std::optional<uint8_t>(operand);
          };
          for (uint32_t r : rows) {
            if (r <= 64) {
              out.push_back(static_cast<uint8_t>(0xC0 + r - 1));
            } else {
              out.push_back(0xBF);
              out.push_back(static_cast<uint8_t>(r));
              cnt.add(kCmdEsc);
            }
          }
          if (record) {
            const uint8_t rn = st.record_number[*record];
            const bool tie_event = (flags & 0x80) != 0;
            if (w.names_new(rn, instr) || (w.route_unread && st.ins_route && !tie_event)) {
              if (rn < 16) {
                out.push_back(static_cast<uint8_t>(0xA0 + rn));
              } else {
                out.push_back(0xB0);
                out.push_back(rn);
                cnt.add(kInstrEsc);
              }
            }
          }
          const uint8_t delay = (flags & 0x0E) >> 1;
          if (delay && note != 0) {
            if (delay > st.room)
              return morvane::fail("the note" + place_of() + " is " + count_text(delay) +
                                   " late, and the shortest tick (" + count_text(st.shortest) +
                                   ") and the longest Gate lead (" + count_text(st.longest_lead) +
                                   ") leave room for " + count_text(st.room) + ": put the note " +
                                   (st.longest_lead + 1 < st.shortest ? "nearer" : "on") + " its step.");
            if (late_gate_instr != 0xFF)
              return morvane::fail("a late note can't share a song with an instrument whose gate "
                                   "goes off late, as instrument " + hex2_upper(late_gate_instr) +
                                   "'s does: put the note" + place_of() + " on its step.");
            if (st.fused)
              return morvane::fail(fused_late_note(place_of(), count_text(delay)));
            if ((flags & 0x81) == 0x81 && st.family == 2)
              return morvane::fail("a late tie that raises the gate can't play under the "
                                   "SidFactory2 origin, which raises it on the tick, and the tie" +
                                   place_of() + " is " + count_text(delay) + " late: put it on its step.");
            if (has_tempo_change)
              return morvane::fail("a tempo or swing change on a late note would take effect a "
                                   "tick late, and the note" + place_of() + " is " +
                                   count_text(delay) +
                                   " late: put it on its step, or move the change to a tick with "
                                   "no late note.");
            out.push_back(0xB7);
            out.push_back(delay);
            cnt.add(kNdl);
          }
          const bool tie = is_note(note) && (flags & 0x80);
          if (tie && (flags & 0x01)) {
            if (vel >= 16 && !(flags & 0x10)) return morvane::fail("accent on a tie step");
            out.push_back(0xB4);
            cnt.add(kKeyon);
          } else if (is_note(note) && (flags & 0x10)) {
            cnt.add(kGlide);
            if (flags & 0x20) {
              if (vel == 0 || vel > s.speeds.size())
                return morvane::fail("the glide on the note" + place_of() + " refers to speed-table entry " +
                                     std::to_string(vel) +
                                     (s.speeds.empty()
                                          ? std::string(", and the song's speed table is empty: add one with + entry in an instrument's Speed table panel.")
                                          : ", and the song's speed table holds " +
                                                std::to_string(s.speeds.size()) +
                                                ": point it at one of those."));
              speed_glide(static_cast<uint8_t>(
                  intern_speed(st, s.speeds[vel - 1][0], s.speeds[vel - 1][1])));
            } else if (fused_at) {
              out.push_back(fused_at->first);
              out.push_back(fused_at->second);
              cnt.add(kGlideFused);
              if (fused_at->first == 0xB6) cnt.add(kGlideFused2);
              glide = std::optional<uint8_t>();
            } else if (vel == 0 && instr < MAX_INSTRUMENTS && s.instr_glide[instr] != 0) {
              out.push_back(0xB1);
              cnt.add(kGlideDefault);
              st.default_glide_instr.insert(instr);
              glide = std::optional<uint8_t>();
            } else {
              speed_glide(static_cast<uint8_t>(intern_speed(st, 0, vel)));
            }
          } else if (is_note(note) && vel >= 16) {
            if (tie) return morvane::fail("accent on a tie step");
            out.push_back(0xB3);
            out.push_back(vel);
            cnt.add(kAccent);
          }
          if (tie) {
            out.push_back(static_cast<uint8_t>(0x90 + d - 1));
            cnt.add(kTie);  // binds TIE: the player reads $90-$9f as a tie only then
          } else if (!w.last_dur || *w.last_dur != d) {
            out.push_back(static_cast<uint8_t>(0x80 + d - 1));
            cnt.add(kDurBytes);
          }
          if (note == 0 && (flags & 0x80)) {
            out.push_back(0xB4);
            cnt.add(kKeyon);
          }
          return {};
        };
        const std::size_t len = end - k;
        for (std::size_t c0 = 0; c0 < len; c0 += 16) {
          const uint32_t d = static_cast<uint32_t>(std::min<std::size_t>(16, len - c0));
          const uint8_t ev = c0 == 0 ? event : 0x7E;
          for (int attempt = 0; attempt < 2; ++attempt) {
            ChunkBytes& chunk = chunk_buf;
            chunk.clear();
            Counts cnt;
            if (c0 == 0) {
              if (auto r = first_chunk(chunk, cnt, d); !r) return r;
            } else if (!w.last_dur || *w.last_dur != d) {
              chunk.push_back(static_cast<uint8_t>(0x80 + d - 1));
              cnt.add(kDurBytes);
            }
            if (attempt == 0 && !w.seq.empty() && w.seq.size() + chunk.size() >= 254) {
              if (auto r = w.close(p, p.start + static_cast<uint32_t>(k + c0), true, part++); !r) return r;
              continue;
            }
            if (c0 == 0 && repeat) w.glide_repeats.push_back(static_cast<uint8_t>(w.seq.size() + *repeat));
            if (c0 == 0 && glide) w.last_glide = *glide;
            chunk.push_back(ev);
            w.seq.insert(w.seq.end(), chunk.data(), chunk.data() + chunk.size());
            for (std::size_t c = 0; c < cnt.n; ++c) ++chunk_tally[cnt.ids[c]];
            ++counted.events();
            if (c0 == 0 && record) {
              // (a tie that wrote its record's byte, or follows one that did, leaves it unread)
              const uint8_t rn = st.record_number[*record];
              w.route_unread = (flags & 0x80) && (w.route_unread || w.names_new(rn, instr));
              w.last_record = rn;
              w.last_instrument = instr;
            }
            w.last_dur = d;
            break;
          }
        }
        k = end;
      }
      if (auto r = w.close(p, p.start, false, 0); !r) return r;
      // (the lane events inside the placement alone: a sweep of the whole lane a placement
      // would grow as the song's length squared)
      if (lane_any) counted("auto_covered") += lane_covered;
    }
    st.orderlists[v].push_back(0xFF);
    st.orderlists[v].push_back(static_cast<uint8_t>(w.loop_target.value_or(0)));
    st.loop_entry_index[v] = w.loop_entry.value_or(0);
    st.loop_byte[v] = w.loop_target.value_or(0);
  }
  for (std::size_t c = 0; c < kChunkCounters; ++c)
    if (chunk_tally[c] != 0) st.count(kChunkCounterNames[c]) += chunk_tally[c];
  // The compact export writes a glide whose speed repeats its sequence's last glide prefix's as
  // $b8 alone (GLIDE_LAST), where that saves more bytes than the form's code costs.
  if (st.opt.compact) {
    std::size_t repeats = 0;
    for (const auto& at : st.glide_repeats) repeats += at.size();
    if (repeats >= kGlideLastCode) {
      for (std::size_t i = 0; i < st.sequences.size(); ++i) {
        Bytes& q = st.sequences[i];
        const auto& at = st.glide_repeats[i];
        for (auto it = at.rbegin(); it != at.rend(); ++it) {
          q[*it] = 0xB8;
          q.erase(q.begin() + *it + 1);
        }
      }
      st.glide_last = true;
      counted("glide_last") += static_cast<uint32_t>(repeats);
    }
  }
  // The compact export writes each transpose as one byte above the sequence numbers where all
  // of them fit there under one bias (OL_T1); the other images keep the pairs their live engine
  // reads. Every list ends in its jump, whose target moved with its entry.
  // Where every list loops to its start, each jump is $ff alone (OL_LOOP0).
  if (st.opt.compact) {
    st.ol_short = hostidx::shorten_transposes(st.orderlists, st.sequences.size());
    if (st.ol_short)
      for (std::size_t v = 0; v < 3; ++v) st.loop_byte[v] = st.orderlists[v].back();
    st.ol_loop0 = hostidx::drop_loop_operands(st.orderlists, st.ol_short);
  }
  if (auto_total > st.counter("auto_covered"))
    st.report_lines.push_back(std::to_string(auto_total - st.counter("auto_covered")) + " of " +
                              std::to_string(auto_total) +
                              " automation lane events land outside the arrangement and were "
                              "dropped");
  if (st.counter("arp_off"))
    st.report_lines.push_back(std::to_string(st.counter("arp_off")) +
                              " ARP command(s) not played: the Arpeggio lane setting is off");
  // Start rows: the commands in force where the song starts, which the caller carries in (an
  // export cut at a later start point). The packed span's start is the loop point: the state
  // there is the song's own, played by its streams, and not in force at the start.
  uint32_t start_len = st.swing0_len ? st.swing0_len : 1;
  for (const auto& e : st.opt.extra_commands) {
    const StateCommand c{e[0], e[1], e[2], e[3]};
    if (c.voice > 2) continue;
    std::optional<uint32_t> row;
    if (c.kind == CMD_ARP) {
      if (!st.arp_lane) continue;
      auto r = pack_arp(st, c.p1, true, std::nullopt);
      if (!r) return morvane::fail(r.error());
      row = *r;
    } else {
      auto r = pack_command(st, c.kind, c.p1, c.p2, std::nullopt);
      if (!r) return morvane::fail(r.error());
      row = *r;
    }
    if (!row) continue;
    st.start_rows.push_back(static_cast<uint8_t>(c.voice * 7));
    st.start_rows.push_back(static_cast<uint8_t>(*row));
    const auto& rk = st.rows[*row - 1].first;
    if ((rk.kind == 1 || rk.kind == 6) && rk.p2 != 0) start_len = rk.p2;
  }
  st.start_phase = static_cast<uint8_t>(st.opt.phase % std::max<uint32_t>(1, start_len));
  return {};
}

}  // namespace pack3
