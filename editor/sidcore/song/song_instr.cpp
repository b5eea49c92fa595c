// Instruments and their lane slots: reading one out, checking one before it goes in, putting,
// deleting and sorting instruments, and the wave re-point rules.
#include "sidcore/tables/vibrato.h"
#include "sidcore/tables/words.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/song/song_data.h"

#include <algorithm>

namespace {

// Indexed by slot number, the same order that InstrData::lanes and instr_lanes use, so check_lanes
// can name the slot it refuses.
constexpr const char* SLOT_NAMES[6] = {"pitch", "waveform", "pulse", "filter", "vibrato", "arp"};

std::string hex_instr(std::size_t i) { return pack3::hex2(unsigned(i), true); }

bool lane_is_empty(const Lane& l) { return l.data.empty() && l.rows.empty(); }

// The refusal for one lane in one slot, or none.
std::optional<std::string> lane_problem(uint8_t slot, const Lane& lane) {
  // Rows alone decide the question: a lane with rows counts as a curve even if it also has step
  // data.
  const bool curve = !lane.rows.empty();
  // Slots 0, 1 and 5 take only tables and slot 4 only curves; slots 2 and 3 take either and pass
  // both of these tests.
  if (curve && (slot == 0 || slot == 1 || slot == 5)) return "is a curve; that slot takes a table";
  if (!curve && slot == 4) return "is a table; that slot takes a curve";
  if (!curve) {
    const std::size_t n = lane.data.size();
    // The loop must keep start <= repeat <= end < n, with end being the last step itself. A 3-step
    // table with start 2, repeat 1, end 2 fails on start > repeat.
    if (n == 0 || !(lane.start <= lane.repeat && lane.repeat <= lane.end && lane.end < n))
      return "has a loop outside its steps";
    if (!lane.fixed.empty() && lane.fixed.size() != n)
      return "has fixed-note flags for another number of steps";
    if (!lane.ctl.empty() && lane.ctl.size() != n)
      return "has filter control for another number of steps";
    return std::nullopt;
  }
  const std::size_t n = lane.rows.size();
  // Kind 0 means the curve is not yet tied to a slot, so it passes here; prepare_lane later stamps
  // the slot into it.
  if (lane.kind != 0 && lane.kind != slot) return "is a curve made for another slot";
  // Rows are capped at 255, and for a curve only the repeat point is checked, not start or end.
  if (n > 255 || lane.repeat >= n) return "has a loop outside its rows";
  if ((!lane.ctl.empty() && lane.ctl.size() != n) || (!lane.routes.empty() && lane.routes.size() != n))
    return "has filter control for another number of rows";
  return std::nullopt;
}

// Strips spaces and the bytes 9 to 13 from both ends; a name made only of those comes back empty,
// which instruments_by_name relies on to sort it last.
std::string trimmed(const std::string& s) {
  const auto blank = [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
  std::size_t a = 0, b = s.size();
  while (a < b && blank(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && blank(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

}  // namespace

uint8_t Song::origin_family() const { return pack3::origin_family(params.origin); }

// Pitch and waveform share program 0, so slots 2 to 5 map to 1 to 4. A slot above 5 is held at 4.
uint8_t Song::slot_program(uint8_t slot) {
  if (slot <= 1) return 0;
  return slot <= 5 ? static_cast<uint8_t>(slot - 1) : 4;
}

// Gathers one instrument from the parallel per-instrument arrays into a value of its own, in the
// form put_instrument takes back. The lanes are copied, so later edits to the pool do not reach
// the result.
std::optional<InstrData> Song::instrument_data(std::size_t i) const {
  if (i >= MAX_INSTRUMENTS || i >= names.size()) return std::nullopt;
  InstrData d;
  d.name = names[i];
  d.record.assign(instruments[i].begin(), instruments[i].end());
  d.glide = instr_glide[i];
  d.pw12 = instr_pw12[i];
  d.gt = instr_gt[i];
  d.fw = instr_fw[i];
  d.vibrato = instr_vibrato[i];
  d.vibgen = instr_vibgen[i];
  d.sweepgen = instr_sweepgen[i];
  d.rates = instr_rates[i];
  d.drum = instr_drum[i];
  for (uint8_t s = 0; s < 6; ++s) {
    const uint16_t x = instr_lanes[i][s];
    // Index 0 stands for an empty slot. An index past the pool or a lane with no content also
    // reads as none, so the result has six entries whatever the slots hold.
    if (x == 0 || x >= lanes.size() || lane_is_empty(lanes[x])) d.lanes.emplace_back();
    else d.lanes.emplace_back(lanes[x]);
  }
  return d;
}

// Looks at the data alone, without a song. The first failure wins, in the order record size, lane
// count, rates, then slots from 0 up; fewer than six lanes is fine, and the absent ones count as
// empty.
morvane::Result<void> Song::check_lanes(const InstrData& data) {
  if (data.record.size() != 19)
    return morvane::fail("its record is " + std::to_string(data.record.size()) + " bytes, not 19");
  if (data.lanes.size() > 6)
    return morvane::fail("it has " + std::to_string(data.lanes.size()) +
                         " programs; an instrument has 6");
  for (uint8_t r : data.rates)
    if (r > 16)
      return morvane::fail("it steps a program " + std::to_string(r) +
                           " times a frame; the player takes 16 at most");
  for (uint8_t s = 0; s < data.lanes.size(); ++s) {
    if (!data.lanes[s]) continue;
    if (auto p = lane_problem(s, *data.lanes[s]))
      return morvane::fail(std::string("its ") + SLOT_NAMES[s] + " program " + *p);
  }
  return {};
}

// Everything put_instrument needs to know before it changes the song. An index equal to the number
// of names means append; a larger one would leave a gap and is refused.
morvane::Result<void> Song::check_instrument_fit(std::size_t i, const InstrData& data) const {
  if (i >= MAX_INSTRUMENTS) return morvane::fail("a song holds 64 instruments");
  if (i > names.size())
    return morvane::fail("instrument " + hex_instr(i) + " is past the end of the list");
  if (auto r = check_lanes(data); !r) return r;
  const auto brought = static_cast<std::size_t>(
      std::count_if(data.lanes.begin(), data.lanes.end(), [](const auto& l) { return l.has_value(); }));
  // Lane numbers are 16-bit, so the pool may grow to 65535 lanes at most: 65530 held plus 5
  // brought fits, plus 6 does not.
  if (lanes.size() + brought >= 65536) return morvane::fail("the song's program pool is full");
  // Replacing an instrument drops its old waveform lane, so a re-point that depends on that lane
  // blocks it. An appended instrument has no old lane to lose.
  if (i < names.size()) return wave_repoint_orphan(i);
  return {};
}

std::vector<std::pair<uint8_t, uint8_t>> Song::lane_users(uint16_t n) const {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (uint8_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    if (!instrument_in_use(i)) continue;
    for (uint8_t s = 0; s < 6; ++s)
      if (instr_lanes[i][s] == n) out.emplace_back(i, s);
  }
  return out;
}

// Returns the slot's lane number, first giving an empty slot a new lane copied from lane 0.
// Out-of-range arguments return 0, the number for no lane.
uint16_t Song::ensure_instr_lane(std::size_t i, uint8_t s) {
  if (i >= MAX_INSTRUMENTS || s > 5) return 0;
  if (instr_lanes[i][s] != 0) return instr_lanes[i][s];
  // Lane 0 has to exist before the push; otherwise the new lane would get number 0 and the slot
  // would still read as empty.
  if (lanes.empty()) lanes.emplace_back();
  Lane copy = lanes[0];
  if (s == 5) copy.name.clear();
  lanes.push_back(std::move(copy));
  instr_lanes[i][s] = static_cast<uint16_t>(lanes.size() - 1);
  return instr_lanes[i][s];
}

// Detaches the slot and clears the flags that go with it, but leaves the lane in the pool, since
// other instruments may hold it. It makes no re-point check; callers do that first.
void Song::release_slot(std::size_t i, uint8_t s) {
  if (i >= MAX_INSTRUMENTS || s > 5) return;
  instr_lanes[i][s] = 0;
  if (s == 2) {
    instruments[i][15] &= static_cast<uint8_t>(~0x10u);
    instr_pw12[i][2] = 0;
  } else if (s == 3) {
    instruments[i][15] &= static_cast<uint8_t>(~0x20u);
    instr_sweepgen[i][3] = 0;
    instr_sweepgen[i][4] &= static_cast<uint8_t>(~1u);
  } else if (s == 4 && (instr_vibgen[i][4] & 1)) {
    instr_vibgen[i][1] = 0;
  }
}

morvane::Result<void> Song::clear_instr_lane(std::size_t i, uint8_t s) {
  if (i >= MAX_INSTRUMENTS || s >= 6)
    return morvane::fail("no slot " + std::to_string(s) + " on instrument " + hex_instr(i));
  // Only the pitch and waveform slots matter to a wave re-point. The check comes before the
  // release, so a refusal leaves the instrument unchanged.
  if (s <= 1)
    if (auto r = wave_repoint_conflict(i, s); !r) return r;
  release_slot(i, s);
  return {};
}

// Returns 2 for a curve, 1 for a table and 0 when the slot's bit in record byte 15 is off or bit 0
// of its sweepgen byte is set. That sweepgen bit wins even when a lane is attached.
uint8_t Song::instr_slot_kind(std::size_t i, uint8_t s) const {
  if (i >= MAX_INSTRUMENTS || (s != 2 && s != 3)) return 0;
  if (instr_sweepgen[i][s == 2 ? 0 : 4] & 1) return 0;
  if (!(instruments[i][15] & (s == 2 ? 0x10 : 0x20))) return 0;
  const uint16_t x = instr_lanes[i][s];
  // An index past the pool counts as a table, and testing it first keeps lanes[x] from being read
  // out of bounds.
  if (x >= lanes.size() || lanes[x].rows.empty()) return 1;
  return 2;
}

// Collects the lanes that wave re-points jump to, from both the command tables and the automation
// lanes. The target is a single byte, so only lanes 1 to 255 can appear.
std::set<uint16_t> Song::wave_repoint_targets() const {
  std::set<uint16_t> out;
  auto take = [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    if (kind == CMD_RPT && p1 == 1 && p2 != 0) out.insert(p2);
  };
  for (const auto& cells : cmds)
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES)
      take(cells[k], cells[k + 1], cells[k + 2]);
  for (const auto& lane : automation)
    for (const LaneEvent& e : lane) take(e.kind, e.p1, e.p2);
  return out;
}

// Asks whether slot `mode` of instrument i, 0 for pitch or 1 for waveform, can be cleared. It
// passes at once unless the instrument's waveform lane is a re-point target. Sharers are sought
// among all the instrument entries, in use or not.
morvane::Result<void> Song::wave_repoint_conflict(std::size_t i, uint8_t mode) const {
  if (i >= MAX_INSTRUMENTS || mode > 1) return {};
  const uint16_t c = instr_lanes[i][1];
  if (c == 0 || !wave_repoint_targets().contains(c)) return {};
  std::vector<std::size_t> sharers;
  for (std::size_t j = 0; j < MAX_INSTRUMENTS; ++j)
    if (j != i && instr_lanes[j][1] == c) sharers.push_back(j);
  if (mode == 1 && sharers.empty())
    return morvane::fail(
        "a wave re-point in the song jumps to this program, and this is the only instrument that "
        "has it");
  // Refused only when a sharer has a pitch lane too: clearing this one would leave the same
  // waveform lane with a pitch program in one place and none in another. If no sharer has a pitch
  // lane, clearing is allowed.
  if (mode == 0 && instr_lanes[i][0] != 0 &&
      std::any_of(sharers.begin(), sharers.end(), [&](std::size_t j) { return instr_lanes[j][0] != 0; }))
    return morvane::fail(
        "a wave re-point jumps into this instrument's waveform program beside a pitch program, and "
        "clearing this one would leave it guessing which to play");
  return {};
}

morvane::Result<void> Song::wave_repoint_orphan(std::size_t i) const {
  if (!wave_repoint_conflict(i, 1))
    return morvane::fail(
        "a wave re-point in the song jumps to its waveform program, and no other instrument has it");
  return {};
}

// Chooses which candidate lane instrument i should share as its waveform program, by lowest cost.
// A different first byte costs 2 and having no user with the same pitch lane costs 1, so a
// matching first byte outweighs a matching pitch.
morvane::Result<Song::SharedWave> Song::pick_shared_wave_lane(
    std::size_t i, const std::vector<uint16_t>& candidates) const {
  if (i >= MAX_INSTRUMENTS) return morvane::fail("no such instrument");
  std::optional<uint8_t> first;
  const uint16_t own = instr_lanes[i][1];
  // The first byte is known only when instr_fw is 0 and the start step exists. Without it, no
  // candidate is marked as differing.
  if (instr_fw[i] == 0 && own < lanes.size() && lanes[own].start < lanes[own].data.size())
    first = lanes[own].data[lanes[own].start];
  // A first byte can be kept as the instrument's own only from 1 to 253; outside that, candidates
  // that start differently are rejected.
  const bool can_own = first && *first >= 1 && *first <= 253;
  const uint16_t p = instr_lanes[i][0];
  const auto targets = wave_repoint_targets();
  // Each rejected candidate overwrites this text, so if none is left the caller sees the reason
  // for the last one.
  std::string refusal = "no lane holds this program";
  auto first_frame = [&] {
    return "this instrument's first frame $" + pack3::hex2(first.value_or(0), false) +
           ": cannot be its own byte, and the program starts on another";
  };
  std::optional<std::pair<unsigned, SharedWave>> best;
  for (uint16_t c : candidates) {
    std::vector<uint16_t> beside;
    for (std::size_t j = 0; j < MAX_INSTRUMENTS; ++j)
      if (j != i && instrument_in_use(j) && instr_lanes[j][1] == c) beside.push_back(instr_lanes[j][0]);
    if (targets.contains(c) &&
        std::any_of(beside.begin(), beside.end(), [&](uint16_t q) { return q != p; })) {
      refusal =
          "a wave re-point jumps into this program beside another pitch program, and a second one "
          "would leave it guessing which to play";
      continue;
    }
    bool differs = false;
    if (c < lanes.size() && lanes[c].start < lanes[c].data.size()) {
      if (first) {
        differs = lanes[c].data[lanes[c].start] != *first;
        if (differs && !can_own) {
          refusal = first_frame();
          continue;
        }
      }
    } else {
      if (first && !can_own) {
        refusal = first_frame();
        continue;
      }
      differs = first.has_value();
    }
    const unsigned cost = (differs ? 2u : 0u) +
                          (std::none_of(beside.begin(), beside.end(), [&](uint16_t q) { return q == p; }) ? 1u : 0u);
    // The strict comparison keeps the earlier candidate on a tie, so the order of `candidates`
    // matters.
    if (!best || cost < best->first) best = {cost, SharedWave{c, differs, first.value_or(0)}};
  }
  if (best) return best->second;
  return morvane::fail(refusal);
}

namespace song {

// Turns an incoming lane into one ready for the pool. Names are compared with the lanes already
// there, so put_instrument pushes each lane before preparing the next.
Lane prepare_lane(const Song& s, uint8_t slot, const Lane& x) {
  Lane y = x;
  const auto named = [&](const std::string& n) {
    return std::any_of(s.lanes.begin(), s.lanes.end(), [&](const Lane& l) { return l.name == n; });
  };
  if (!y.rows.empty()) {
    normalize_curve(y, y.repeat);
    // The repeat row is put back after normalize_curve, so the caller's loop point survives it.
    y.repeat = x.repeat;
    y.kind = slot;
    if (!y.name.empty() && named(y.name)) y.name = new_curve_name(s.lanes, slot);
  } else if (y.len == 0) {
    // A missing length is taken from the loop: start 2, repeat 4, end 9 gives 9 - 2 + 1 = 8. The
    // full range 0 to 255 gives 256, which would wrap to 0 in a byte, so it becomes 255.
    const int first = std::min(y.start, y.repeat);
    const int len = std::max(0, int{y.end} - first) + 1;
    y.len = static_cast<uint8_t>(len == 256 ? 255 : len);
  }
  if (slot == 5 && !y.name.empty() && named(y.name)) y.name.clear();
  return y;
}

}  // namespace song

// Writes the instrument over entry i or appends it. All refusals come from the check at the top,
// before the first change.
morvane::Result<void> Song::put_instrument(std::size_t i, const InstrData& data) {
  if (auto r = check_instrument_fit(i, data); !r) return r;
  std::array<uint16_t, 6> slots{};
  for (uint8_t s = 0; s < 6; ++s) {
    if (s >= data.lanes.size() || !data.lanes[s]) continue;
    lanes.push_back(song::prepare_lane(*this, s, *data.lanes[s]));
    slots[s] = static_cast<uint16_t>(lanes.size() - 1);
  }
  if (i == names.size()) names.emplace_back();
  names[i] = data.name;
  std::copy_n(data.record.begin(), 19, instruments[i].begin());
  instr_glide[i] = data.glide;
  instr_pw12[i] = data.pw12;
  instr_gt[i] = data.gt;
  instr_fw[i] = data.fw;
  instr_vibrato[i] = data.vibrato;
  instr_vibgen[i] = data.vibgen;
  instr_sweepgen[i] = data.sweepgen;
  instr_rates[i] = data.rates;
  instr_drum[i] = data.drum;
  instr_lanes[i] = slots;
  regen_generated(i, vibrato_centring(), origin_family() == 0);
  const bool rates = std::any_of(data.rates.begin(), data.rates.end(), [](uint8_t r) { return r != 0; });
  // Rates need a multispeed mode to act in. A song with neither mode 1 nor a multispeed of 2 or
  // more is switched to mode 1; one already at 2 or more keeps its setting.
  if (rates && params.multispeed_mode != 1 && params.multispeed < 2) {
    params.multispeed_mode = 1;
    params.voice_rates = {1, 1, 1};
  }
  return {};
}

namespace {

// Applies f(member array) to every per-instrument member.
template <class F>
void each_member(Song& s, F f) {
  // Deleting and sorting move only what is listed here, so a new per-instrument array must be
  // added or its values would stay behind at the old numbers. Names are left to the callers.
  f(s.instruments); f(s.instr_glide); f(s.instr_pw12); f(s.instr_gt); f(s.instr_fw);
  f(s.instr_vibrato); f(s.instr_vibgen); f(s.instr_sweepgen); f(s.instr_rates); f(s.instr_drum);
  f(s.instr_lanes);
}

}  // namespace

// Closes the gap left by instrument i in the arrays, the names, the export choice and the steps.
// Its lanes stay in the pool.
void Song::delete_instrument(std::size_t i) {
  const std::size_t n = names.size();
  if (i >= n) return;
  const std::size_t top = std::min(n, MAX_INSTRUMENTS);
  if (i < top) {
    each_member(*this, [&](auto& arr) {
      for (std::size_t j = i; j + 1 < top; ++j) arr[j] = arr[j + 1];
      arr[top - 1] = {};
    });
  }
  names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
  // The audio export's instruments keep to theirs: the removed one's bit goes, those above move down.
  uint64_t& chosen = export_.audio.instruments;
  const uint64_t below = i == 0 ? 0 : chosen & ((uint64_t{1} << i) - 1);
  // With bits 0, 1, 3 and 4 set and i 2, the low part keeps 0 and 1, and 3 and 4 move to 2 and 3.
  // At i 63 the shift would be 64, which is undefined for a 64-bit value.
  chosen = below | (i >= 63 ? 0 : (chosen >> (i + 1)) << i);
  for (auto& steps : pool)
    for (std::size_t k = 0; k + STEP_BYTES <= steps.size(); k += STEP_BYTES) {
      // Byte 2 of a step is its instrument number. Deleting 2 turns 0 1 2 3 4 into 0 1 0 2 3.
      uint8_t& b = steps[k + 2];
      if (b == i) b = 0;
      else if (b > i) --b;
    }
}

// Returns the old numbers in their new order and changes nothing. Blank names go last, and the
// stable sort keeps equal names in their present order.
std::vector<uint8_t> Song::instruments_by_name() const {
  const std::size_t m = std::min(names.size(), MAX_INSTRUMENTS);
  std::vector<std::string> keys(m);
  for (std::size_t j = 0; j < m; ++j) keys[j] = trimmed(names[j]);
  std::vector<uint8_t> order(m);
  for (std::size_t j = 0; j < m; ++j) order[j] = static_cast<uint8_t>(j);
  std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) {
    const std::string &x = keys[a], &y = keys[b];
    // Two blank names must compare as equal, neither before the other, or the ordering would be
    // invalid for the sort.
    if (x.empty() || y.empty()) return !x.empty() && y.empty();
    return song::natural_cmp(x, y) < 0;
  });
  return order;
}

// Returns the new number for each old one, the inverse of `order`: an order of 2 0 3 1 4 gives the
// map 1 3 0 2 4.
std::vector<uint8_t> Song::sort_instruments_by_name() {
  const std::vector<uint8_t> order = instruments_by_name();
  const std::size_t m = order.size();
  std::vector<uint8_t> map(m);
  for (std::size_t j = 0; j < m; ++j) map[order[j]] = static_cast<uint8_t>(j);
  each_member(*this, [&](auto& arr) {
    // The entries are permuted from a copy, because writing in place would overwrite values still
    // to be read.
    const auto old = arr;
    for (std::size_t j = 0; j < m; ++j) arr[j] = old[order[j]];
  });
  const auto old_names = names;
  for (std::size_t j = 0; j < m; ++j) names[j] = old_names[order[j]];
  // The audio export's instruments follow their new numbers.
  uint64_t& chosen = export_.audio.instruments;
  uint64_t moved = chosen;
  for (std::size_t j = 0; j < m; ++j)
    moved = (moved & ~(uint64_t{1} << map[j])) | (((chosen >> j) & 1) << map[j]);
  chosen = moved;
  for (auto& steps : pool)
    for (std::size_t k = 0; k + STEP_BYTES <= steps.size(); k += STEP_BYTES) {
      const uint8_t note = steps[k];
      uint8_t& b = steps[k + 2];
      // A step with instrument 0 and no note from 1 to 95 keeps its 0; mapping it would put an
      // instrument number on a step that plays none. Numbers at or past m are left alone.
      if (((note >= 1 && note <= 95) || b != 0) && b < m) b = map[b];
    }
  return map;
}
