// The compact export's instrument variants that differ from another record only in where their
// wave program or their filter program starts (a GoatTracker import's set-wave-pointer or
// set-filter-pointer on a note makes one): each such note plays the other record with a
// wave-program or filter-program command row, which the note start runs after it has set the
// record's own start, so the variant's columns and the instrument changes between the two drop
// out. Kept only where the export comes out smaller.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "sidcore/pack3/pass/pass_state.h"

namespace pack3 {
namespace {

// The command rows' handlers: the wave program's (c_fxp: the position into v_waveptr, its
// timer 0) and the filter program's (c_rpf: the position and page, its timer 0).
constexpr uint8_t kWaveStartRow = 17;
constexpr uint8_t kFilterStartRow = 19;

// The columns of the record at order position k but the start of the program `kind` names, and
// what else a note start of it reads: its instrument's hard-restart and legato class, its
// default glide and its own lane rates.
std::vector<uint32_t> sharing_key(const PassState& st, std::size_t k, uint8_t kind) {
  const InstrumentColumns& c = st.cols;
  std::vector<uint32_t> key;
  for (const Bytes* col : {&c.ins_ad, &c.ins_sr, &c.ins_gt, &c.ins_fx, &c.ins_vparam, &c.ins_vdelay,
                           &c.ins_fw, &c.ins_pulse})
    key.push_back(col->at(k));
  if (kind == kWaveStartRow) {
    key.push_back(c.ins_filt.at(k));
    key.push_back(c.ins_fpg ? c.ins_fpg->at(k) : 0u);
  } else {
    key.push_back(c.ins_wave.at(k));
  }
  key.push_back(c.ins_vdepth ? c.ins_vdepth->at(k) : 0u);
  const uint8_t instr = st.records[st.order[k]].instrument;
  key.push_back(k < st.first_nohr ? 0u : 1u);
  key.push_back(st.song.instr_glide[instr]);
  // Under the Instruments multispeed a record's own lane rates set how often its lanes step: a
  // variant played as another record would step at that record's rates.
  if (st.song.params.multispeed_mode == 1)
    for (const uint8_t rate : st.song.instr_rates[instr]) key.push_back(rate);
  return key;
}

// The command row that starts the program of the record at order position k.
StartVariant start_row(const PassState& st, std::size_t base, std::size_t k, uint8_t kind) {
  if (kind == kWaveStartRow) return {base, kind, st.cols.ins_wave[k], 0};
  return {base, kind, st.cols.ins_filt[k], st.col_fpg[k]};
}

// The bytes the choice moves: sequences, order lists, command rows (4 bytes each) and the
// instrument columns (one byte a record each), less `dropped` records.
std::size_t data_bytes(const PassState& st, std::size_t dropped) {
  std::size_t n = 4 * st.rows.size();
  for (const Bytes& q : st.sequences) n += q.size();
  for (const Bytes& o : st.orderlists) n += o.size();
  const std::size_t columns = 11 + (st.cols.ins_fpg ? 1 : 0) + (st.cols.ins_vdepth ? 1 : 0);
  return n + columns * (st.records.size() - dropped);
}

template <typename T>
void erase_at(std::vector<T>& v, std::size_t q) {
  if (q < v.size()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(q));
}

// Takes record `r` out of the record table, its notes played by record `b`.
void drop_record(PassState& st, std::size_t r, std::size_t b) {
  const std::size_t q = st.record_number[r];
  InstrumentColumns& c = st.cols;
  for (Bytes* col : {&c.ins_ad, &c.ins_sr, &c.ins_gt, &c.ins_fx, &c.ins_vparam, &c.ins_vdelay,
                     &c.ins_fw, &c.ins_pulse, &c.ins_filt, &c.ins_wave, &st.col_vdepth, &st.col_fpg,
                     &st.col_arp, &st.col_arpspd, &st.armed_pulse, &st.armed_cutoff})
    erase_at(*col, q);
  for (std::optional<Bytes>* col : {&c.ins_fpg, &c.ins_arp, &c.ins_arpspd, &c.ins_vdepth, &c.ins_glide})
    if (*col) erase_at(**col, q);
  erase_at(st.record_images, q);
  erase_at(st.order, q);
  for (std::size_t& k : st.order)
    if (k > r) --k;
  st.records.erase(st.records.begin() + static_cast<std::ptrdiff_t>(r));
  const std::size_t to = b > r ? b - 1 : b;
  auto moved = [&](std::size_t k) { return k == r ? to : k > r ? k - 1 : k; };
  for (auto& [key, k] : st.plain_record) k = moved(k);
  for (auto& [instr, s] : st.start_variants) s.base = moved(s.base);
  st.record_number.assign(st.records.size(), 0);
  for (std::size_t k = 0; k < st.order.size(); ++k) st.record_number[st.order[k]] = static_cast<uint8_t>(k);
  if (q < st.first_nohr) --st.first_nohr;
  if (q < st.first_legato) --st.first_legato;
}

// The variants of one kind among the records not named in `skip`: in each group of records
// alike but for that program's start, not legato, the most played is the base.
void add_candidates(const PassState& st, uint8_t kind, const std::set<std::size_t>& skip,
                    const std::set<std::size_t>& keep, std::map<uint8_t, StartVariant>& out,
                    std::set<std::size_t>& bases) {
  std::map<std::vector<uint32_t>, std::vector<std::size_t>> groups;  // key -> order positions
  for (std::size_t k = 0; k < st.order.size(); ++k)
    if (k < st.first_legato && !skip.count(st.order[k])) groups[sharing_key(st, k, kind)].push_back(k);
  const auto starts_of = [&](std::size_t k) {
    const auto it = st.note_starts.find(st.records[st.order[k]].instrument);
    return it == st.note_starts.end() ? 0u : it->second;
  };
  for (const auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    const std::size_t base = *std::max_element(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      return starts_of(a) < starts_of(b);
    });
    bool any = false;
    for (std::size_t k : members) {
      // (record 0 stays: a voice's sounding record is 0 until its first struck note, and a tie
      // or a glide before that reads its columns)
      if (k == base || k == 0 || keep.count(st.order[k])) continue;
      // (a record that starts no filter program leaves the one running: no row says so)
      if (kind == kFilterStartRow && st.cols.ins_filt[k] == 0) continue;
      out[st.records[st.order[k]].instrument] = start_row(st, st.order[base], k, kind);
      any = true;
    }
    if (any) bases.insert(st.order[base]);
  }
}

bool has_row(const PassState& st, uint8_t kind) {
  return std::any_of(st.rows.begin(), st.rows.end(), [&](const auto& row) { return row.first.kind == kind; });
}

// Under the Instruments multispeed with a rate above 1x, a re-point row anywhere in the song
// counts for every record's walker and for the cutoff's extra calls, so a first row of its kind
// may raise the player's calls a frame: the variants would save bytes and cost raster time.
bool rows_change_rates(const PassState& st, uint8_t kind) {
  const Params& p = st.song.params;
  if (p.multispeed_mode != 1 || has_row(st, kind)) return false;
  const auto above = [](uint8_t r) { return r > 1; };
  if (std::any_of(p.voice_rates.begin(), p.voice_rates.end(), above)) return true;
  return std::any_of(st.song.instr_rates.begin(), st.song.instr_rates.end(),
                     [&](const auto& r) { return std::any_of(r.begin(), r.end(), above); });
}

}  // namespace

Result<void> phase_streams_sharing_starts(PassState& st) {
  st.start_variants.clear();
  // Not beside fold variants or arpeggio programs, whose notes name records in other ways.
  if (!st.opt.compact || (!st.opt.wave_starts && !st.opt.filter_starts) || st.fold_sites != 0 ||
      st.cols.ins_arp || st.has_arp)
    return phase_streams(st);
  // (by instrument: each plays one record, since no note folds commands into a variant)
  std::map<uint8_t, StartVariant> candidates;
  std::set<std::size_t> wave_variants, wave_bases, filter_bases;
  if (st.opt.wave_starts && !rows_change_rates(st, kWaveStartRow)) {
    add_candidates(st, kWaveStartRow, {}, {}, candidates, wave_bases);
    for (std::size_t r = 0; r < st.records.size(); ++r)
      if (candidates.count(st.records[r].instrument)) wave_variants.insert(r);
  }
  // A filter-start variant is no wave variant, nor the base of one.
  if (st.opt.filter_starts && !rows_change_rates(st, kFilterStartRow))
    add_candidates(st, kFilterStartRow, wave_variants, wave_bases, candidates, filter_bases);
  if (candidates.empty()) return phase_streams(st);
  // A trial with every candidate finds the variants some note cannot play so (a tie, a glide,
  // a command of its own on the step): those keep their records, and the trial runs again.
  std::size_t before = 0;
  std::size_t routines = 0;  // the command rows' routines, where no row used them before
  {
    PassState plain = st;
    if (auto r = phase_streams(plain); !r) return r;
    before = data_bytes(plain, 0);
    for (uint8_t kind : {kWaveStartRow, kFilterStartRow})
      if (!has_row(plain, kind) && std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) {
            return c.second.kind == kind;
          }))
        routines += 12;
  }
  for (int round = 0; round < 4 && !candidates.empty(); ++round) {
    PassState trial = st;
    trial.start_variants = candidates;
    if (auto r = phase_streams(trial); !r) return r;
    if (trial.start_variants_blocked.empty()) {
      // (the layout keeps the export without a form where the bytes the blob shares and the
      // code's forms make that smaller)
      if (data_bytes(trial, candidates.size()) + routines >= before) candidates.clear();
      break;
    }
    for (uint8_t i : trial.start_variants_blocked) candidates.erase(i);
  }
  st.start_variants = candidates;
  // Highest record first: each removal shifts only the indices above it. A filter variant's
  // program stays in the filter table, now reached by its row: its placement is listed so.
  std::vector<std::pair<std::size_t, uint8_t>> dropped;  // (record, instrument)
  std::vector<RowEntry> entries;
  for (const auto& [i, s] : candidates)
    for (std::size_t r = 0; r < st.records.size(); ++r)
      if (st.records[r].instrument == i) {
        dropped.push_back({r, i});
        const ProgramSlot& slot = st.record_images[st.record_number[r]].slots[3];
        if (s.kind == kFilterStartRow)
          entries.push_back({3, s.p2, s.p1, slot.length, 0, st.song.instr_lanes[i][3]});
      }
  std::sort(dropped.rbegin(), dropped.rend());
  for (const auto& [r, i] : dropped) drop_record(st, r, st.start_variants.at(i).base);
  if (auto r = phase_streams(st); !r) return r;
  if (!st.start_variants_blocked.empty())
    return morvane::fail("a start variant's note took a path its trial did not");
  for (RowEntry& e : entries)
    if (auto it = st.row_map.find(RowKey{kFilterStartRow, e.position, e.page}); it != st.row_map.end()) {
      e.row = static_cast<uint8_t>(it->second);
      st.row_entries.push_back(e);
    }
  for (const auto& [r, i] : dropped)
    ++st.count(candidates.at(i).kind == kWaveStartRow ? "wave_start_variants" : "filter_start_variants");
  return {};
}

}  // namespace pack3
