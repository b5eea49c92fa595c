// The working state of one main pass of the packer: what each phase leaves for the later ones.
// Internal to the pass; the result of a pass is only its `Packed` record (or a refusal).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/hex_text.h"
#include "sidcore/pack3/packed.h"
#include "sidcore/pack3/builders/bend.h"
#include "sidcore/pack3/pass/capacity.h"
#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/builders/curve_pack.h"
#include "sidcore/pack3/pass/places.h"
#include "sidcore/pack3/builders/wave_rows.h"
#include "sidcore/song/song.h"
#include "sidcore/tables/freq.h"

namespace pack3 {

using morvane::Result;

// One stretch of a voice's timeline: a clip's visible steps or a rest.
struct Placement {
  Bytes steps;  // 4 a step
  Bytes cells;  // 3 a step
  uint32_t start = 0;
  uint8_t clip = 0;  // 1 a clip's stretch, 0 a rest
  uint8_t transpose = 0;
  uint8_t pattern = 0;
  std::size_t steps_count() const { return steps.size() / 4; }
};

struct VoiceTimeline {
  std::vector<Placement> placements;
  std::optional<std::size_t> loop_entry;
};

using Cell = std::array<uint8_t, 3>;

// A fold item of an instrument variant: "ad", "sr" (byte values) or "vib" (lane and row).
struct FoldItem {
  std::string name;
  uint8_t kind = 0;  // 0 byte value, 1 lane and row
  uint32_t a = 0, b = 0;
  auto operator<=>(const FoldItem&) const = default;
};
using FoldList = std::vector<FoldItem>;

// A fold list as an envelope-change combination of an instrument, and back: a byte value is one
// number, a lane and row a pair (pass_instruments.cpp).
Combination combination_of(uint8_t instrument, const FoldList& list);
FoldList fold_list_of(const EnvChanges& changes);

struct VariantRecord {
  uint8_t instrument = 0;
  bool filter_on = true;
  std::optional<FoldList> folded;
  auto operator<=>(const VariantRecord&) const = default;
};

// An instrument whose record differs from another's only in where one program starts: its
// notes play the other record (`base`) with a command row (kind, p1, p2) that starts the
// program, run by the note start after it has set the record's own start. A filter start
// plays so only where the voice's note start reads the filter column (`filter_voice`, or every
// voice under the any-voice filter rule); elsewhere the base record alone plays as the variant.
struct StartVariant {
  std::size_t base = 0;
  uint8_t kind = 0;  // 17 the wave program's row, 19 the filter program's
  uint8_t p1 = 0, p2 = 0;
  bool operator==(const StartVariant&) const = default;
};

// One command cell made into a row on a step, in run order.
struct StepRow {
  uint8_t row = 0;
};

// Hash of a byte list, for the sequence and row maps.
struct BytesHash {
  // (eight bytes a step: a sequence is up to 255 bytes, hashed at each one the writer closes)
  std::size_t operator()(const Bytes& b) const noexcept {
    uint64_t h = 1469598103934665603ull ^ b.size();
    std::size_t i = 0;
    for (; i + 8 <= b.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, b.data() + i, 8);
      h = (h ^ word) * 1099511628211ull;
      h ^= h >> 29;
    }
    for (; i < b.size(); ++i) h = (h ^ b[i]) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

struct RowKey {
  uint8_t kind;
  uint32_t p1, p2;
  bool operator==(const RowKey&) const = default;
};
struct RowKeyHash {
  std::size_t operator()(const RowKey& k) const noexcept {
    return (std::size_t{k.kind} * 0x9E3779B97F4A7C15ull) ^ (std::size_t{k.p1} << 20) ^ k.p2;
  }
};

// A swing program of the swing table.
struct SwingProgram {
  uint8_t tempo = 0;
  uint16_t word = 0;
  uint32_t offset = 0;
  uint8_t length = 1;
};

// Everything the phases of one pass share.
struct PassState {
  const Song& song;
  const PackOptions opt;  // a copy: the caller's options may be a temporary
  // (the compact export's pulse programs may start inside another's tail: no live edit
  // rewrites a program of that image in place)
  explicit PassState(const Song& s, const PackOptions& o)
      : song(s), opt(o), spans{s.visible_spans(0), s.visible_spans(1), s.visible_spans(2)} {
    pulse.share_tails(o.compact);
  }
  // Each voice's visible clip stretches, made once a pass: the placements, the heard cells and
  // the capacity report's clip lookups all read them.
  const std::array<std::vector<VisibleSpan>, 3> spans;

  std::vector<std::string> notes;  // NOTE lines of the stats report
  std::vector<std::string> report_lines;  // informational lines before the NOTE lines
  std::map<std::string, uint64_t, std::less<>> counters;  // looked up without a string made
  uint64_t& count(std::string_view k) {
    auto it = counters.find(k);
    if (it == counters.end()) it = counters.emplace(std::string(k), 0).first;
    return it->second;
  }
  uint64_t counter(std::string_view k) const {
    auto it = counters.find(k);
    return it == counters.end() ? 0 : it->second;
  }

  // Timelines.
  std::vector<Cell> heard_cells;
  std::optional<std::pair<uint32_t, uint32_t>> span;
  std::array<VoiceTimeline, 3> voices;
  std::vector<uint32_t> stagger_ticks;

  // Rules.
  uint8_t family = 0;
  bool vib_offset = false;
  uint8_t filter_law = 1;
  bool arp_lane = false;
  bool has_arp = false;
  bool arp_first = false;
  bool arp_sticky = false;
  uint8_t write_order = 1;
  bool fused = false;
  uint8_t seed = 0;  // 0 head, 1 fold, 2 hold, 3 none
  uint8_t filter_voice = 0;
  bool has_flt = false;
  bool filt_lo = false;
  bool cutoff_11_wanted = false;

  // Commands per tick: per voice, tick -> clip command count / automation cells.
  // (clip_cmds: (tick, count) pairs in tick order, a flat list; clip_cmd_at finds one)
  std::array<std::vector<std::pair<uint32_t, uint32_t>>, 3> clip_cmds;
  std::vector<std::pair<uint32_t, uint32_t>>::iterator clip_cmd_at(std::size_t v, uint32_t tick) {
    auto& list = clip_cmds[v];
    return std::lower_bound(list.begin(), list.end(), tick,
                            [](const std::pair<uint32_t, uint32_t>& e, uint32_t t) { return e.first < t; });
  }
  std::array<std::map<uint32_t, std::vector<Cell>>, 3> auto_list;
  uint32_t rerouted = 0;
  std::vector<UnplayedLaneEvent> unplayed_lane_events;  // by tick, then lane
  // Cells taken out of a clip (moved cutoff commands): (voice, tick).
  std::set<std::pair<uint8_t, uint32_t>> moved_cells;
  std::map<std::pair<uint8_t, uint32_t>, uint8_t> restart_base;
  std::vector<NoteWrap> note_wraps;

  // Instrument set.
  Bytes used_instruments;
  std::set<uint8_t> packed_set;
  std::map<uint8_t, std::set<uint8_t>> instr_voices;
  std::map<uint8_t, uint32_t> note_starts;
  std::set<uint8_t> accumulating;
  uint32_t holding_out = 0;
  bool wave_acc = false, wave_mix = false;

  // Folding.
  std::map<std::pair<uint8_t, uint32_t>, std::pair<uint8_t, FoldList>> note_folds;
  std::map<std::pair<uint8_t, FoldList>, uint32_t> fold_uses;
  std::map<std::pair<uint8_t, uint32_t>, std::size_t> fold_site_record;  // -> record index
  uint32_t fold_variants = 0, fold_sites = 0, fold_left = 0;

  // Records.
  std::vector<VariantRecord> records;
  std::map<std::pair<uint8_t, uint8_t>, std::size_t> plain_record;  // (instr, voice) -> index
  std::vector<std::size_t> order;            // order position -> record index
  std::vector<uint8_t> record_number;        // record index -> order position
  uint8_t first_nohr = 0, first_legato = 0;

  // Instrument columns, in record-table order until put in order.
  InstrumentColumns cols;
  Bytes col_vdepth, col_fpg, col_arp, col_arpspd;
  std::vector<RecordImage> record_images;
  std::vector<ProgramImage> program_images;
  std::vector<RowEntry> row_entries;
  std::vector<place::WaveRowMap> wave_maps;
  std::vector<place::CurveRowMap> curve_maps;
  curve::CurveTable pulse{"pulse"}, vib{"vib"}, filt{"filt"}, arp{"arp"}, vib2{"vib2"},
      filt2{"filt2"};
  uint32_t pulse_head = 0, pulse_made_set = 0, pulse_made_ramp = 0, pulse_none = 0;
  uint32_t vib_generated = 0, clamped_rows = 0, raw_folded = 0, cycles_unrolled = 0;
  bool vib_sf2 = false;
  Bytes armed_pulse, armed_cutoff;

  // Wave table.
  Bytes wtab_l;
  std::vector<uint16_t> wtab_r;
  std::map<uint16_t, uint16_t> rpt_wave_row;  // RPT lane -> start row
  uint8_t acc_row = 0;

  // Tempo and gate.
  FrequencyTable freq;
  std::vector<uint8_t> tempo_set;
  std::vector<uint16_t> swing_set;
  // The compact export of a song without swing: every program is one tick length, which the
  // player reads at position 0 only, so each takes one byte.
  bool swing_one = false;
  std::vector<SwingProgram> swings;
  Bytes swing_tabs;
  uint8_t swing0 = 0, swing0_len = 1;
  std::vector<uint32_t> tick_lengths;  // distinct, ascending
  uint32_t shortest = 2;
  uint8_t hr_g = 2;
  std::array<uint8_t, 3> g_v{};
  uint32_t longest_lead = 0, room = 0;
  uint8_t goff_frame = 0;
  bool goff_late = false, arp_walk = false, ins_route = false;
  bool pulse_on_fetch = false, fx_tick0 = false;
  uint32_t fused_tick = 0;

  // Command rows.
  std::vector<std::pair<RowKey, uint8_t>> rows;  // (kind, p1, p2), handler kind
  std::unordered_map<RowKey, uint32_t, RowKeyHash> row_map;
  // A command as stored (kind, p1, p2) -> its row: a command met again is not packed again.
  std::unordered_map<RowKey, uint32_t, RowKeyHash> packed_commands;
  std::vector<std::vector<RowPlace>> row_uses;  // row - 1 -> where the song uses it
  Bytes spd_l, spd_r;
  SpeedLookup spd_map;  // (hi, lo) -> entry number, from 1
  std::vector<BendPoint> bend_points;
  std::vector<BendLine> bend_lines;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> bend_point_map, bend_line_map;
  bend::CmdMap bend_cmds;  // (voice, tick) -> the bend event of that step
  std::vector<BendExtra> bend_extras;  // the moving lines that are not layered
  Bytes start_rows;
  uint8_t start_phase = 0;

  // Sequences and order lists.
  std::vector<Bytes> sequences;
  std::unordered_map<Bytes, uint32_t, BytesHash> seq_map;
  std::array<Bytes, 3> orderlists;
  std::optional<std::pair<uint8_t, uint8_t>> ol_short;  // Packed::ol_short
  bool ol_loop0 = false;  // Packed::ol_loop0
  std::vector<std::vector<std::array<uint32_t, 3>>> seq_uses;  // (voice, pattern, tick)
  std::array<uint32_t, 3> loop_entry_index{}, loop_byte{};
  std::set<uint8_t> default_glide_instr;
  // Per sequence: the offsets of its $b2 glides whose speed repeats the sequence's last glide
  // prefix's, and whether they were written as the glide at the last speed $b8 (GLIDE_LAST).
  std::vector<std::vector<uint8_t>> glide_repeats;
  bool glide_last = false;
  // The compact export's program-start variants: instrument -> the record its notes play and
  // the command row that gives them their wave or filter program's start; and those a note
  // could not play so.
  std::map<uint8_t, StartVariant> start_variants;
  std::set<uint8_t> start_variants_blocked;

  // Capacity and end.
  std::vector<CapacityEntry> capacity;
  std::optional<std::pair<uint32_t, uint32_t>> worst_tick;  // (commands, tick)
  uint32_t three_boundary = 0, three_notes = 0, three_cmds = 0;
  AxisFlags axes;
  uint8_t ms_calls = 1, ms_voices = 0;
  std::array<uint8_t, 3> ms_vc{};
  Bytes ms_sched, ms_cls;
  std::vector<MsRow> ms_rows;
  uint8_t ms_form = 1;
  std::optional<std::pair<uint8_t, uint8_t>> live_rows;
  std::optional<std::array<uint8_t, 6>> arp_rows;
  std::vector<std::string> fuse_lines;
  uint32_t fused_count = 0;
};

// The phases, in the order the pass runs them; each refuses with its sentence.
Result<void> phase_timelines(PassState& st);
void phase_rules(PassState& st);
Result<void> phase_placements(PassState& st);
void phase_stagger(PassState& st);
Result<void> phase_instrument_set(PassState& st);
Result<void> phase_commands_per_tick(PassState& st);
void phase_cutoff_moves(PassState& st);
void phase_folding(PassState& st);
void phase_records(PassState& st);
Result<void> phase_tempo(PassState& st);
void phase_bends(PassState& st);
Result<void> phase_columns(PassState& st);
Result<void> phase_record_order(PassState& st);
Result<void> phase_gate_bytes(PassState& st);
Result<void> phase_streams(PassState& st);
// The streams, with the compact export's wave-start and filter-start variants played as their
// base records where that comes out smaller (pass_start_variants.cpp).
Result<void> phase_streams_sharing_starts(PassState& st);
// Whether voice v's note start reads the record's filter start (the player's owner test).
bool note_start_reads_filter(const PassState& st, std::size_t v);
Result<void> phase_capacity(PassState& st);
Result<void> capacity_checks(PassState& st);
void phase_live_rows(PassState& st);
void phase_stats_report(PassState& st, std::string& out);
void phase_fuse_log(PassState& st, std::optional<std::string>& out);
Result<void> phase_switches(PassState& st);
void phase_law_report(PassState& st, std::string& out);

// Command rows (pass_rows.cpp).
Result<uint32_t> pack_command(PassState& st, uint8_t kind, uint8_t p1, uint8_t p2,
                              std::optional<std::pair<uint8_t, uint32_t>> restart_site);
Result<std::optional<uint32_t>> pack_arp(PassState& st, uint8_t lane, bool note_start,
                                         std::optional<std::size_t> record);
uint32_t intern_speed(PassState& st, uint8_t hi, uint8_t lo);
// A step's bend event as one command row.
Result<uint32_t> pack_bend(PassState& st, const bend::BendCmd& c);
std::pair<uint32_t, uint8_t> intern_swing(PassState& st, uint8_t tempo, uint16_t word);
uint32_t add_row(PassState& st, uint8_t kind, uint32_t p1, uint32_t p2);
uint8_t round_cutoff(uint32_t v, uint32_t step);

// The song's 128 note values as the bend and fused-glide builders take them (pass_tempo.cpp).
std::vector<uint32_t> note_values(const FrequencyTable& f);

// Program builders shared by the instrument columns and the command rows (pass_rows.cpp).
struct CurveProgram {
  Bytes bytes;                      // closed by $ff, or by $7f and the loop row's byte
  std::optional<std::size_t> jump;  // the loop byte's index, which the table makes absolute
  std::vector<std::size_t> row_starts;                 // each row's first byte
  std::vector<std::pair<std::size_t, uint32_t>> runs;  // (position, frames) of each written row
  std::size_t end = 0;                                 // the terminator's position
};
// Curve rows as program bytes; the loop row past the rows is refused.
Result<CurveProgram> curve_program(const std::vector<CurveTriple>& rows, std::size_t loop_row,
                                   bool hold);
// The routing handed to the cutoff builder for a filter lane.
uint8_t cutoff_routing(const PassState& st, const Lane& lane);
curve::CutoffSeed cutoff_seed(const PassState& st);
// A filter lane's cutoff program through the cutoff builder, onto the first or second page.
Result<curve::PackedCurve> cutoff_program(PassState& st, const Lane& lane, uint8_t start);

// The play cursor's maps of a placed wave program and of a packed curve or table program; a
// program placed again is mapped once (pass_instruments.cpp).
void keep_wave_map(PassState& st, const std::vector<WaveRow>& rows, uint16_t start_row,
                   uint16_t pitch_lane, uint16_t wave_lane);
void keep_curve_map(PassState& st, const curve::PackedCurve& program, uint16_t lane);
// The map of a pulse program interned at `pos` from a lane's rows, with a Set put in front of
// them or not (pass_rows.cpp).
void keep_pulse_map(PassState& st, const CurveProgram& program, std::size_t pos, bool set_in_front,
                    uint16_t lane);
// The map of an arpeggio program interned at `pos` from a lane (pass_rows.cpp).
struct ArpProgram;
void keep_arp_map(PassState& st, const ArpProgram& program, std::size_t pos, uint16_t lane,
                  uint8_t instrument);

// Small text helpers.
std::string signed_text(int v);      // +3, -1, 0

}  // namespace pack3
