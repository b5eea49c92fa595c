// The end of the main pass: capacity report and checks, the live rows, the multispeed laws,
// the last feature switches, the statistics and law reports, and the move into `Packed`.
#include <algorithm>
#include <numeric>

#include "sidcore/pack3/pass/capacity.h"
#include "sidcore/pack3/pass/capacity_uses.h"
#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/builders/lane_rates.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/pass/pass_state.h"
#include "sidcore/pack3/pass/refusals.h"

namespace pack3 {

std::string record_map_text(const PassState& st);

namespace {

bool has_row_kind(const PassState& st, std::initializer_list<uint8_t> kinds) {
  for (const auto& [k, h] : st.rows)
    for (uint8_t x : kinds)
      if (k.kind == x) return true;
  return false;
}
bool any_nonzero(const Bytes& b) {
  return std::any_of(b.begin(), b.end(), [](uint8_t x) { return x != 0; });
}
std::string join(const std::vector<uint64_t>& v, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? sep : "") + std::to_string(v[i]);
  return out;
}

using PlacementMap = std::map<uint64_t, std::pair<uint64_t, std::set<uint8_t>>>;

// A program table's placements as the capacity report lists them: one row a placement, its
// owners ascending.
std::vector<CapacityDetail> placement_details(const PlacementMap& m) {
  Placements placements;
  for (const auto& [pos, v] : m)
    placements[pos] = {v.first, std::vector<uint8_t>(v.second.begin(), v.second.end())};
  std::vector<CapacityDetail> out;
  for (CapacityRow& r : report_program_rows(placements))
    out.push_back(
        {PlacementRow{r.start, r.len, std::move(r.owners), {}, 0}, CapacityDetail::Line::program, {}});
  return out;
}

}  // namespace

Result<void> phase_capacity(PassState& st) {
  // The costliest frames: the last event of every placement.
  BoundaryMaps last;
  for (std::size_t v = 0; v < 3; ++v)
    for (const Placement& p : st.voices[v].placements) {
      // The last step with a note, a cell or a lane event: the steps searched from the end, the
      // lane's last event inside the placement found once.
      std::optional<std::size_t> k;
      for (std::size_t j = p.steps_count(); j-- > 0;)
        if (p.steps[j * 4] || p.cells[j * 3]) {
          k = j;
          break;
        }
      const auto& lane = st.auto_list[v];
      if (auto it = lane.lower_bound(p.start + static_cast<uint32_t>(p.steps_count())); it != lane.begin()) {
        --it;
        if (it->first >= p.start) k = std::max<std::size_t>(k.value_or(0), it->first - p.start);
      }
      if (!k) continue;
      const uint32_t t = p.start + static_cast<uint32_t>(*k);
      uint64_t cmds = p.cells[*k * 3] ? 1 : 0;
      if (auto it = st.auto_list[v].find(t); it != st.auto_list[v].end()) cmds += it->second.size();
      const uint8_t n = p.steps[*k * 4];
      last[v][t] = {static_cast<uint8_t>(n >= 1 && n <= 95), cmds};
    }
  const std::vector<uint32_t> three = common_ticks(last);
  const std::vector<uint32_t> inits = three_init_ticks(three, last);
  auto loads = boundary_loads(inits, last);
  sort_boundary_loads(loads);
  st.three_boundary = static_cast<uint32_t>(three.size());
  st.three_notes = static_cast<uint32_t>(inits.size());
  st.three_cmds = static_cast<uint32_t>(loads.size());
  if (!loads.empty()) st.worst_tick = {static_cast<uint32_t>(loads[0].first), loads[0].second};
  // The busiest of the three-note ticks, those without commands among them.
  auto busiest = three_note_loads(inits, last);
  sort_boundary_loads(busiest);
  for (std::string& line : busiest_boundary_lines(busiest)) st.report_lines.push_back(std::move(line));

  // Placement maps.
  std::array<PlacementMap, 6> maps;  // wave, pulse, vib, filt, arp, filt page 2
  for (const RecordImage& r : st.record_images)
    for (std::size_t k = 0; k < 5; ++k) {
      const ProgramSlot& sl = r.slots[k];
      if (sl.position == 0) continue;
      const std::size_t m = k == 3 && sl.flag == 1 ? 5 : k;
      if (sl.flag && m != 5) continue;
      auto& e = maps[m][sl.position];
      e.first = sl.length;
      e.second.insert(r.instrument);
    }
  for (const ProgramImage& p : st.program_images) maps[0][p.position].first = p.length;
  for (const RowEntry& e : st.row_entries) {
    if (e.page >= 2 || e.kind < 1 || e.kind > 4) continue;
    std::size_t m = e.kind;  // 1 pulse, 2 vib, 3 filt, 4 arp
    if (e.page == 1) {
      if (e.kind != 3) continue;
      m = 5;
    }
    maps[m][e.position].first = e.length;
  }
  if (st.has_arp) maps[4][1].first = std::max<uint64_t>(maps[4][1].first, 1);

  const bool esc = st.opt.command_escape;
  const uint64_t cmd_cap = esc ? 255 : 64;
  std::size_t longest_ol = 0;
  for (const auto& ol : st.orderlists) longest_ol = std::max(longest_ol, ol.size());
  std::vector<CapacityEntry> cap;
  cap.push_back({sequence_details(st), "sequences", "sequences", st.sequences.size(), 254, false});
  cap.push_back({command_details(st), "commands", "rows", st.rows.size(), cmd_cap, false});
  cap.push_back({orderlist_details(st), "orderlist", "bytes", longest_ol, 255, false});
  cap.push_back({placement_details(maps[0]), "wave", "rows", st.wtab_l.size(), 255, false});
  cap.push_back({placement_details(maps[1]), "pulse", "bytes", st.pulse.size(), 255, false});
  cap.push_back({placement_details(maps[2]), "vib", "bytes", st.vib.size(), 255, false});
  cap.push_back({placement_details(maps[3]), "filt", "bytes", st.filt.size(), 255, false});
  cap.push_back({placement_details(maps[4]), "arp", "bytes", st.arp.size(), 255, false});
  cap.push_back({swing_details(st), "swing", "bytes", st.swing_tabs.size(), 256, false});
  if (!(st.vib2.size() == 0)) cap.push_back({{}, "vib page 2", "bytes", st.vib2.size(), 255, false});
  if (!(st.filt2.size() == 0))
    cap.push_back({placement_details(maps[5]), "filt page 2", "bytes", st.filt2.size(), 255, false});
  cap.push_back({{}, "records", "records", st.records.size(), 64, true});
  st.capacity = std::move(cap);
  return {};
}

namespace {

// What a program table holds, in the musician's words.
struct TableWords {
  const char* name;      // the capacity entry's name
  const char* programs;  // what the table holds
  const char* table;
  const char* lane;      // what a musician shortens
  const char* lanes;
};
constexpr TableWords kTableWords[] = {
    {"wave", "wave programs", "wave table", "wave and pitch lanes", "wave and pitch lanes"},
    {"pulse", "pulse programs", "pulse table", "pulse lane", "pulse lanes"},
    {"vib", "vibrato curves", "vibrato table", "vibrato curve", "vibrato curves"},
    {"filt", "filter programs", "filter table", "filter lane", "filter lanes"},
    {"arp", "arpeggio programs", "arpeggio table", "arpeggio lane", "arpeggio lanes"},
};

// The refusal of a program table over its cap: what the programs need and the table holds,
// how they are laid out, and whose program runs past the table's end (the one covering row or
// byte 256).
std::string table_refusal(const PassState& st, const std::string& name, const std::string& unit,
                          uint64_t n, const std::vector<std::pair<std::size_t, std::size_t>>* own) {
  const TableWords* words = &kTableWords[0];
  for (const TableWords& w : kTableWords)
    if (name == w.name) words = &w;
  const CapacityEntry* entry = nullptr;
  for (const auto& e : st.capacity)
    if (e.name == name) {
      entry = &e;
      break;
    }
  std::vector<uint64_t> lengths;
  if (own) {
    for (const auto& [p, l] : *own) lengths.push_back(l);
  } else if (entry) {
    for (const auto& d : entry->details)
      if (d.placement) lengths.push_back(d.placement->length);
  }
  std::string out = std::string("the song's ") + words->programs + " need " + std::to_string(n) +
                    " " + unit + ", and the player's " + words->table + " holds 255";
  if (!lengths.empty())
    out += " (" + count_text(lengths.size(), "program") + ": " + join(lengths, ", ") + " " + unit +
           ")";
  std::string whose;
  if (entry)
    for (const auto& d : entry->details) {
      if (!d.placement) continue;
      const PlacementRow& p = *d.placement;
      if (p.start < 257 && p.start + p.length >= 257) {
        whose = owner_text(p.owners);
        if (p.owners.size() == 1 && p.owners[0] < st.song.names.size() &&
            !st.song.names[p.owners[0]].empty())
          whose += " (\"" + st.song.names[p.owners[0]] + "\")";
        whose += ", at " + unit + " " + std::to_string(p.start) + "-" +
                 std::to_string(p.start + p.length - 1) + ", runs past its end";
        break;
      }
    }
  if (!whose.empty()) return out + "; the program of " + whose + ": shorten its " + words->lane + ".";
  return out + ": shorten the " + words->lanes + ".";
}

}  // namespace

Result<void> capacity_checks(PassState& st) {
  const uint64_t cmd_cap = st.opt.command_escape ? 255 : 64;
  if (st.sequences.size() >= 255)
    return morvane::fail(sequences_refusal(st.sequences.size()));
  if (st.rows.size() > cmd_cap)
    return morvane::fail(command_rows_refusal(st.rows.size(), st.opt.command_escape));
  if (st.opt.cutoff_step >= 2)
    st.notes.push_back("cutoff rows quantized to a step of " + std::to_string(st.opt.cutoff_step) +
                       " so the song's commands fit the 64-row table (" +
                       std::to_string(st.rows.size()) + " rows)");
  for (std::size_t v = 0; v < 3; ++v)
    if (st.orderlists[v].size() >= 256)
      return morvane::fail("orderlist " + std::to_string(v) + " is " +
                           std::to_string(st.orderlists[v].size()) + " bytes");
  if (st.wtab_l.size() >= 256) return morvane::fail(table_refusal(st, "wave", "rows", st.wtab_l.size(), nullptr));
  const std::pair<const char*, const curve::CurveTable*> tables[] = {
      {"pulse", &st.pulse}, {"vib", &st.vib}, {"filt", &st.filt}, {"arp", &st.arp}};
  for (const auto& [name, t] : tables)
    if (t->size() >= 256) return morvane::fail(table_refusal(st, name, "bytes", t->size(), &t->spans()));
  if (st.swing_tabs.size() > 256) return morvane::fail("swing tables exceed one page");
  if (!st.default_glide_instr.empty()) {
    Bytes instruments;
    for (std::size_t k : st.order) instruments.push_back(st.records[k].instrument);
    st.cols.ins_glide = speed_id_column(instruments, st.default_glide_instr, st.song.instr_glide,
                                        st.spd_l, st.spd_r, st.spd_map);
  }
  if (auto refusal = speed_table_refusal(st.spd_l.size())) return morvane::fail(*refusal);
  return {};
}

void phase_live_rows(PassState& st) {
  if (st.opt.live_rows && st.rows.size() < 254) {
    // Packed as the song's own VIB and FX. 0 are, so a row the song already has is shared.
    const auto [rate, depth] = *st.opt.live_rows;
    auto vib = pack_command(st, CMD_VIB, rate, depth, std::nullopt);
    if (vib) {
      auto off = pack_command(st, CMD_FX, 0, 0, std::nullopt);
      if (off)
        st.live_rows = std::make_pair(static_cast<uint8_t>(*vib), static_cast<uint8_t>(*off));
    }
  }
  if (st.opt.live_arp && st.arp.size() < 202 && st.rows.size() < 253) {
    std::array<uint8_t, 6> pairs{};
    for (std::size_t v = 0; v < 3; ++v) {
      Bytes prog(18, 0);
      prog[16] = 127;
      const auto pos = static_cast<uint32_t>(st.arp.push(prog, std::size_t{17}));
      st.rows.emplace_back(RowKey{33, pos, 0}, 33);
      pairs[v * 2] = static_cast<uint8_t>(st.rows.size());
      pairs[v * 2 + 1] = static_cast<uint8_t>(pos);
    }
    st.arp_rows = pairs;
  }
}

namespace {

// The multispeed laws. The whole-player form only passes its calls a frame on; under the
// Instruments form the lane-rate schedule of the voices' rates and of one walker row a record
// gives the calls, the voices or classes of each extra call and the classes of the records.
Result<void> multispeed(PassState& st) {
  const Params& p = st.song.params;
  st.ms_form = 1;
  st.ms_voices = 0;
  st.ms_vc = {};
  st.ms_sched.clear();
  st.ms_cls.clear();
  st.ms_rows.clear();
  if (p.multispeed_mode != 1) {
    st.ms_calls = p.multispeed == 0 ? 1 : p.multispeed;
    return {};
  }
  InstrumentColumns& c = st.cols;
  const std::size_t n = st.order.size();
  for (const Bytes* col : {&c.ins_wave, &c.ins_pulse, &c.ins_filt, &c.ins_fx,
                           c.ins_arp ? &*c.ins_arp : &c.ins_wave})
    if (col->size() != n)
      return morvane::fail(std::to_string(n) + " records and " + std::to_string(col->size()) +
                           " record columns");
  // The song-wide facts: a re-point row of the walker, or (pulse) an armed record.
  const std::array<uint8_t, 5> facts = {
      has_row_kind(st, {17}), has_row_kind(st, {18}) || any_nonzero(st.armed_pulse),
      has_row_kind(st, {19}), has_row_kind(st, {13}), has_row_kind(st, {28, 29, 30, 31, 33})};
  std::vector<uint8_t> instruments;
  for (const VariantRecord& r : st.records) instruments.push_back(r.instrument);
  const std::vector<LaneRateRecord> walkers =
      rate_inputs(st.order, {&c.ins_wave, &c.ins_pulse, &c.ins_filt, &c.ins_fx,
                             c.ins_arp ? &*c.ins_arp : nullptr},
                  facts, instruments, st.song.instr_rates);
  auto schedule = lane_rates(p.voice_rates, walkers);
  if (!schedule) return morvane::fail(schedule.error());
  const LaneSchedule& ls = *schedule;
  st.ms_calls = ls.calls;
  st.ms_form = ls.mode;
  st.ms_voices = ls.voice_mask;
  st.ms_vc = ls.voice_class;
  const bool mul = ls.calls >= 2;
  AxisFlags& a = st.axes;
  a.MULSPEED = mul;
  if (mul && st.fused_count)
    return morvane::fail(fused_instrument_multispeed());
  a.MS_SCHED = mul && !ls.voice_steps.empty();
  if (mul) st.ms_sched = ls.voice_steps;
  a.MS_CLASS = mul && (ls.mode == 2 || ls.mode == 3);
  a.MS_LANES = mul && ls.mode == 3;
  if (a.MS_LANES) {
    c.ins_rprof = ls.instrument_class;
    for (const auto& w : ls.walker_table) st.ms_rows.push_back({w[0], w[1], w[2], w[3], w[4]});
  } else if (a.MS_CLASS) {
    c.ins_rc = ls.instrument_class;
  }
  if (a.MS_CLASS) st.ms_cls = ls.class_steps;
  a.MS_VIB = mul && (std::find(c.ins_fx.begin(), c.ins_fx.end(), 5) != c.ins_fx.end() ||
                     has_row_kind(st, {13}) || st.fused_count);
  // The cutoff moves on extra calls when a voice faster than 1x may carry its program, or an
  // instrument's own filter lane rate is 2x or more.
  const auto& r = p.voice_rates;
  const bool cut_moves = any_nonzero(st.armed_cutoff) || has_row_kind(st, {19});
  bool fast_carrier = false;
  if (st.filter_law == 2 || st.filter_law == 3 || has_row_kind(st, {19})) {
    fast_carrier = std::any_of(r.begin(), r.end(), [](uint8_t x) { return x > 1; });
  } else {
    const uint8_t fv = p.filter_voice == 0 ? 1 : p.filter_voice;
    fast_carrier = fv >= 1 && fv <= 3 && r[fv - 1] > 1;
  }
  const bool fast_lane = std::any_of(walkers.begin(), walkers.end(),
                                     [](const LaneRateRecord& w) { return w[2] && w[7] >= 2; });
  a.MS_FILT = mul && cut_moves && (fast_carrier || fast_lane);
  return {};
}

}  // namespace

Result<void> phase_switches(PassState& st) {
  const Song& s = st.song;
  const Params& p = s.params;
  AxisFlags& a = st.axes;
  const bool lr = st.opt.low_raster;
  const bool gt = st.family == 0, sf2 = st.family == 2;
  const InstrumentColumns& c = st.cols;
  const bool armed_cut = any_nonzero(st.armed_cutoff);
  const bool content = !lr && (armed_cut || has_row_kind(st, {19}));
  bool applies = false;
  if (st.opt.filt_last_rule == 1) applies = true;
  else if (st.opt.filt_last_rule == 0 && p.filt_last == 1) applies = true;
  else if (st.opt.filt_last_rule == 0 && p.filt_last != 2 && sf2 && !lr) applies = true;
  a.FILT_LAST = applies && content;
  auto fx_has = [&](uint8_t x) { return std::find(c.ins_fx.begin(), c.ins_fx.end(), x) != c.ins_fx.end(); };
  const bool vib_present = st.vib_sf2 || fx_has(1) || fx_has(4) || has_row_kind(st, {23});
  a.VIB_CENTRE = vib_present && (p.vib_centre == 2 || (p.vib_centre != 1 && !gt));
  a.FX_VIB = vib_present;
  a.FX_CVIB = fx_has(5) || has_row_kind(st, {13}) || st.fused_count;
  a.FILTER = armed_cut || has_row_kind(st, {19});
  if (auto r = multispeed(st); !r) return r;
  a.NDL = st.counter("ndl") > 0;
  a.FILTER_ANY = st.filter_law == 2 || st.filter_law == 3;
  a.FILT_ROW_ROUTING = st.filter_law == 3 && !lr;
  a.VIB_OFFSET = st.vib_offset;
  a.PULSE_ON_FETCH = st.pulse_on_fetch;
  a.PULSE_SKIP_TICK = gt && !lr && !st.vib_offset && !st.pulse_on_fetch;
  a.FX_ON_FETCH = gt && !st.vib_offset && !lr;
  // GoatTracker's slide goes on through a note's hard-restart frames, up to the note's start.
  a.HR_KEEP_FX = gt;
  a.GATE_TICK = sf2 && !lr;
  a.HR_PULSE_HOLD = sf2 && p.hr_window != 0 && !lr;
  a.ARP_WALK = st.arp_walk;
  a.NOHR_PULSE_HOLD = a.HR_PULSE_HOLD && (st.first_nohr < st.records.size() || st.arp_walk);
  a.ARP_SF2 = c.ins_arp && (p.arp_first == 2 || (p.arp_first != 1 && sf2));
  a.ARP_STICKY = p.arp_sticky != 0 && has_row_kind(st, {28, 29, 30, 31});
  a.rt_skip_off = !st.vib_offset && st.fx_tick0;
  // GoatTracker's pulse holds one frame more where a voice moves on to its next pattern (the
  // last event's last tick), with or without low raster, so a song of its rules with pulse
  // programs takes the hold too (the form is written for effects that skip tick frames).
  const bool pulses = any_nonzero(st.armed_pulse) || has_row_kind(st, {18});
  a.PULSE_SKIP_SEQ = !st.vib_offset && (lr || (gt && pulses && !a.rt_skip_off));
  a.FX_LATE = sf2 && !st.vib_offset && !lr && has_row_kind(st, {23, 16});
  a.GLIDE = st.counter("glide") > st.counter("glide_fused") || [&] {
    for (const auto& [k, h] : st.rows)
      if (k.kind == 16 && k.p1 == 3) return true;
    return false;
  }();
  // A live image for legato play keeps the tie routine, so a legato live note can be tied even
  // where the clips left in the image hold no tie.
  a.TIE = st.counter("tie") > 0 || st.opt.force_tie != 0 || st.opt.live_mode;
  a.ACCENT = st.counter("accent") > 0;
  a.KEYON = st.counter("keyon") > 0;
  a.TRANSPOSE = st.counter("transpose_pair") > 0;
  a.INSTR_ESC = st.counter("instr_esc") > 0;
  a.CMD_ESC = st.counter("cmd_esc") > 0;
  a.SWING = st.swing0_len >= 2 || has_row_kind(st, {6, 1});
  a.FX_PORTA = fx_has(2) || fx_has(6) || [&] {
    for (const auto& [k, h] : st.rows)
      if (k.kind == 16 && (k.p1 == 2 || k.p1 == 6)) return true;
    return false;
  }();
  // An entry whose high byte has bit 7 set is note-relative (its low byte a shift count). Every
  // entry is interned under its own number, so the entry's bit alone decides.
  a.CALCSPEED = std::any_of(st.spd_l.begin(), st.spd_l.end(), [](uint8_t hi) { return (hi & 0x80) != 0; });
  a.FW_KEEP = std::any_of(c.ins_fw.begin(), c.ins_fw.end(), [](uint8_t x) { return x >= 0xFE; });
  a.ARP_TAB = c.ins_arp.has_value();
  a.LEGATO_INS = st.first_legato < st.records.size();
  a.NOHR = st.first_nohr < st.first_legato;
  a.HR = st.first_nohr > 0;
  a.GLIDE_DEFAULT = !st.default_glide_instr.empty();
  a.GLIDE_LAST = st.glide_last;
  a.FILT_PAGES = !(st.filt2.size() == 0);
  a.GLIDE_FUSED2 = !(st.vib2.size() == 0);
  a.GLIDE_FUSED = st.fused_count > 0;
  a.CMD2 = st.counter("chain") > 0;
  a.HR_PARK = p.hr_window == 0;
  a.GATE_FIRST = st.write_order == 3;
  a.ADSR_SF2 = st.write_order == 2;
  a.BUF_WRITES = st.opt.buffered_writes;
  a.BUF_VOICE = st.opt.buffered_writes && st.opt.buffer_form;
  a.BUF_UP = st.opt.buffered_writes && st.write_order != 2;
  a.WAVE_ACC = st.wave_acc;
  a.WAVE_ACC_ROW = st.wave_mix;
  a.GOFF_LATE = st.goff_late;
  a.INS_ROUTE = st.ins_route;
  a.CMD_FILTER = st.has_flt;
  a.VIB_SF2 = st.vib_sf2;
  a.FILT_LO = st.filt_lo;
  if (has_row_kind(st, {22}) &&
      !(!a.FX_LATE && !a.VIB_OFFSET && a.FX_VIB && a.FX_ON_FETCH && !a.VIB_SF2))
    return morvane::fail("CMD_FX kind 8 (the vibrato skip) needs GT's instrument vibrato on the "
                         "fetch-frame order: FX_VIB and FX_ON_FETCH, without VIB_SF2, VIB_OFFSET or "
                         "FX_LATE");
  if (a.FX_VIB && a.GLIDE_FUSED2)
    return morvane::fail(fused_second_page_vibrato());
  if (a.FILT_PAGES && !st.cols.ins_fpg) st.cols.ins_fpg = Bytes(st.records.size(), 0);
  return {};
}

}  // namespace pack3
