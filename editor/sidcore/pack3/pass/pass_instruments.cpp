// The instrument records with their fold variants and order, the instrument columns with
// their programs, and the wave table.
#include <algorithm>

#include "sidcore/pack3/pass/capacity.h"
#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/builders/lane_walk.h"
#include "sidcore/pack3/pass/pass_state.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/pass/timing.h"

namespace pack3 {

namespace {

// Lane number 0 stands for no lane, and a number past the end of the song's lanes gives null too,
// so callers test the pointer alone.
const Lane* lane_of(const Song& s, uint16_t n) {
  return n != 0 && n < s.lanes.size() ? &s.lanes[n] : nullptr;
}

// A command counts when it stands in a heard cell or in the automation; phase_record_order uses
// this to decide whether the vibrato depth column is needed.
bool song_plays(const PassState& st, uint8_t kind) {
  for (const Cell& c : st.heard_cells)
    if (c[0] == kind) return true;
  for (const auto& lane : st.song.automation)
    for (const LaneEvent& e : lane)
      if (e.kind == kind) return true;
  return false;
}

// One wave region of the wave table.
struct Region {
  // The number of table rows standing before this region. It stays 0 for the main region and is
  // set for the accumulating one before a program is placed in it.
  uint32_t base = 0;
  Bytes left;
  std::vector<uint16_t> right;
  WaveIndex known;
  bool inside = false;  // programs may start inside the rows of those before them
  uint16_t place(const std::vector<WaveRow>& rows) {
    return static_cast<uint16_t>(intern_wave_rows(rows, left, right, known, base, inside));
  }
};

// A lane's settle point: the rows of its order of visits before it repeats with its loop.
Result<std::size_t> settle_point(const Lane* lane) {
  // A missing lane settles at once, and so does a lane whose order comes back empty, so both leave
  // the other lane's settle point to decide in wave_program.
  if (!lane) return std::size_t{0};
  auto order = lane_order(*lane);
  if (!order) return morvane::fail(order.error());
  return *order ? shortest_lead_in(**order) : std::size_t{0};
}

}  // namespace

// A fold variant's settings as an envelope-change combination, and back: a byte value is one
// number, a lane and row a pair.
Combination combination_of(uint8_t instrument, const FoldList& list) {
  // The items keep their order. An item {"ad", 0, 41, 0} becomes the number 41, and {"vib", 1, 7,
  // 3} the pair (7, 3). The b of a kind 0 item is not carried over.
  Combination c;
  c.instrument = instrument;
  for (const FoldItem& item : list) {
    EnvChange e;
    e.name = item.name;
    if (item.kind == 0)
      e.value = item.a;
    else
      e.value = std::make_pair(item.a, item.b);
    c.changes.push_back(std::move(e));
  }
  return c;
}
// Kind 0 comes back with b as 0, and a pair comes back as kind 1. phase_records compares lists
// that made this round trip with the ones in note_folds, so the two conversions must stay exact
// opposites.
FoldList fold_list_of(const EnvChanges& changes) {
  FoldList out;
  for (const EnvChange& e : changes) {
    if (const auto* one = std::get_if<uint32_t>(&e.value))
      out.push_back({e.name, 0, *one, 0});
    else {
      const auto& two = std::get<std::pair<uint32_t, uint32_t>>(e.value);
      out.push_back({e.name, 1, two.first, two.second});
    }
  }
  return out;
}


// One map is kept for a start row with its two lanes. Records that share a program repeat the same
// three numbers, and the repeat returns before a map is built.
void keep_wave_map(PassState& st, const std::vector<WaveRow>& rows, uint16_t start_row,
                   uint16_t pitch_lane, uint16_t wave_lane) {
  for (const place::WaveRowMap& m : st.wave_maps)
    if (m.start_row == start_row && m.pitch_lane == pitch_lane && m.wave_lane == wave_lane) return;
  // A lane the map cannot follow leaves the cursor without a map; the song still packs.
  auto m = place::wave_map(rows, static_cast<uint16_t>(rows.size()), start_row,
                           lane_of(st.song, pitch_lane), lane_of(st.song, wave_lane), pitch_lane,
                           wave_lane);
  if (m) st.wave_maps.push_back(std::move(*m));
}

// The page belongs to the key beside the lane and base, because the same base on the other page is
// another place.
void keep_curve_map(PassState& st, const curve::PackedCurve& program, uint16_t lane) {
  const uint8_t page = program.second_page ? 1 : 0;
  for (const place::CurveRowMap& m : st.curve_maps)
    if (m.lane == lane && m.base == program.base && m.second_page == page) return;
  st.curve_maps.push_back(place::curve_map(program, 1, lane));
}

// Builds the distinct records in three steps: one plain record for an instrument in use, then the
// fold variants, then a sort. Sites hold their record by value until the sort is done, as
// positions move before that. phase_columns and phase_record_order work on the resulting list.
void phase_records(PassState& st) {
  // The key has the voice and the record does not: instrument 3 on voices 0 and 2 makes two keys
  // and, through the set below, one record.
  std::map<std::pair<uint8_t, uint8_t>, VariantRecord> plain;
  for (const auto& [i, voices] : st.instr_voices) {
    if (!st.packed_set.count(i)) continue;
    for (uint8_t v : voices) plain[{i, v}] = VariantRecord{i, true, std::nullopt};
  }
  std::set<VariantRecord> distinct;
  for (const auto& [k, r] : plain) distinct.insert(r);
  st.records.assign(distinct.begin(), distinct.end());
  std::map<std::pair<uint8_t, uint32_t>, VariantRecord> site_value;
  if (!st.fold_uses.empty()) {
    // The fold variants by use, most used first, while the record table has room.
    std::vector<std::pair<Combination, uint64_t>> counted;
    for (const auto& [key, uses] : st.fold_uses) counted.emplace_back(combination_of(key.first, key.second), uses);
    sort_combinations(counted);
    // The callback runs for a combination that gets a record. It appends the variant and reports
    // the new table size, counted on from the plain records already there. The return value is the
    // uses left over.
    st.fold_left = static_cast<uint32_t>(uses_without_record(
        counted, st.records.size(), [&](const Combination& combo) {
          VariantRecord r{combo.instrument, true, fold_list_of(combo.changes)};
          st.records.push_back(r);
          ++st.fold_variants;
          for (const auto& [site, fold] : st.note_folds)
            if (fold.first == r.instrument && fold.second == *r.folded) {
              // Stored by value, since the sort below changes the record's position.
              site_value[site] = r;
              ++st.fold_sites;
            }
          return st.records.size();
        }));
  }
  // The records in the image-record order, and their numbers.
  std::vector<ImageRecord> image;
  image.reserve(st.records.size());
  for (const VariantRecord& r : st.records) {
    ImageRecord ir;
    ir.instrument = r.instrument;
    ir.flag = r.filter_on ? 1 : 0;
    if (r.folded) ir.changes = combination_of(r.instrument, *r.folded).changes;
    image.push_back(std::move(ir));
  }
  // The sort works on image records, so the variants are converted, sorted and converted back. An
  // engaged but empty fold list stays engaged on the way, which keeps it apart from a plain
  // record.
  sort_records(image);
  st.records.clear();
  for (const ImageRecord& ir : image) {
    VariantRecord r{ir.instrument, ir.flag != 0, std::nullopt};
    if (ir.changes) r.folded = fold_list_of(*ir.changes);
    st.records.push_back(std::move(r));
  }
  std::map<VariantRecord, std::size_t> index;
  for (std::size_t k = 0; k < st.records.size(); ++k) index[st.records[k]] = k;
  // These numbers are positions in st.records, not in the final table; record_number from
  // phase_record_order translates them. at() finds its record because the values in both maps were
  // put into st.records above.
  for (const auto& [key, r] : plain) st.plain_record[key] = index.at(r);
  for (const auto& [site, r] : site_value) st.fold_site_record[site] = index.at(r);
}

// Pushes one entry per record to the columns, in st.records order, and interns the wave, pulse,
// curve and arpeggio programs on the way. It needs phase_records before it and phase_record_order
// after it, which puts the columns in final order. An error returns at once and leaves the state
// partly filled.
Result<void> phase_columns(PassState& st) {
  const Song& s = st.song;
  InstrumentColumns& c = st.cols;
  if (st.has_arp) st.arp.intern({0x7F}, std::nullopt);
  // The wave regions: the accumulating programs after all the others when the song mixes.
  Region main, acc;
  // The compact export shares rows between programs, where one region holds them all (the
  // accumulating region's start is counted from the others' rows unshared).
  main.inside = st.opt.compact && !st.wave_mix;
  auto accumulates = [&](uint8_t i) { return st.accumulating.count(i) != 0; };
  const uint32_t note_count = song_frequency_table(s.params).note_count;
  // The instrument's pitch and waveform walks merged into wave rows; f is its first-frame mode.
  auto wave_program = [&](uint8_t i, uint8_t f) -> Result<WaveProgram> {
    // The lane slots of an instrument as this function reads them: 0 pitch, 1 wave, 2 pulse, 3
    // cutoff, 4 vibrato, 5 arpeggio.
    const Lane* pl = lane_of(s, s.instr_lanes[i][0]);
    const Lane* wl = lane_of(s, s.instr_lanes[i][1]);
    auto pitch = lane_walk(pl);
    if (!pitch) return morvane::fail(pitch.error());
    auto wave = wave_walk(wl);
    if (!wave) return morvane::fail(wave.error());
    auto ps = settle_point(pl);
    if (!ps) return morvane::fail(ps.error());
    auto ws = settle_point(wl);
    if (!ws) return morvane::fail(ws.error());
    // Without a mix, wave_acc covers every instrument; with one, just those in st.accumulating.
    // Bit 0 of record byte 3 then takes the pitch alone out of it.
    const bool player_acc = st.wave_acc && (!st.wave_mix || accumulates(i));
    const bool pitch_acc = player_acc && !(s.instruments[i][3] & 1);
    // The merged program can repeat only once both lanes have settled, so the later point counts:
    // a pitch lane settling after 3 rows and a wave lane after 8 pass 8.
    return pack_wave_program(*pitch, *wave, pitch_acc, player_acc, 4000,
                             static_cast<uint8_t>(std::min<uint32_t>(note_count, 255)), f,
                             std::max(*ps, *ws));
  };
  // The first-frame mode matters only beside a wave lane with data. The row count below and the
  // record loop must both take it from here, or their programs could differ in length.
  auto first_wave = [&](uint8_t i) -> uint8_t {
    const Lane* w = lane_of(s, s.instr_lanes[i][1]);
    return w && !w->data.empty() ? s.instr_fw[i] : 0;
  };
  std::set<uint16_t> rpt_lanes;
  // Gathers the wave lanes that RPT commands point at, from heard cells and automation alike. The
  // set drops duplicates, and target 0 is left out.
  for (const Cell& cell : st.heard_cells)
    if (cell[0] == CMD_RPT && cell[1] == 1 && cell[2] != 0) rpt_lanes.insert(cell[2]);
  for (const auto& lane : s.automation)
    for (const LaneEvent& e : lane)
      if (e.kind == CMD_RPT && e.p1 == 1 && e.p2 != 0) rpt_lanes.insert(e.p2);
  // A dry run that counts the rows of the non-accumulating programs, because the accumulating
  // region needs its base before its first program is placed. Programs that fail are passed over
  // here; the later loops build them again and return the error.
  if (st.wave_mix) {
    std::set<std::vector<WaveRow>> seen;
    uint32_t rows = 0;
    auto count = [&](const std::vector<WaveRow>& r) {
      // Equal programs count once, as they share their rows when placed: lengths 5 and 3 and a
      // repeat of the first give 8 rows. This holds only while programs may not start inside one
      // another, which main.inside rules out under a mix.
      if (seen.insert(r).second) rows += static_cast<uint32_t>(r.size());
    };
    for (const VariantRecord& r : st.records)
      if (!accumulates(r.instrument))
        if (auto w = wave_program(r.instrument, first_wave(r.instrument))) count(w->rows);
    for (uint16_t lane : rpt_lanes)
      for (uint8_t i = 0; i < MAX_INSTRUMENTS; ++i)
        if (s.instr_lanes[i][1] == lane) {
          if (!accumulates(i))
            if (auto w = wave_program(i, 0)) count(w->rows);
          // The lowest-numbered instrument with this lane stands for it, whether or not it
          // accumulates.
          break;
        }
    acc.base = rows;
  }
  // An instrument's pulse program: from its pulse lane, or, where it has none, one made up to set
  // its start width (or to step the width by 0) once; or none at all.
  struct PulsePlan {
    // At most one of lane and made is set; with neither, the record gets pulse entry 0 and counts
    // in pulse_none.
    std::optional<CurveProgram> lane;
    bool set_in_front = false;
    std::optional<Bytes> made;
  };
  // Writes nothing to the state, so the compact pass and the record loop can both call it and get
  // the same bytes.
  auto pulse_plan = [&](uint8_t i) -> Result<PulsePlan> {
    PulsePlan out;
    const InstrRecord& r = s.instruments[i];
    const Lane* pl = lane_of(s, s.instr_lanes[i][2]);
    const uint16_t start_pw = s.instr_pw12[i][3] & 0x0FFF;
    // With the pulse bit (0x10) off, or a lane holding neither rows nor data, control falls
    // through to the made-up program. A lane with data but no rows is refused.
    if (s.instr_lanes[i][2] != 0 && (r[15] & 0x10) && pl) {
      if (!pl->rows.empty()) {
        std::vector<CurveTriple> rows = curve::curve_rows(*pl);
        std::size_t loop = pl->repeat;
        // The start width goes in front of a curve that begins with a step. The GoatTracker
        // family keeps a width running on from the note before where the start is 0, except
        // under the sweep generator, whose steps are counted from its start.
        const bool sweep = (s.instr_sweepgen[i][0] & 1) != 0;
        out.set_in_front = rows.front().ramp && st.opt.pulse_rule && (st.family != 0 || start_pw != 0 || sweep);
        if (out.set_in_front) {
          rows.insert(rows.begin(), CurveTriple{false, start_pw, 1});
          // The inserted row pushes the others down by one, so the loop target moves along: a loop
          // to row 2 becomes row 3. Without this the curve would repeat one row too early.
          ++loop;
        }
        auto b = curve_program(rows, loop, st.opt.curve_stop);
        if (!b) return morvane::fail(b.error());
        out.lane = std::move(*b);
        return out;
      }
      if (!pl->data.empty()) return morvane::fail("instrument " + hex2_upper(i) + " has a pulse TABLE lane");
    }
    // Family 0 with a start width of 0 gets no program, so the width runs on from the note before.
    if (st.family != 0 || start_pw != 0) {
      const CurveTriple row = st.opt.pulse_rule ? CurveTriple{false, start_pw, 1} : CurveTriple{true, 0, 1};
      // A made-up program plays once and ends.
      auto rb = curve::rows_to_bytes({row}, 0, false);
      out.made = std::move(rb.bytes);
      out.made->push_back(0xFF);
    }
    return out;
  };
  // Where the table shares tails, the programs go in longest first, so that a shorter one can
  // stand inside a longer one placed before it.
  if (st.opt.compact) {
    // This only fills the table; the record loop asks for its positions again. Plans that fail are
    // left out here, and the same call in that loop returns their error.
    std::vector<std::pair<Bytes, std::optional<std::size_t>>> programs;
    for (const VariantRecord& rec : st.records)
      if (auto plan = pulse_plan(rec.instrument)) {
        if (plan->lane) programs.emplace_back(plan->lane->bytes, plan->lane->jump);
        if (plan->made) programs.emplace_back(*plan->made, std::nullopt);
      }
    st.pulse.intern_longest_first(programs);
  }
  // The start row and instrument of the first record that placed a wave lane, for the RPT targets
  // after the loop.
  std::map<uint16_t, uint16_t> lane_row;
  std::map<uint16_t, uint8_t> lane_instr;

  for (const VariantRecord& rec : st.records) {
    const uint8_t i = rec.instrument;
    const InstrRecord& r = s.instruments[i];
    const std::string n = hex2_upper(i);
    // Folded settings by name; if a name stands twice in the list, the later item wins.
    std::map<std::string, FoldItem> folded;
    if (rec.folded)
      for (const FoldItem& f : *rec.folded) folded[f.name] = f;
    RecordImage image;
    image.instrument = i;
    // Wave.
    auto w = wave_program(i, first_wave(i));
    if (!w) return morvane::fail(w.error());
    st.clamped_rows += w->clamped;
    st.raw_folded += w->high_waves;
    st.cycles_unrolled += w->unrolled;
    if (auto note = high_wave_note(w->high_waves, i)) st.notes.push_back(*note);
    // The region must be picked by the same test as in the dry run, otherwise the row count
    // checked at the join no longer agrees.
    Region& region = st.wave_mix && accumulates(i) ? acc : main;
    const uint16_t start = region.place(w->rows);
    keep_wave_map(st, w->rows, start, s.instr_lanes[i][0], s.instr_lanes[i][1]);
    c.ins_wave.push_back(static_cast<uint8_t>(start));
    image.slots[0] = {start, static_cast<uint16_t>(w->rows.size()), 0};
    const uint16_t wl = s.instr_lanes[i][1];
    // The first record wins: another instrument can share the wave lane with a different pitch
    // lane and so start on another row.
    if (wl != 0 && !lane_row.count(wl)) {
      lane_row[wl] = start;
      lane_instr[wl] = i;
    }
    // Pulse.
    uint8_t pulse = 0;
    // Becomes true only for a program from a pulse lane; a made-up one has a pulse entry but
    // leaves armed_pulse at 0.
    bool armed = false;
    auto plan = pulse_plan(i);
    if (!plan) return morvane::fail(plan.error());
    if (plan->lane) {
      if (plan->set_in_front) ++st.pulse_head;
      pulse = static_cast<uint8_t>(st.pulse.intern(plan->lane->bytes, plan->lane->jump));
      keep_pulse_map(st, *plan->lane, pulse, plan->set_in_front, s.instr_lanes[i][2]);
      image.slots[1] = {pulse, static_cast<uint16_t>(plan->lane->bytes.size()), 0};
      armed = true;
    } else if (plan->made) {
      // The conditional picks which of the two counters goes up, matching the kind of row
      // pulse_plan made.
      ++(st.opt.pulse_rule ? st.pulse_made_set : st.pulse_made_ramp);
      pulse = static_cast<uint8_t>(st.pulse.intern(*plan->made, std::nullopt));
      image.slots[1] = {pulse, static_cast<uint16_t>(plan->made->size()), 1};
    } else {
      ++st.pulse_none;
    }
    c.ins_pulse.push_back(pulse);
    st.armed_pulse.push_back(armed ? 1 : 0);
    // The older vibrato bytes.
    if (r[16] & 0x0F)
      return morvane::fail("instrument " + n + " has 1.7 vibrato bytes ($" + hex2_lower(r[16]) +
                           ", " + std::to_string(r[17]) + ", " + std::to_string(r[18]) +
                           ") in its record: `Song::from_save` turns them into the instrument's "
                           "vibrato curve unless it is too long to hold");
    // Vibrato curve.
    uint8_t fx = 0, vparam = 0, vdelay = 0, vdepth = 0;
    // Three sources set fx and vparam in turn and the last one wins: the instrument's own curve
    // (fx 5), then the generator (fx 1, or 0 at depth 0), then a folded curve (fx 5).
    const Lane* vl = lane_of(s, s.instr_lanes[i][4]);
    if (vl && !vl->rows.empty()) {
      const auto& g = s.instr_vibgen[i];
      if ((g[4] & 1) && g[1] != 0) {
        // Centring value 2 means on and 1 means off; other values follow the family, off for
        // family 0 and on for the rest. A generated curve holds its own setting in bit 2 of g[4],
        // and a mismatch is refused because the stored rows were made for the other setting.
        const uint8_t vc = s.params.vib_centre;
        const bool centring = vc == 2 || (vc != 1 && st.family != 0);
        if ((g[0] & 1) && (((g[4] >> 2) & 1) != 0) != centring)
          return morvane::fail("instrument " + n + ": its vibrato was generated with Vibrato centring " +
                               (((g[4] >> 2) & 1) ? "on" : "off") + ", and the song has it " +
                               (centring ? "on" : "off") +
                               " -- turn a generator knob to regenerate it");
        ++st.vib_generated;
      }
      auto vc = curve::pack_curve(*vl, st.vib, st.opt.curve_stop, std::nullopt);
      if (!vc) return morvane::fail(vc.error());
      keep_curve_map(st, *vc, s.instr_lanes[i][4]);
      fx = 5;
      vparam = static_cast<uint8_t>(vc->entry);
      image.slots[2] = {vparam, static_cast<uint16_t>(vc->size), 0};
    }
    // Vibrato generator.
    const auto& vb = s.instr_vibrato[i];
    if (vb[0] != 0) {
      // The top bit of the first byte is the follow flag and the low seven bits are the rate.
      const uint8_t rate = vb[0] & 0x7F;
      const bool follow = (vb[0] & 0x80) != 0;
      if (auto reason = vibrato_refusal(rate, follow, vb[1], vb[2]))
        return morvane::fail("instrument " + n + ": a vibrato with " + *reason);
      // The generator takes the place of the curve packed above, so the curve's image slot is
      // cleared.
      image.slots[2] = {};
      if (vb[1] != 0) {
        fx = 1;
        // The rate is stored less 2, so 6 becomes 4. The follow flag travels in the top bit of the
        // delay: a delay of 0x10 with follow gives 0x90.
        vparam = static_cast<uint8_t>(rate - 2);
        vdelay = static_cast<uint8_t>(vb[2] | (follow ? 0x80 : 0));
        vdepth = vb[1];
        if (st.family == 2) st.vib_sf2 = true;
      } else {
        // A generator with depth 0 switches the vibrato off, including a curve set above.
        fx = vparam = vdelay = vdepth = 0;
      }
    }
    // Cutoff.
    uint8_t filt = 0, fpg = 0;
    // Unlike the pulse, a cutoff lane that is switched on but missing or empty is an error, not a
    // reason to fall back.
    if (s.instr_lanes[i][3] != 0 && (r[15] & 0x20) && rec.filter_on) {
      const Lane* fl = lane_of(s, s.instr_lanes[i][3]);
      if (!fl || (fl->rows.empty() && fl->data.empty()))
        return morvane::fail("cutoff lane is empty");
      auto fc = cutoff_program(st, *fl, r[13]);
      if (!fc) return morvane::fail(fc.error());
      keep_curve_map(st, *fc, s.instr_lanes[i][3]);
      filt = static_cast<uint8_t>(fc->entry);
      fpg = fc->second_page ? 1 : 0;
      image.slots[3] = {filt, static_cast<uint16_t>(fc->size), fpg};
    }
    st.armed_cutoff.push_back(filt != 0 ? 1 : 0);
    // A folded vibrato curve.
    if (auto it = folded.find("vib"); it != folded.end()) {
      // For a folded vibrato, a is the lane and b the row handed to pack_curve; the instrument's
      // own curve above passes no row.
      const Lane* fvl = lane_of(s, static_cast<uint16_t>(it->second.a));
      if (!fvl || fvl->rows.empty()) return morvane::fail("vibrato lane has no curve rows");
      auto vc = curve::pack_curve(*fvl, st.vib, st.opt.curve_stop, std::size_t{it->second.b});
      if (!vc) return morvane::fail(vc.error());
      keep_curve_map(st, *vc, static_cast<uint16_t>(it->second.a));
      fx = 5;
      vparam = static_cast<uint8_t>(vc->entry);
    }
    c.ins_ad.push_back(folded.count("ad") ? static_cast<uint8_t>(folded["ad"].a) : r[4]);
    c.ins_sr.push_back(folded.count("sr") ? static_cast<uint8_t>(folded["sr"].a) : r[5]);
    // A placeholder that keeps the column as long as the others, so it can be reordered with them;
    // phase_gate_bytes replaces the whole column later.
    c.ins_gt.push_back(0);
    c.ins_fx.push_back(fx);
    c.ins_vparam.push_back(vparam);
    c.ins_vdelay.push_back(vdelay);
    // The instrument's own first-frame byte has priority; 0 takes the one the packed wave program
    // came with.
    c.ins_fw.push_back(s.instr_fw[i] != 0 ? s.instr_fw[i] : w->first_frame);
    c.ins_filt.push_back(filt);
    st.col_vdepth.push_back(vdepth);
    st.col_fpg.push_back(fpg);
    // Arpeggio.
    uint8_t arp = 0, arpspd = 0;
    const Lane* al = lane_of(s, s.instr_lanes[i][5]);
    if (st.arp_lane && al && !al->data.empty()) {
      auto program = arp_lane_program(*al);
      if (!program) return morvane::fail(program.error());
      const Bytes& b = program->bytes;
      const auto pos = static_cast<uint32_t>(st.arp.intern(b, b.size() - 1));
      keep_arp_map(st, *program, pos, s.instr_lanes[i][5], i);
      // The column points at the entry inside the program, the image slot at its beginning: a
      // program at 5 with start offset 2 gives 7 and 5.
      arp = static_cast<uint8_t>(pos + program->start_offset);
      arpspd = program->speed;
      image.slots[4] = {static_cast<uint16_t>(pos), static_cast<uint16_t>(b.size()), 0};
    }
    st.col_arp.push_back(arp);
    st.col_arpspd.push_back(arpspd);
    st.record_images.push_back(image);
  }
  // The RPT wave targets.
  for (uint16_t lane : rpt_lanes) {
    std::optional<uint8_t> instr;
    // An instrument whose record already placed this lane is preferred, then the lowest-numbered
    // one that has it.
    if (auto it = lane_instr.find(lane); it != lane_instr.end()) instr = it->second;
    for (uint8_t i = 0; i < MAX_INSTRUMENTS && !instr; ++i)
      if (s.instr_lanes[i][1] == lane) instr = i;
    if (!instr)
      return morvane::fail("the RPT" + command_site(s, CMD_RPT, 1, static_cast<uint8_t>(lane)) +
                           " points at lane " + std::to_string(lane) +
                           ", which holds no instrument's wave program: point it at one an "
                           "instrument plays.");
    // Built with first-frame mode 0, whatever the instrument's own mode, so the rows can differ
    // from the record's program and get their own start.
    auto w = wave_program(*instr, 0);
    if (!w) return morvane::fail(w.error());
    Region& region = st.wave_mix && accumulates(*instr) ? acc : main;
    const uint16_t start = region.place(w->rows);
    keep_wave_map(st, w->rows, start, s.instr_lanes[*instr][0], s.instr_lanes[*instr][1]);
    // A separate image is added only if these rows did not land on the start already noted for a
    // record.
    if (!lane_row.count(lane) || lane_row[lane] != start)
      st.program_images.push_back({start, static_cast<uint16_t>(w->rows.size())});
    st.rpt_wave_row[lane] = start;
  }
  if (st.wave_mix) {
    // The accumulating starts were worked out from the dry count, so they hold only if the main
    // region came to exactly that many rows.
    if (main.left.size() != acc.base)
      return morvane::fail("the wave table's programs before the accumulating ones came to " +
                           std::to_string(main.left.size()) + " rows, and those were placed after " +
                           std::to_string(acc.base));
    // The first accumulating row counted from 1: after 8 main rows it is 9. It has to be taken
    // before the append below makes main.left longer.
    st.acc_row = static_cast<uint8_t>(main.left.size() + 1);
    main.left.insert(main.left.end(), acc.left.begin(), acc.left.end());
    main.right.insert(main.right.end(), acc.right.begin(), acc.right.end());
  }
  st.wtab_l = std::move(main.left);
  st.wtab_r = std::move(main.right);
  return {};
}

// Works out the final record order and moves the columns and images into it. st.records stays as
// it is, so order[k] is the place in st.records of final record k. It runs once, after
// phase_columns and before phase_gate_bytes, which writes its column in final order already.
Result<void> phase_record_order(PassState& st) {
  const Song& s = st.song;
  const std::size_t n = st.records.size();
  // A record skips hard restart when the song has none, or through bit 0x40 or the legato bit
  // 0x02, so a legato record counts here as well.
  auto nohr = [&](std::size_t k) {
    const uint8_t f = s.instruments[st.records[k].instrument][15];
    return !s.params.hard_restart || (f & 0x40) || (f & 0x02);
  };
  auto legato = [&](std::size_t k) {
    return (s.instruments[st.records[k].instrument][15] & 0x02) != 0;
  };
  std::vector<ImageRecord> records;
  records.reserve(n);
  for (const VariantRecord& r : st.records) {
    ImageRecord rec;
    rec.instrument = r.instrument;
    records.push_back(rec);
  }
  const std::map<uint8_t, uint64_t> uses(st.note_starts.begin(), st.note_starts.end());
  st.order = packed_order(records, s, by_use_order(), uses);
  st.record_number.assign(n, 0);
  // The inverse of the order: with order {2, 0, 1}, record_number[2] is 0, record_number[0] is 1
  // and record_number[1] is 2.
  for (std::size_t k = 0; k < n; ++k) st.record_number[st.order[k]] = static_cast<uint8_t>(k);
  uint32_t hr = 0, nonlegato = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!nohr(k)) ++hr;
    if (!legato(k)) ++nonlegato;
  }
  // Counts serve as boundaries, which relies on the order running hard restart, then no hard
  // restart, then legato. With 2, 1 and 1 of these, first_nohr is 2 and first_legato is 3.
  st.first_nohr = static_cast<uint8_t>(s.params.hard_restart ? hr : 0);
  st.first_legato = static_cast<uint8_t>(nonlegato);
  InstrumentColumns& c = st.cols;
  // Every column phase_columns pushes to must be in this list; one left out would stay in the old
  // order and give records each other's values.
  for (Bytes* col : {&c.ins_ad, &c.ins_sr, &c.ins_gt, &c.ins_fx, &c.ins_vparam, &c.ins_vdelay,
                     &c.ins_fw, &c.ins_pulse, &c.ins_filt, &c.ins_wave, &st.col_vdepth,
                     &st.col_fpg, &st.col_arp, &st.col_arpspd, &st.armed_pulse, &st.armed_cutoff}) {
    auto in_order = gather_column(st.order, *col);
    if (!in_order) return morvane::fail(in_order.error());
    *col = std::move(*in_order);
  }
  auto any = [](const Bytes& b) {
    return std::any_of(b.begin(), b.end(), [](uint8_t x) { return x != 0; });
  };
  // The optional columns are set only where a record or an option needs them, and are copied after
  // the reordering above so that they match the rest.
  if (any(st.col_fpg) || st.filt2.size() != 0) c.ins_fpg = st.col_fpg;
  if (any(st.col_arp) || st.opt.live_arp || st.has_arp) {
    c.ins_arp = st.col_arp;
    c.ins_arpspd = st.col_arpspd;
  }
  // fx 1 marks the vibrato generator, whose records read the depth column.
  const bool gen = std::any_of(c.ins_fx.begin(), c.ins_fx.end(), [](uint8_t x) { return x == 1; });
  if (gen || song_plays(st, CMD_VIB) || st.opt.live_rows) c.ins_vdepth = st.col_vdepth;
  auto images = records_in_order(st.order, st.record_images);
  if (!images) return morvane::fail(images.error());
  st.record_images = std::move(*images);
  return {};
}

// The image record map: a heading and one line per record in record order.
std::string record_map_text(const PassState& st) {
  std::string out = "# idx instrument nohr ad sr fold -- pack3's image record map\n";
  for (std::size_t k = 0; k < st.order.size(); ++k) {
    // Records are looked up through the order, while the ins_ columns below are already in final
    // order and take k directly. The text is therefore right only after phase_record_order.
    const VariantRecord& r = st.records[st.order[k]];
    const uint8_t f = st.song.instruments[r.instrument][15];
    const bool nohr = !st.song.params.hard_restart || (f & 0x40) || (f & 0x02);
    std::string fold = "-";
    if (r.folded) {
      fold.clear();
      for (const FoldItem& it : *r.folded) {
        if (!fold.empty()) fold += ",";
        // A byte value prints as ad=41 and a lane and row as vib=(7,3), joined by commas.
        fold += it.name + "=" +
                (it.kind == 0 ? std::to_string(it.a)
                              : "(" + std::to_string(it.a) + "," + std::to_string(it.b) + ")");
      }
    }
    out += std::to_string(k) + " " + std::to_string(r.instrument) + " " + (nohr ? "1" : "0") +
           " " + std::to_string(st.cols.ins_ad[k]) + " " + std::to_string(st.cols.ins_sr[k]) +
           " " + fold + "\n";
  }
  return out;
}

// Fills the gate column, in final record order: the low six bits hold the lead, 0x80 and 0x40 are
// flags. It then derives the gate-off values and the room left in the shortest note.
morvane::Result<void> phase_gate_bytes(PassState& st) {
  const Song& s = st.song;
  auto records = record_refs_in_order(st.order, st.records);
  if (!records) return morvane::fail(records.error());
  const std::size_t n = records->size();
  std::vector<uint8_t> flags(n);
  std::vector<uint8_t> leads(n);
  for (std::size_t k = 0; k < n; ++k) {
    const uint8_t i = (*records)[k].get().instrument;
    flags[k] = s.instruments[i][15];
    leads[k] = s.instr_gt[i];
  }
  st.cols.ins_gt = gate_lead_column(leads, st.shortest);
  for (std::size_t k = 0; k < n; ++k)
    if (flags[k] & 0x80) {
      st.cols.ins_gt[k] |= 0x80;
      st.ins_route = true;
    }
  // Bit 0x40 has one of two meanings for the whole song. This case marks records with flag bit 4
  // for the walk; the other branch marks those with bit 8 for a late gate-off. The two never mix.
  const bool walk_item = st.family == 2 && s.params.hr_window != 0 && !st.opt.low_raster &&
                         std::any_of(flags.begin(), flags.end(), [](uint8_t f) { return f & 4; });
  if (walk_item) {
    for (std::size_t k = 0; k < n; ++k)
      if (flags[k] & 4) st.cols.ins_gt[k] |= 0x40;
    st.arp_walk = true;
  } else {
    bool equal = true;
    for (std::size_t k = 1; k < n; ++k)
      if ((st.cols.ins_gt[k] & 0x3F) != (st.cols.ins_gt[0] & 0x3F)) equal = false;
    const bool late = std::any_of(flags.begin(), flags.end(), [](uint8_t f) { return f & 8; });
    // The late gate-off has a single frame for the song, hr_g - 1, which is 1 here, so it needs
    // equal leads throughout. Only the low six bits are compared, since 0x80 may already be set.
    if (equal && late && s.params.hr_window == 0 && st.hr_g == 2) {
      for (std::size_t k = 0; k < n; ++k)
        if (flags[k] & 8) st.cols.ins_gt[k] |= 0x40;
      st.goff_frame = static_cast<uint8_t>(st.hr_g - 1);
      st.goff_late = true;
    }
  }
  // The shortest note must be at least 1, or this unsigned subtraction wraps. With a shortest of 4
  // the cap is 3, and the staggered values become 2, 3 and 3.
  const uint32_t cap = st.shortest - 1;
  if (st.opt.gate_stagger)
    st.g_v = {static_cast<uint8_t>(std::min<uint32_t>(cap, 2)),
              static_cast<uint8_t>(std::min<uint32_t>(cap, 3)),
              static_cast<uint8_t>(std::min<uint32_t>(cap, 4))};
  else
    st.g_v = {st.hr_g, st.hr_g, st.hr_g};
  uint32_t lead = 0;
  // The mask drops the two flag bits, which would otherwise read as a very long lead.
  for (uint8_t b : st.cols.ins_gt) lead = std::max<uint32_t>(lead, b & 0x3F);
  for (uint8_t g : st.g_v) lead = std::max<uint32_t>(lead, g);
  st.longest_lead = lead;
  // The comparison comes first to keep the unsigned subtraction from wrapping: a shortest of 6
  // with a lead of 2 leaves 3, and a shortest of 3 leaves 0.
  st.room = st.shortest > lead + 1 ? st.shortest - lead - 1 : 0;
  return {};
}

}  // namespace pack3
