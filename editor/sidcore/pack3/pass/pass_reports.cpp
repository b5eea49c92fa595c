// The two report texts of a pass (the statistics report and the law report), and the main
// pass itself: the phases in order and the move of their results into `Packed`.
#include <algorithm>

#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/pass/pass_state.h"

namespace pack3 {

// main_pass calls this for `record_map` while the records and tables still sit in the state,
// before any of them is moved into `Packed`.
std::string record_map_text(const PassState& st);

namespace {

std::string list3(const std::array<uint32_t, 3>& v) {
  return "[" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + "]";
}
// A value other than 1 or 2 reads as "gt", so family 0 and an out-of-range value print alike.
const char* family_name(uint8_t f) { return f == 1 ? "quillbox" : f == 2 ? "sf2" : "gt"; }
const char* order_name(uint8_t o) {
  return o == 1 ? "Brindle" : o == 2 ? "ADSR_SF2" : o == 3 ? "GATE_FIRST" : "";
}
// Takes the resolved seed, numbered from 0: head, fold, hold, none. The words table in
// phase_stats_report is numbered one higher because 0 there means "not set", so hold is 2 here and
// 3 there.
const char* seed_text(uint8_t seed) {
  switch (seed) {
    case 2: return "hold (SF2's frame: nothing on the seize frame)";
    case 3: return "none (no head row: row 0 on the seize frame)";
    case 1: return "fold";
    default: return "head";
  }
}
// Ten columns are fixed and three depend on the song. Each column costs one byte per record, so
// with glide and vdepth present, 20 records take 12 x 20 = 240 bytes.
uint64_t column_count(const InstrumentColumns& c) {
  return 10 + (c.ins_glide ? 1 : 0) + (c.ins_fpg ? 1 : 0) + (c.ins_vdepth ? 1 : 0);
}

}  // namespace

// The sizes report's TOTAL. Unlike the report's first form it also counts the arpeggio table,
// which the blob carries like every other table.
uint64_t total_bytes(const PassState& st) {
  const uint64_t r = st.records.size();
  uint64_t seq_bytes = 0, ol = 0;
  for (const Bytes& q : st.sequences) seq_bytes += q.size();
  for (const Bytes& o : st.orderlists) ol += o.size();
  // The wave and speed tables count twice because each has a left and a right half of equal
  // length. A command row costs five bytes, and each sequence costs two bytes on top of its own
  // data.
  uint64_t t = 2 * st.wtab_l.size() + st.pulse.size() + st.vib.size() + st.filt.size() +
               2 * st.spd_l.size() + st.swing_tabs.size() + column_count(st.cols) * r +
               5 * st.rows.size() + 2 * st.sequences.size() + seq_bytes + ol + st.arp.size();
  // A second page starts at offset 256, so the first page's padding is paid for as well: 200 bytes
  // of vibrato and 30 on the second page add 30 + 56 = 86 here. The min keeps the unsigned
  // subtraction from wrapping. main_pass builds `vtab` to the same layout.
  if (!(st.vib2.size() == 0)) t += st.vib2.size() + (256 - std::min<uint64_t>(256, st.vib.size()));
  if (!(st.filt2.size() == 0)) t += st.filt2.size() + (256 - std::min<uint64_t>(256, st.filt.size()));
  return t;
}

// Appends to `o` and reads the tables in the state, so it has to run before main_pass moves them
// out.
void phase_stats_report(PassState& st, std::string& o) {
  const PackOptions& op = st.opt;
  const uint64_t r = st.records.size();
  o += op.source + " -> gt-skeleton format (vibpark=" + (op.curve_stop ? "stop" : "loop") + ")\n";
  uint32_t filter_variants = 0;
  // A filter variant is a record that has its filter off although its instrument has something in
  // lane 3, the lane tested here.
  for (const VariantRecord& rec : st.records)
    if (!rec.filter_on && st.song.instr_lanes[rec.instrument][3] != 0) ++filter_variants;
  o += "  g=" + std::to_string(st.hr_g) + " firstnohr=" + std::to_string(st.first_nohr) +
       " records=" + std::to_string(r) + " (filter variants " + std::to_string(filter_variants) +
       ", pulse Set prepended " + std::to_string(st.pulse_head) +
       ", pulse Set synthesised for a table-less instrument " +
       std::to_string(st.pulse_made_set + st.pulse_made_ramp) + ", clamped fixed rows " +
       std::to_string(st.clamped_rows) + ", raw $e0-$ff wave rows folded " +
       std::to_string(st.raw_folded) + ")\n";
  // Stays empty when neither table has a second page. The padding uses the same arithmetic as
  // total_bytes, so the extra bytes shown here are the ones that enter TOTAL.
  std::string pages;
  if (!(st.vib2.size() == 0))
    pages += " vibrato second page " + std::to_string(st.vib2.size()) + "/255 B (+" +
             std::to_string(256 - std::min<uint64_t>(256, st.vib.size())) + " B padding),";
  if (!(st.filt2.size() == 0))
    pages += " cutoff second page " + std::to_string(st.filt2.size()) + "/255 B (+" +
             std::to_string(256 - std::min<uint64_t>(256, st.filt.size())) + " B padding),";
  o += "  sizes: wave rows " + std::to_string(st.wtab_l.size()) + "/255, pulse " +
       std::to_string(st.pulse.size()) + "/255 B, vib " + std::to_string(st.vib.size()) +
       "/255 B, cutoff " + std::to_string(st.filt.size()) + "/255 B, speed " +
       std::to_string(st.spd_l.size()) + ", swing " + std::to_string(st.swing_tabs.size()) +
       "/256 B," + pages + "\n";
  uint64_t qb = 0, ob = 0;
  for (const Bytes& q : st.sequences) qb += q.size();
  for (const Bytes& l : st.orderlists) ob += l.size();
  const uint64_t cols = column_count(st.cols);
  // The per voice sizes index orderlists 0, 1 and 2 directly, so the state must hold three lists
  // by this point, even if one is empty.
  o += "         instrument columns " + std::to_string(cols * r) + " B (" + std::to_string(r) +
       " records/64 x " + std::to_string(cols) + "), commands " + std::to_string(st.rows.size()) +
       "/64 rows (x5 B), " + std::to_string(st.sequences.size()) + "/254 sequences / " +
       std::to_string(qb) + " B, orderlists " + std::to_string(ob) + " B (per voice " +
       std::to_string(st.orderlists[0].size()) + "/" + std::to_string(st.orderlists[1].size()) +
       "/" + std::to_string(st.orderlists[2].size()) + ", cap 255)\n";
  // The same function fills `total_bytes` in main_pass, so the text and the field share one
  // formula.
  o += "         TOTAL " + std::to_string(total_bytes(st)) + " B\n";
  o += "  stream: " + std::to_string(st.counter("events")) + " events, " +
       std::to_string(st.counter("dur_bytes")) + " duration bytes, " +
       std::to_string(st.counter("glide")) + " glides (" + std::to_string(st.counter("glide_default")) +
       " at the instrument default, $b1), " + std::to_string(st.counter("auto_merged")) +
       " automation lane events merged (" + std::to_string(st.counter("auto_hold_event")) +
       " as inserted hold events, " + std::to_string(st.counter("chain")) +
       " two-command events chained as two prefixes (CMD2), " + std::to_string(st.rerouted) +
       " globals rerouted off voice 0)\n";
  o += "  orderlist loop entry " + list3(st.loop_entry_index) + " at byte " + list3(st.loop_byte) +
       " (tunerestart " + std::to_string(st.song.params.tunerestart) +
       "; the target skips a redundant transpose pair on " +
       std::to_string(st.counter("loop_skips_pair")) + " voice(s))\n";
  o += std::string("  command folding ") + (op.fold ? "ON" : "off") + ": " +
       std::to_string(st.fold_sites) + " note steps folded (" + std::to_string(st.counter("folded")) +
       " commands) into " + std::to_string(st.fold_variants) + " instrument variants, " +
       std::to_string(st.fold_left) + " foldable steps left as commands (the 64-record cap); records " +
       std::to_string(r) + "/64, command rows " + std::to_string(st.rows.size()) + "/64\n";
  // Printed when the streams hold at least one escaped prefix. The first 64 rows are addressed
  // directly, so 70 rows give 6 past them; the comparison keeps the unsigned difference at 0 for a
  // shorter table.
  if (st.counter("cmd_esc") > 0)
    o += "  command escape ON: " + std::to_string(st.rows.size() > 64 ? st.rows.size() - 64 : 0) +
         " rows past the 64 direct ones ($bf nn), " + std::to_string(st.counter("cmd_esc")) +
         " escaped prefixes in the streams\n";
  std::string ticks;
  // Joins the ticks with single spaces. With no boundary moved the string stays empty and the
  // parenthesis is left out below.
  for (uint32_t t : st.stagger_ticks) ticks += (ticks.empty() ? "" : " ") + std::to_string(t);
  o += std::string("  clip-boundary stagger ") + (op.clip_stagger ? "ON" : "off") + ": " +
       std::to_string(st.stagger_ticks.size()) + " boundaries moved" +
       (ticks.empty() ? "" : " (ticks " + ticks + ")") + "\n";
  // The worst tick is passed on when there are three-command cases and a tick was recorded for
  // them; otherwise the line gets an empty optional.
  std::optional<std::pair<uint64_t, uint32_t>> worst;
  if (st.three_cmds && st.worst_tick) worst = *st.worst_tick;
  o += three_boundary_line(st.three_boundary, st.three_notes, st.three_cmds, worst) + "\n";
  std::string lengths = "[";
  for (std::size_t i = 0; i < st.tick_lengths.size(); ++i)
    lengths += (i ? ", " : "") + std::to_string(st.tick_lengths[i]);
  lengths += "]";
  o += "  tick lengths " + lengths + " -> g " + std::to_string(st.hr_g) + ", per-voice g [" +
       std::to_string(st.g_v[0]) + ", " + std::to_string(st.g_v[1]) + ", " +
       std::to_string(st.g_v[2]) + "] (" +
       (op.gate_stagger ? "the 2/3/4 stagger, --gstagger" : "flat, the default") +
       ") (gvoice: one record per instrument, OWNER compare)\n";
  // The armed lists are read as flags: a non-zero byte counts once whatever its value, and the
  // result is shown against the number of records.
  auto count_nz = [](const Bytes& b) {
    return std::count_if(b.begin(), b.end(), [](uint8_t x) { return x != 0; });
  };
  o += std::string("  axes: HR_") + (st.song.params.hr_window != 0 ? "RUN" : "PARK") + ", accent " +
       std::to_string(st.counter("accent")) + " prefixes, " + std::to_string(st.counter("baked_clip")) +
       " clips baked at a nonzero transpose (" + std::to_string(st.counter("optout_clip")) +
       " placements hold a $40 step), armed pulse " + std::to_string(count_nz(st.armed_pulse)) +
       " / cutoff " + std::to_string(count_nz(st.armed_cutoff)) + " of " + std::to_string(r) +
       " records\n";
  std::string seed;
  // Precedence runs from the option to the song's setting to the family's default. Zero means "not
  // set" at the first two levels, hence the unused first word. With the option at 0 and the song
  // at 3 the text is "hold (the song's setting)"; an option above 4 reads as head. Without either,
  // family 0 gets none and the other families get head.
  const uint8_t sr = op.cutoff_seed_rule, cs = st.song.params.cutoff_seed;
  static const char* words[] = {"", "head", "fold", "hold", "none"};
  if (sr != 0) seed = sr <= 4 ? words[sr] : "head";
  else if (cs >= 1 && cs <= 4) seed = std::string(words[cs]) + " (the song's setting)";
  else if (st.family != 0) seed = "head (FV0's own row on the seize frame)";
  else seed = "none (GoatTracker's form: row 0 on the seize frame from the running cutoff)";
  o += std::string("  rules ") + family_name(st.family) +
       ": compat axes (VIB_OFFSET + RT_SKIP 0, ramp curves from the second sample) " +
       (st.vib_offset ? "ON" : "off") + ", SID write order " + order_name(st.write_order) +
       ", CMD_FILTER (sticky routing) " + (st.has_flt ? "ON" : "off") + ", cutoff seed " + seed + "\n";
  if (st.fused) {
    // Spilled glides are found here as a difference of two counters, whereas phase_fuse_log counts
    // the lines that begin with SPILLED.
    const uint64_t spilled = st.counter("glide") - st.fused_count;
    o += "  GLIDE_FUSED: " + std::to_string(st.fused_count) +
         " glides fused into the vibrato curve" +
         (st.counter("glide_fused2") ? " (" + std::to_string(st.counter("glide_fused2")) + " on the second page)" : "") +
         ", " + std::to_string(spilled) + " spilled to the chain (fused.txt names them); vibrato pool " +
         std::to_string(st.vib.size()) + "/255 B\n";
  }
  // The mixed form is tested first because it is the one with a starting row to print. main_pass
  // follows the same rule and stores `acc_row` as 0 without it.
  std::string acc = st.wave_mix ? "ON, accumulating from row " + std::to_string(st.acc_row) + " (WAVE_ACC_ROW)"
                   : st.wave_acc ? "ON" : "off";
  // Counts the used instruments whose byte 3 has bit 0 clear, which are the ones allowed to
  // accumulate. Those that do are subtracted, so 9 allowed and 6 accumulating leave 3 with nothing
  // to accumulate; the result stops at 0.
  uint64_t may = 0;
  for (uint8_t i : st.used_instruments)
    if (!(st.song.instruments[i][3] & 1)) ++may;
  const uint64_t a = st.accumulating.size();
  o += "  axes: WAVE_ACC " + acc + " (" + std::to_string(a) + " of " +
       std::to_string(st.used_instruments.size()) + " used instruments accumulate, " +
       std::to_string(may > a ? may - a : 0) + " more with nothing to accumulate, " +
       std::to_string(st.cycles_unrolled) + " record(s) needed a cycle unrolled), " +
       std::to_string(st.vib_generated) + " record(s) play a vibrato curve their generator wrote\n";
  for (const std::string& line : st.report_lines) o += "  NOTE " + line + "\n";
  for (const std::string& line : st.notes) o += "  NOTE " + line + "\n";
}

// Leaves `out` unset when fusing is off, so a caller can tell "no log" from a log with no glides
// in it. Unlike the two reports, this one replaces its target instead of appending to it.
void phase_fuse_log(PassState& st, std::optional<std::string>& out) {
  if (!st.fused) return;
  uint64_t spilled = 0;
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test that does not scan the rest of the line.
  for (const std::string& l : st.fuse_lines)
    if (l.size() > 6 && l.rfind("SPILLED", 0) == 0) ++spilled;
  std::string t = "# GLIDE_FUSED on " + st.opt.source + ": tick " + std::to_string(st.fused_tick) +
                  " frames; " + std::to_string(st.fused_count) + " fused, " +
                  std::to_string(spilled) + " spilled to the chain; vibrato pool " +
                  std::to_string(st.vib.size()) + "/255 B\n";
  for (const std::string& l : st.fuse_lines) t += l + "\n";
  out = t;
}

// Many lines put the song's own setting left of the arrow and what the pass settled on to its
// right. The two may differ, since the right side comes from the state, the axes or the options.
void phase_law_report(PassState& st, std::string& o) {
  const Params& p = st.song.params;
  const PackOptions& op = st.opt;
  const AxisFlags& a = st.axes;
  auto n = [](uint32_t v) { return std::to_string(v); };
  // Index 0 is a placeholder: the range test below sends 0 and anything above 5 to the "unset"
  // text before the table is indexed.
  static const char* origins[] = {"", "Quillbox", "GoatTracker", "SID Factory II", "SID-Wizard", "Morvane"};
  o += "origin " + n(p.origin) + " (" +
       (p.origin >= 1 && p.origin <= 5 ? origins[p.origin] : "unset: the presence rule") + ")\n";
  o += std::string("rules ") + family_name(st.family) + "\n";
  // The long form needs both mode 1 and at least two calls a frame. Within it the lane rates are
  // tested before the class rates, so a song with both flags gets the text that names both.
  if (p.multispeed_mode == 1 && st.ms_calls >= 2) {
    o += "multispeed " + n(st.ms_calls) + " -> Instruments: the voices at " + n(p.voice_rates[0]) +
         "x, " + n(p.voice_rates[1]) + "x and " + n(p.voice_rates[2]) +
         "x, the frame's first call the song's (MULSPEED)" +
         (a.MS_SCHED ? ", a schedule of the voices' passes (MS_SCHED)" : "") +
         (a.MS_LANES ? ", the instruments' own lane rates, a class a walker (MS_CLASS + MS_LANES)"
          : a.MS_CLASS ? ", the instruments' own rates, a class a note (MS_CLASS)" : "") +
         (a.MS_VIB ? ", the Vibrato curve on a pass (MS_VIB)" : "") +
         (a.MS_FILT ? ", the cutoff program with its voice (MS_FILT)" : "") + "\n";
  } else {
    // In mode 1 this prints the calls the pass arrived at. In other modes it prints the song's
    // number, with 0 read as 1.
    o += "multispeed " + n(p.multispeed_mode == 1 ? st.ms_calls : (p.multispeed == 0 ? 1 : p.multispeed)) + "\n";
  }
  o += "filter_law " + n(p.filter_law) + " -> " +
       (st.filter_law == 2 ? "any voice seizes (FILTER_ANY)"
        : st.filter_law == 3 ? "GT: any voice seizes, the program's routing on its SETF rows (FILTER_ANY + FILT_ROW_ROUTING)"
                             : "owner seize, sticky routing") + "\n";
  o += "freq_table " + n(p.freq_table) + " -> " +
       (p.freq_table == 1 ? "SidFactory2 driver 11's table" : "GoatTracker's static table") +
       (p.tuning != 0 ? ", every note moved " + signed_text(p.tuning) + " cents (tuning)" : "") + "\n";
  // The number before the arrow is derived from the family here, not read from a song parameter.
  o += std::string("gate_tick ") + (st.family == 2 ? "1" : "0") + " -> " +
       (st.family == 2 ? "SidFactory2's rule: a gate-off and a key-on land on the tick frame (GATE_TICK)"
                       : "the fetch frame (GT's gatetimer)") + "\n";
  o += "cutoff_seed " + n(p.cutoff_seed) + " -> " + seed_text(st.seed) + "\n";
  // If 11 bits were wanted but are not in use, the text gives the reason: the low raster option
  // first, then a lack of fractions to publish.
  o += "cutoff_bits " + n(p.cutoff_bits) + " -> " +
       (st.filt_lo ? "11: a filter curve's fraction reaches $d415 (FILT_LO)"
        : st.cutoff_11_wanted ? (op.low_raster ? "8: low raster" : "8: no filter curve has a fraction to publish")
                              : "8: $d416 alone") + "\n";
  // The part before the bracket shows the order in force, and the bracket shows who chose it. The
  // option outranks the song, and a song value other than 1 or 2 counts as no choice.
  o += "filt_last " + n(p.filt_last) + " -> " +
       (a.FILT_LAST ? "the filter block after the three calls (driver 11's order): a seize is walked on its own frame"
                    : "the filter block first (GT's order): a seize is walked on the next frame") +
       (op.filt_last_rule != 0 ? "  (the CLI's)"
        : p.filt_last == 1 || p.filt_last == 2 ? "  (the song's setting)" : "  (the origin's default)") + "\n";
  // Seeds 0 and 1 are head and fold, the two under which a song's cutoff programs open on the
  // instrument's Start.
  const bool head_or_fold = st.seed == 0 || st.seed == 1;
  // A filled `restart_base` proves that at least one Start was moved, so it is tested before the
  // setting. The last two texts explain why a setting that was on moved nothing: no command was in
  // the right place, or the seed rules it out.
  o += "cut_start " + n(p.cut_start) + " -> " +
       (!st.restart_base.empty() ? "a cutoff command on a restarting note's step is its Start, the program's jumps moved with it (CUT_START)"
        : p.cut_start == 0 ? "off"
        : head_or_fold ? "on, and no cutoff command stands on a restarting note's step"
                       : "off: the song's cutoff programs do not open on the instrument's Start") + "\n";
  o += "glide_law " + n(p.glide_law) + " -> " + (st.fused ? "fused" : "chain") + "\n";
  o += "pulse_fetch " + n(p.pulse_fetch) + " -> " +
       (st.pulse_on_fetch ? "run: the pulse steps on the fetch frame (PULSE_ON_FETCH)" : "skip") + "\n";
  o += "arp_lane " + n(p.arp_lane) + " -> " +
       (st.arp_lane ? "on: an instrument's arpeggio lane is packed (ARP_TAB when one has a program)"
                    : "off: arpeggio lanes are kept and not packed") + "\n";
  o += "arp_first " + n(p.arp_first) + " -> " +
       (st.arp_first ? "a frame shorter: the first arpeggio row lasts its speed in frames (ARP_SF2)"
                     : "as long as the rest: the first arpeggio row lasts its speed + 1, as the lane shows it") + "\n";
  o += "arp_sticky " + n(p.arp_sticky) + " -> " +
       (p.arp_sticky ? "on: an ARP is the voice's until the next ARP (ARP_STICKY where one plays)"
                     : "off: an ARP is the sounding note's") + "\n";
  // Either flag is enough to make effects step on tick 0, so "run" can appear although the song's
  // own `fx_tick0` is 0.
  o += "fx_tick0 " + n(p.fx_tick0) + " -> " +
       (st.vib_offset || st.fx_tick0 ? "run: the effect steps on tick 0 (RT_SKIP 0)" : "skip") + "\n";
  o += "vib_centre " + n(p.vib_centre) + " -> " +
       (a.VIB_CENTRE ? "on: an odd vibrato leg takes a half step first (VIB_CENTRE)"
        : a.FX_VIB ? "off: an odd leg swings one step low" : "no Vibrato in the song") + "\n";
  // The tallies come from the kind in each row's key: 25 and 26 take the pitch path, 24 the
  // frequency path, and 27 is a bend line. They count rows in the command table, not how often the
  // streams use them.
  uint32_t pitch = 0, freq = 0, lines = 0;
  for (const auto& [k, h] : st.rows) {
    if (k.kind == 25 || k.kind == 26) ++pitch;
    if (k.kind == 24) ++freq;
    if (k.kind == 27) ++lines;
  }
  // Layered pitch is tested first and overrides the bend rule, so the row counts appear when the
  // layer is off and the rule is 1.
  o += "bend_rule " + n(p.bend_rule) + " -> " +
       (p.pitch_layer == 1 ? std::string("frequency: Layered pitch has no pitch code path yet")
        : p.bend_rule != 1 ? std::string("frequency: every bend line one rate a call")
                           : "pitch: " + n(pitch) + " command row(s) on the pitch code path (CMD_BENDP), " +
                                 n(freq) + " on the frequency one") + "\n";
  o += "pitch_layer " + n(p.pitch_layer) + " -> " +
       (p.pitch_layer == 1 ? "on: " + n(lines) + " bend line row(s) ride on top (CMD_BENDL)"
                           : std::string("off: a bend line takes the voice's effect slot")) + "\n";
  // Zero is a real choice here, unlike in `cutoff_seed_rule`: 0, 1 and 2 are credited to the
  // command line and 4 to the song's adsr_sf2. Any other value leaves it to the song's
  // `write_order` when that is 1 to 3, and to the origin otherwise.
  const uint8_t src = op.write_order_rule;
  o += "write_order " + n(p.write_order) + " -> " + order_name(st.write_order) +
       (src <= 2 ? "  (the CLI's)" : src == 4 ? "  (the song's adsr_sf2)"
        : p.write_order >= 1 && p.write_order <= 3 ? "  (the song's setting)" : "  (the origin's default)") + "\n";
  // Two choices make four texts: whole-chip or per-voice copying, and the direction. Write order 2
  // goes downwards and the others upwards. The 25 registers are $d400 to $d418 inclusive.
  std::string buf;
  if (!a.BUF_WRITES) buf = "off: each register is written where the player computes it";
  else if (!op.buffer_form)
    buf = st.write_order == 2
              ? "on: the call copies the last call's 25 registers to the chip first, $d418 down to $d400 (BUF_WRITES)"
              : "on: the call copies the last call's 25 registers to the chip first, $d400 up to $d418 (BUF_WRITES, BUF_UP)";
  else
    buf = st.write_order == 2
              ? "on, per voice: each voice's seven registers in one block once its work is done, AD SR PW F CTL (BUF_WRITES, BUF_VOICE)"
              : "on, per voice: each voice's seven registers in one block once its work is done, CTL F PW AD SR (BUF_WRITES, BUF_VOICE, BUF_UP)";
  o += "buffered_writes " + n(p.buffered_writes) + " -> " + buf + "\n";
  uint32_t g = 0, f = 0;
  // Walks every instrument slot, not just the used ones, so authored data on an instrument that no
  // note plays is counted too.
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    if (st.song.instr_gt[i]) ++g;
    if (st.song.instr_fw[i]) ++f;
  }
  o += "instr_gt authored " + n(g) + ", instr_fw authored " + n(f) + "\n";
  uint32_t none = 0;
  // Other families skip the loop and report 0. The pulse column is already in final record order,
  // while `records` is not, so `order` translates the position: with order {2, 0, 1}, column entry
  // 0 belongs to records[2]. The mask keeps the low 12 bits, the pulse width.
  if (st.family == 0)
    for (std::size_t k = 0; k < st.order.size(); ++k)
      if (st.cols.ins_pulse[k] == 0 &&
          (st.song.instr_pw12[st.records[st.order[k]].instrument][3] & 0x0FFF) == 0)
        ++none;
  o += "pulse: " + n(none) + " record(s) with no seed and no program (the width persists)\n";
}

// The phases share one PassState and run in a fixed order. A phase that can fail returns a Result,
// and its error ends the pass at once. `capacity` may be null; a failure before phase_capacity
// leaves the caller's slot untouched.
Result<Packed> main_pass(const Song& song, const PackOptions& options, CapacitySlot* capacity) {
  PassState st(song, options);
  if (auto r = phase_timelines(st); !r) return morvane::fail(r.error());
  phase_rules(st);
  if (auto r = phase_placements(st); !r) return morvane::fail(r.error());
  phase_stagger(st);
  if (auto r = phase_instrument_set(st); !r) return morvane::fail(r.error());
  if (auto r = phase_commands_per_tick(st); !r) return morvane::fail(r.error());
  phase_cutoff_moves(st);
  phase_folding(st);
  phase_records(st);
  if (auto r = phase_columns(st); !r) return morvane::fail(r.error());
  if (auto r = phase_record_order(st); !r) return morvane::fail(r.error());
  if (auto r = phase_tempo(st); !r) return morvane::fail(r.error());
  if (auto r = phase_gate_bytes(st); !r) return morvane::fail(r.error());
  phase_bends(st);
  if (auto r = phase_streams_sharing_starts(st); !r) return morvane::fail(r.error());
  // Runs ahead of capacity_checks so that a refusal can still hand the caller the report
  // explaining it.
  phase_capacity(st);
  // The report moves out once, when the pass stops reading it: into the caller's slot on a
  // refusal or a packing, or into the packed song where the caller gave no slot.
  const auto hand_over_report = [&] {
    // Without a slot nothing is moved, and on a failure the report is dropped together with the
    // state.
    if (capacity) *capacity = std::move(st.capacity);
  };
  if (auto r = capacity_checks(st); !r) {
    hand_over_report();
    return morvane::fail(r.error());
  }
  phase_live_rows(st);

  Packed out;
  // Taken before phase_switches, while the law report is taken after it, so a value that phase
  // changes can show up in the law report alone. If the phase fails, `out` and its finished texts
  // are discarded.
  phase_stats_report(st, out.stats_report);
  phase_fuse_log(st, out.fuse_log);
  if (auto r = phase_switches(st); !r) {
    hand_over_report();
    return morvane::fail(r.error());
  }
  phase_law_report(st, out.law_report);

  // The sizes first: the tables then move out of the pass, which ends here.
  uint64_t seq_bytes = 0, ol = 0;
  // A moved-from container no longer has a dependable size, so the sums, the sizes, the total and
  // the record map are all taken before the first move.
  for (const Bytes& q : st.sequences) seq_bytes += q.size();
  for (const Bytes& o : st.orderlists) ol += o.size();
  // The fields are filled by position, so this list must keep the order in which the sizes are
  // declared.
  out.sizes = {st.wtab_l.size(), st.pulse.size(), st.vib.size(), st.filt.size(), st.arp.size(),
               st.spd_l.size(), st.records.size(), st.rows.size(), st.sequences.size(),
               seq_bytes, ol, st.swing_tabs.size()};
  out.total_bytes = total_bytes(st);
  out.record_map = record_map_text(st);

  out.source = options.source;
  out.wtab_l = std::move(st.wtab_l);
  // The right half is held as 16-bit entries in the state, and the packed table keeps the low byte
  // of each. That is why it is copied entry by entry and not moved like the left half.
  for (uint16_t r : st.wtab_r) out.wtab_r.push_back(static_cast<uint8_t>(r));
  out.ptab = st.pulse.to_bytes();
  out.atab = st.arp.to_bytes();
  out.vtab = st.vib.to_bytes();
  // Zero-fills the first page to 256 bytes so that the second begins exactly at offset 256: 200
  // bytes and a second page of 30 become 200 + 56 + 30 = 286. Without a second page the table
  // keeps its own length.
  if (!(st.vib2.size() == 0)) {
    out.vtab.resize(256, 0);
    const Bytes page2 = st.vib2.to_bytes();
    out.vtab.insert(out.vtab.end(), page2.begin(), page2.end());
  }
  out.ftab = st.filt.to_bytes();
  // The cutoff table gets the same layout as the vibrato table, matching the padding that
  // total_bytes charges for it.
  if (!(st.filt2.size() == 0)) {
    out.ftab.resize(256, 0);
    const Bytes page2 = st.filt2.to_bytes();
    out.ftab.insert(out.ftab.end(), page2.begin(), page2.end());
  }
  out.spd_l = std::move(st.spd_l);
  out.spd_r = std::move(st.spd_r);
  out.bend_points = std::move(st.bend_points);
  out.bend_lines = std::move(st.bend_lines);
  out.instrument_columns = std::move(st.cols);
  Bytes kinds;
  // Rows are written in the iteration order of `st.rows`, and `kinds` gets one entry per row,
  // repeats included, for the handler list built after the loop.
  for (const auto& [k, h] : st.rows) {
    out.command_rows.push_back({k.p1, k.p2, k.kind});
    kinds.push_back(k.kind);
  }
  out.handler_ids = command_kinds_in_use(kinds);
  out.swing_tabs = std::move(st.swing_tabs);
  out.sequences = std::move(st.sequences);
  out.orderlists = std::move(st.orderlists);
  out.ol_short = st.ol_short;
  out.ol_loop0 = st.ol_loop0;
  out.wave_start_variants = static_cast<uint32_t>(st.counter("wave_start_variants"));
  out.filter_start_variants = static_cast<uint32_t>(st.counter("filter_start_variants"));
  out.freq_lo.assign(st.freq.lo.begin(), st.freq.lo.end());
  out.freq_hi.assign(st.freq.hi.begin(), st.freq.hi.end());
  out.axes = std::move(st.axes);
  out.ms_sched = std::move(st.ms_sched);
  out.ms_cls = std::move(st.ms_cls);
  out.ms_rows = std::move(st.ms_rows);
  out.images = {std::move(st.record_images), std::move(st.program_images), std::move(st.row_entries)};
  out.wave_maps = std::move(st.wave_maps);
  out.curve_maps = std::move(st.curve_maps);
  // Needs the finished byte tables, so it comes after the second pages have been joined on, and it
  // works on the maps already moved into `out`.
  place::tag_curve_maps(out.curve_maps, out.ptab, out.vtab, out.ftab);
  out.used_instruments = std::move(st.used_instruments);
  // The success path's counterpart of hand_over_report. The report has one owner: with a slot
  // given, `out.capacity` keeps its default value.
  if (capacity) *capacity = std::move(st.capacity);
  else out.capacity = std::move(st.capacity);
  out.bend_extras = std::move(st.bend_extras);
  out.start_rows = std::move(st.start_rows);
  out.note_wraps = std::move(st.note_wraps);
  out.unplayed_lane_events = std::move(st.unplayed_lane_events);
  out.state_addr = options.state_addr;
  // Taken from the state, unlike the placement settings around it, which are copied straight from
  // the caller's options.
  out.delay_room = st.room;
  out.zero_page = options.zero_page;
  out.blob_addr = options.blob_addr;
  out.cmd_pad = options.cmd_pad;
  out.tg_late = options.tg_late;
  out.pad_trim = options.pad_trim;
  out.compact = options.compact;
  out.blob_pinned = options.blob_pinned;
  out.freq_gen = options.freq_gen;
  out.freq_seed = options.freq_seed;
  out.seq_abs = options.seq_abs;
  out.live_rows = std::move(st.live_rows);
  out.arp_rows = std::move(st.arp_rows);
  const Params& p = song.params;
  // Splits the 16-bit setting into its attack/decay and sustain/release bytes: 0x0F00 gives 0x0F
  // here and 0x00 in `hr_sr`.
  out.hr_ad = static_cast<uint8_t>(p.hr_adsr >> 8);
  out.hr_sr = static_cast<uint8_t>(p.hr_adsr & 0xFF);
  out.first_nohr = st.first_nohr;
  out.first_legato = st.first_legato;
  out.goff_frame = st.goff_frame;
  out.acc_row = st.wave_mix ? st.acc_row : 0;
  out.hr_g = st.hr_g;
  out.g_v = st.g_v;
  // Turns a voice number from 1 to 3 into an offset in steps of seven, the number of SID registers
  // per voice: 1 gives 0, 2 gives 7, 3 gives 14. Zero is caught first, as 0 - 1 would not give a
  // usable offset, and yields the same 0 as voice 1.
  out.owner = p.filter_voice == 0 ? 0 : static_cast<uint8_t>(7 * (p.filter_voice - 1));
  out.song_filter = p.filter;
  // The high nibble stays in place and is not shifted down, so the two halves can be ORed back
  // together: 0x1F gives 0x10 here and 0x0F in `song_vol`.
  out.song_type = static_cast<uint8_t>(p.volume & 0xF0);
  out.song_vol = static_cast<uint8_t>(p.volume & 0x0F);
  out.swing0 = st.swing0;
  out.swing0_len = st.swing0_len;
  out.ms_calls = st.ms_calls;
  out.ms_voices = st.ms_voices;
  out.ms_vc = st.ms_vc;
  out.start_phase = st.start_phase;
  return out;
}

}  // namespace pack3
