// The compact export's instrument variants that differ from another record only in where their
// wave program starts (a GoatTracker import's set-wave-pointer on a note makes one): each such
// note plays the other record with a wave-program command row, which the note start runs after
// it has set the record's own start, so the variant's columns and the instrument changes
// between the two drop out. Kept only where the export comes out smaller.
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "sidcore/pack3/pass/pass_state.h"

namespace pack3 {
namespace {

// The wave-program command row's handler (c_fxp: the position into v_waveptr, its timer 0).
constexpr uint8_t kWaveStartRow = 17;

// The columns of the record at order position k but its wave start, and what else a note
// start of it reads: its instrument's hard-restart and legato class and its default glide.
std::vector<uint32_t> sharing_key(const PassState& st, std::size_t k) {
  const InstrumentColumns& c = st.cols;
  std::vector<uint32_t> key;
  for (const Bytes* col : {&c.ins_ad, &c.ins_sr, &c.ins_gt, &c.ins_fx, &c.ins_vparam, &c.ins_vdelay,
                           &c.ins_fw, &c.ins_pulse, &c.ins_filt})
    key.push_back(col->at(k));
  for (const std::optional<Bytes>* col : {&c.ins_fpg, &c.ins_vdepth})
    key.push_back(*col ? (*col)->at(k) : 0u);
  const uint8_t instr = st.records[st.order[k]].instrument;
  key.push_back(k < st.first_nohr ? 0u : 1u);
  key.push_back(st.song.instr_glide[instr]);
  return key;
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
  for (auto& [key, k] : st.plain_record) k = k == r ? to : k > r ? k - 1 : k;
  for (auto& [instr, s] : st.wave_starts) s.first = s.first == r ? to : s.first > r ? s.first - 1 : s.first;
  st.record_number.assign(st.records.size(), 0);
  for (std::size_t k = 0; k < st.order.size(); ++k) st.record_number[st.order[k]] = static_cast<uint8_t>(k);
  if (q < st.first_nohr) --st.first_nohr;
  if (q < st.first_legato) --st.first_legato;
}

}  // namespace

Result<void> phase_streams_sharing_wave_starts(PassState& st) {
  st.wave_starts.clear();
  // Not beside fold variants or arpeggio programs, whose notes name records in other ways.
  if (!st.opt.compact || !st.opt.wave_starts || st.fold_sites != 0 || st.cols.ins_arp || st.has_arp)
    return phase_streams(st);
  // Records alike but for their wave start, not legato: each group's most played is the base.
  std::map<std::vector<uint32_t>, std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < st.order.size(); ++k)
    if (k < st.first_legato) groups[sharing_key(st, k)].push_back(st.order[k]);
  const auto starts_of = [&](std::size_t r) {
    const auto it = st.note_starts.find(st.records[r].instrument);
    return it == st.note_starts.end() ? 0u : it->second;
  };
  // (by instrument: each plays one record, since no note folds commands into a variant)
  std::map<uint8_t, std::pair<std::size_t, uint8_t>> candidates;
  for (auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    const std::size_t base = *std::max_element(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      return starts_of(a) < starts_of(b);
    });
    for (std::size_t r : members)
      if (r != base) candidates[st.records[r].instrument] = {base, st.cols.ins_wave[st.record_number[r]]};
  }
  if (candidates.empty()) return phase_streams(st);
  // A trial with every candidate finds the variants some note cannot play so (a tie, a glide,
  // a command of its own on the step): those keep their records, and the trial runs again.
  std::size_t before = 0;
  bool routine = true;  // the wave-program command's routine, where no row used it before
  {
    PassState plain = st;
    if (auto r = phase_streams(plain); !r) return r;
    before = data_bytes(plain, 0);
    routine = std::none_of(plain.rows.begin(), plain.rows.end(), [](const auto& row) {
      return row.first.kind == kWaveStartRow;
    });
  }
  for (int round = 0; round < 4 && !candidates.empty(); ++round) {
    PassState trial = st;
    trial.wave_starts = candidates;
    if (auto r = phase_streams(trial); !r) return r;
    if (trial.wave_starts_blocked.empty()) {
      // (the routine's 12 bytes; the layout keeps the export without the form where the
      // bytes the blob shares and the code's forms make that smaller)
      if (data_bytes(trial, candidates.size()) + (routine ? 12 : 0) >= before) candidates.clear();
      break;
    }
    for (uint8_t i : trial.wave_starts_blocked) candidates.erase(i);
  }
  st.wave_starts = candidates;
  // Highest record first: each removal shifts only the indices above it.
  std::vector<std::pair<std::size_t, uint8_t>> dropped;  // (record, instrument)
  for (const auto& [i, s] : candidates)
    for (std::size_t r = 0; r < st.records.size(); ++r)
      if (st.records[r].instrument == i) dropped.push_back({r, i});
  std::sort(dropped.rbegin(), dropped.rend());
  for (const auto& [r, i] : dropped) drop_record(st, r, st.wave_starts.at(i).first);
  if (auto r = phase_streams(st); !r) return r;
  if (!st.wave_starts_blocked.empty())
    return morvane::fail("a wave-start variant's note took a path its trial did not");
  st.count("wave_start_variants") += dropped.size();
  return {};
}

}  // namespace pack3
