// The SID Factory II song conversion: two sequence passes, the converted sequences as shared
// patterns, equal slots merged, the clips laid out, the filter chosen, ring and sync sources
// parked, and the project value written.
#include "sidcore/import/sf2_convert.h"

#include <algorithm>
#include <tuple>

namespace import::sf2 {
namespace {

using morvane::fail;
using morvane::Result;

std::size_t step_count(const DecodedPattern& p) { return p.steps.size() / 4; }

// Step 9: slots that came out equal become one, and the pattern texts select the merged numbers.
void merge_slots(Sf2Conversion& cv, std::vector<std::vector<uint8_t>>& texts) {
  const uint32_t n = cv.slot_count;
  using Tuple = std::tuple<std::array<uint8_t, 19>, std::vector<uint32_t>, uint8_t, std::array<uint8_t, 3>>;
  // Name and filter program aren't part of the key, so slots that differ only there still merge.
  // Numbers follow first appearance without gaps: slots A, B, A, C become 0, 1, 0, 2.
  std::map<Tuple, uint32_t> seen;
  std::vector<uint32_t> merged(n);
  for (uint32_t s = 0; s < n; ++s) {
    const Tuple t{cv.records[s], cv.slot_lanes[s], cv.glide[s], cv.vibrato[s]};
    auto [it, fresh] = seen.emplace(t, uint32_t(seen.size()));
    merged[s] = it->second;
  }
  const uint32_t m = uint32_t(seen.size());
  if (m == n) return;
  // The copy has to come first: the reset below clears slots m to n-1 and the names, while the
  // loop after it still reads all n old slots.
  Sf2Conversion old_arrays = cv;
  std::vector<bool> named(m, false);
  cv.names.assign(m, "");
  for (uint32_t k = m; k < kSlots; ++k) {
    cv.records[k].fill(0);
    cv.glide[k] = 0, cv.first_frame[k] = 0, cv.gate_lead[k] = 0;
    cv.vibrato[k] = {0, 0, 0};
    cv.filter_program[k] = {false, 0};
    cv.slot_lanes[k] = {0, 0, 0, 0};
  }
  for (uint32_t s = 0; s < n; ++s) {
    const uint32_t k = merged[s];
    cv.records[k] = old_arrays.records[s];
    cv.slot_lanes[k] = old_arrays.slot_lanes[s];
    cv.glide[k] = old_arrays.glide[s];
    cv.vibrato[k] = old_arrays.vibrato[s];
    cv.first_frame[k] = old_arrays.first_frame[s];
    cv.gate_lead[k] = old_arrays.gate_lead[s];
    // The first slot of a group gives the name and the filter program.
    if (!named[k]) {
      named[k] = true;
      cv.names[k] = s < old_arrays.names.size() ? old_arrays.names[s] : "";
      cv.filter_program[k] = old_arrays.filter_program[s];
    }
  }
  cv.slot_count = m;
  for (auto& text : texts) {
    std::vector<uint8_t> out;
    std::optional<uint32_t> last;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const uint8_t b = text[i];
      std::optional<uint32_t> old;
      // $A0 to $AF select slots 0 to 15; $B0 takes the slot number from the next byte, which ++i
      // consumes. A $B0 at the very end is copied as it is.
      if (b >= 0xA0 && b <= 0xAF) old = b - 0xA0u;
      else if (b == 0xB0 && i + 1 < text.size()) old = text[++i];
      if (!old) {
        out.push_back(b);
        continue;
      }
      const uint32_t k = *old < n ? merged[*old] : *old;
      // Merging can make a select repeat the one before it: if slot 5 became 2, $A5 after $A2 is
      // dropped. Each text keeps its first select.
      if (last && *last == k) continue;
      last = k;
      // Slot 20 ($B0 $14) merged into 15 becomes the single byte $AF.
      if (k <= 15) {
        out.push_back(uint8_t(0xA0 + k));
      } else {
        out.push_back(0xB0);
        out.push_back(uint8_t(k));
      }
    }
    text = std::move(out);
  }
}

// Step 12: the filter setting that the most notes open on.
void filter_settings(Sf2Conversion& cv, const std::vector<std::pair<uint32_t, uint32_t>>& uses, uint32_t& volume,
                     uint32_t& filter, uint32_t& filter_voice) {
  std::vector<std::pair<std::pair<uint8_t, uint8_t>, uint64_t>> weights;
  for (auto [slot, count] : uses) {
    if (slot >= kSlots || !cv.filter_program[slot].first) continue;
    const uint32_t r = cv.filter_program[slot].second;
    // Searches at most 64 rows for the first one with bit 7 set. Lower rows are passed over, and a
    // $7F row ends the search without adding a weight.
    for (uint32_t k = 0; k < 64; ++k) {
      const uint8_t c0 = table_cell(cv, "FILTER", r + k, 0);
      if (c0 == 0x7F) break;
      if (c0 < 0x80) continue;
      // Bits 4 to 6 of column 0 with the whole of column 2: $9F and $F2 give (1, $F2).
      const std::pair<uint8_t, uint8_t> pair{uint8_t((c0 >> 4) & 7), table_cell(cv, "FILTER", r + k, 2)};
      auto it = std::find_if(weights.begin(), weights.end(), [&](auto& w) { return w.first == pair; });
      if (it == weights.end()) weights.push_back({pair, count});
      else it->second += count;
      break;
    }
  }
  uint8_t b = 0, t = 0;
  if (!weights.empty()) {
    auto best = weights.begin();
    // Strictly greater: on equal weights the pair found first stays, so the order of uses matters.
    for (auto it = weights.begin(); it != weights.end(); ++it)
      if (it->second > best->second) best = it;
    b = best->first.first, t = best->first.second;
  }
  // The filter bits sit above a full volume of 15, as in the SID's volume register: b = 1 gives
  // 31. Without weights the results are 15, 0 and voice 1.
  volume = b * 16u + 15u;
  filter = t & 0xF0u;
  // One voice is chosen: 2 is voice 2, 4 is voice 3, and other values, mixed routings such as 6
  // included, give voice 1.
  filter_voice = (t & 7) == 2 ? 2 : (t & 7) == 4 ? 3 : 1;
}

}  // namespace

// Step 14: a voice whose ring or sync notes come before its source voice has played gets its
// source voice started on the driver's start note by an "init-park" slot.
void park_sources(Sf2Conversion& cv, std::vector<DecodedPattern>& patterns, std::array<std::vector<Sf2Clip>, 3>& clips,
                  std::size_t placed) {
  std::set<uint32_t> ring;
  sync_ring_instruments(cv, 0, cv.slot_count, ring);
  std::array<std::optional<uint32_t>, 3> first_note, first_ring;
  for (std::size_t v = 0; v < placed; ++v)
    for (const Sf2Clip& c : clips[v]) {
      const DecodedPattern& p = patterns[c.pattern];
      for (std::size_t i = 0; i < step_count(p); ++i) {
        const uint8_t note = p.steps[4 * i];
        // Note 0 starts nothing and 96 is a rest, so neither counts as playing.
        if (note == 0 || note == 96) continue;
        const uint32_t tick = c.start + uint32_t(i);
        if (!first_note[v]) first_note[v] = tick;
        if (!first_ring[v] && ring.count(p.steps[4 * i + 2])) first_ring[v] = tick;
      }
    }
  uint8_t W = 0, B = 0;
  bool found = false;
  {
    std::set<uint32_t> visited;
    uint32_t row = 0, jumps = 0;
    // Keeps the last row that isn't a jump before the program repeats: $41/$10, $21/$A5 and a jump
    // to row 0 leave $21 and $A5. Jump rows don't enter visited, so jumps that point at each other
    // are ended by the jump count.
    while (visited.size() < 64) {
      const uint8_t c0 = table_cell(cv, "WAVE", row, 0), c1 = table_cell(cv, "WAVE", row, 1);
      if (c0 == 0x7F) {
        if (c1 == row || visited.count(c1)) break;
        if (++jumps > 63) break;
        row = c1;
        continue;
      }
      if (visited.count(row)) break;
      visited.insert(row);
      W = c0, B = c1, found = true;
      row = (row + 1) & 0xFF;
    }
  }
  if (!found) return;
  // Step notes are one higher than the table's, as 0 means no note: $05 gives 6, $80 gives 1 and
  // $A5 gives 38. $FF is held at 127.
  const uint8_t N = B <= 0x80 ? uint8_t((B & 0x7F) + 1) : B <= 0xFE ? uint8_t(B - 127) : uint8_t(127);
  // The step's note stays in the song's range; the fixed pitch row carries the start note itself.
  uint8_t step_note = N;
  while (step_note > 95) step_note = uint8_t(step_note - 12);
  for (std::size_t v = 0; v < placed; ++v) {
    // On the SID, voice 1 takes its ring and sync source from voice 3, 2 from 1, and 3 from 2.
    const std::size_t s = (v + 2) % 3;
    // A source that starts on the same tick or earlier needs no parking.
    if (!first_ring[v] || clips[s].empty() || (first_note[s] && *first_note[s] <= *first_ring[v])) continue;
    const uint32_t k = cv.slot_count, r = cv.rows_used;
    // Two rows are needed, the park's own and a zero row after it, so r = 254 still fits and 255
    // doesn't. The return leaves later voices unexamined; they would meet the same limit.
    if (k > 63 || r + 2 > 256) {
      tally(cv.lost,
            "Voice " + std::to_string(v + 1) + "'s ring/sync source, voice " + std::to_string(s + 1) +
                ", can't be parked on the note SID Factory II starts it on (no room left): it sits at note 0 until it "
                "plays",
            0);
      return;
    }
    cv.pools[POOL_PITCH][r] = N;
    cv.pools[POOL_WAVE][r] = W;
    cv.pools[POOL_FIXED][r] = 1;
    cv.rows_used = r + 2;
    cv.records[k][15] = 0x40;
    // Both lanes are one row long and loop on it, so pitch and waveform hold still until the
    // source plays.
    const uint32_t P = intern_lane(cv, LaneDesc{false, 0, 0, r, r + 1, r});
    const uint32_t Q = intern_lane(cv, LaneDesc{false, 0, 1, r, r + 1, r});
    cv.slot_lanes[k] = {P, Q, cv.empty_lane, cv.empty_lane, cv.empty_lane};
    cv.names.push_back("init-park");
    // Other clips may share this pattern, so a copy is changed. Its step 0 holds no note to lose:
    // the source's first note, if any, comes after a ring or sync note at tick 0 or later.
    DecodedPattern copy = patterns[clips[s][0].pattern];
    copy.steps[0] = step_note, copy.steps[1] = 0, copy.steps[2] = uint8_t(k), copy.steps[3] = 0;
    copy.cmds[0] = 0, copy.cmds[1] = 0, copy.cmds[2] = 0;
    patterns.push_back(std::move(copy));
    clips[s][0].pattern = uint32_t(patterns.size() - 1);
    cv.slot_count = k + 1;
  }
}

// Refusals leave as errors, while smaller losses go into cv.lost or cv.changed and the import goes
// on. Failed table reads are recorded in cv.damaged, which has to be tested separately after the
// steps that read tables.
Result<ImportResult> convert_sf2_song(std::span<const uint8_t> bytes) {
  auto file = parse_sf2_blocks(bytes);
  if (!file) return fail(file.error());
  Sf2Conversion cv(std::move(*file), bytes);
  const Sf2File& f = cv.file;
  if (std::any_of(f.orderlists.begin(), f.orderlists.end(), [](const Sf2Orderlist& o) { return o.loop != 0; }))
    tally(cv.changed,
          "An orderlist loops back to a point past its start, which Morvane's locator loop point does not follow "
          "here: the song loops to its start",
          0);
  if (f.song_tempo.size() > 1 && f.swing == 0)
    tally(cv.changed,
          "The tempo is a " + std::to_string(f.song_tempo.size()) +
              "-step groove Morvane's swing cannot hold (up to 4 steps, each up to 7 frames over the slowest): "
              "averaged to " +
              std::to_string(f.speed) + " frames a tick",
          0);
  // Lane 0 is the shared empty lane. It covers row 0 of its pool table, which is kept out of use
  // as rows_used starts at 1.
  cv.lanes = {LaneDesc{}};
  cv.empty_lane = 0;
  for (auto& l : cv.slot_lanes) l.assign(6, cv.empty_lane);
  // The first pass is run for what it leaves in cv; the sequences used below are the second
  // pass's.
  if (auto first = convert_sequences(cv, true); !first) return fail(first.error());
  if (!cv.damaged.empty()) return fail(cv.damaged);
  auto seqs = convert_sequences(cv, false);
  if (!seqs) return fail(seqs.error());
  if (!cv.damaged.empty()) return fail(cv.damaged);

  // Step 8: the distinct converted sequences, numbered in order of first appearance.
  std::vector<std::vector<uint8_t>> texts;
  std::map<std::vector<uint8_t>, uint32_t> numbers;
  std::vector<std::vector<uint32_t>> track_patterns;
  for (const auto& keys : seqs->tracks) {
    std::vector<uint32_t> ps;
    for (const SequenceKey& k : keys) {
      // The key pairs a sequence number with the state it is entered in, so one sequence can have
      // several texts.
      const std::vector<uint8_t>& text = seqs->converted.at(k);
      auto [it, fresh] = numbers.emplace(text, uint32_t(texts.size()));
      if (fresh) texts.push_back(text);
      ps.push_back(it->second);
    }
    track_patterns.push_back(std::move(ps));
  }
  // Must run before decoding, since decoded steps carry slot numbers. The texts keep their order,
  // so the numbers in track_patterns stay valid.
  merge_slots(cv, texts);
  std::vector<DecodedPattern> patterns;
  for (const auto& t : texts) patterns.push_back(decode_sequence(t, cv.commands));
  // Step 11: how many notes play each slot, in order of first use.
  std::vector<std::pair<uint32_t, uint32_t>> uses;
  // Each distinct pattern is counted once, however many clips play it.
  for (const DecodedPattern& p : patterns)
    for (std::size_t i = 0; i < step_count(p); ++i) {
      const uint8_t note = p.steps[4 * i];
      if (note == 0 || note == 96) continue;
      const uint32_t slot = p.steps[4 * i + 2];
      auto it = std::find_if(uses.begin(), uses.end(), [&](auto& u) { return u.first == slot; });
      if (it == uses.end()) uses.push_back({slot, 1});
      else ++it->second;
    }
  uint32_t volume = 15, filter = 0, filter_voice = 1;
  filter_settings(cv, uses, volume, filter, filter_voice);
  // Step 13: the first three tracks as voices, clip after clip.
  std::array<std::vector<Sf2Clip>, 3> clips;
  const std::size_t placed = std::min<std::size_t>(f.track_count, 3);
  for (std::size_t v = 0; v < placed && v < f.orderlists.size() && v < track_patterns.size(); ++v) {
    const auto& entries = f.orderlists[v].entries;
    const std::size_t count = std::min(entries.size(), track_patterns[v].size());
    uint32_t tick = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const uint32_t p = track_patterns[v][i];
      // The low byte keeps the sign in two's complement: -2 becomes $FE.
      clips[v].push_back({tick, uint8_t(uint16_t(entries[i].transpose) & 0xFF), p});
      tick += uint32_t(step_count(patterns[p]));
    }
  }
  // Needs the finished clips and may add up to three patterns, so the pattern limit is tested
  // after it.
  park_sources(cv, patterns, clips, placed);
  if (!cv.damaged.empty()) return fail(cv.damaged);
  if (auto refusal = too_many_patterns(patterns.size())) return fail(*refusal);

  // Step 15: the project value.
  Json params = Json::object();
  params["volume"] = volume;
  params["filter"] = filter;
  params["filter_voice"] = filter_voice;
  params["speed"] = f.speed;
  params["swing"] = f.swing;
  params["barlength"] = 4;
  params["tunestart"] = 0;
  params["tunelength"] = 0;
  params["tunerestart"] = 0;
  params["constant"] = 0;
  params["hr_window"] = 1;
  params["adsr_sf2"] = 1;
  params["origin"] = 3;
  params["filter_law"] = 2;
  params["cutoff_seed"] = 3;
  params["freq_table"] = 1;
  params["arp_lane"] = 2;
  ProjectParts parts{.params = std::move(params), .instruments = record_bytes(cv.records)};
  Json vib = Json::array();
  for (const auto& v : cv.vibrato) vib.push_back(v);
  for (const auto& l : cv.slot_lanes) parts.instr_lanes.push_back(l);
  for (uint16_t e : cv.speeds) parts.speeds.push_back(Json::array({e >> 8, e & 0xFF}));
  auto too_long = [&](std::size_t n) {
    const LaneDesc& d = cv.lanes[n];
    return d.curve && cv.curves[{d.kind, d.start}].rows.size() > kMaxLaneRows;
  };
  parts.lanes =
      lane_values(cv.lanes.size(), too_long, [&](std::size_t n) { return lane_record(cv, uint32_t(n)); }, cv.changed);
  add_patterns(parts, patterns);
  // An unplaced voice still adds an empty list, so the voices keep their positions.
  for (const auto& voice : clips) {
    Json list = Json::array();
    for (const Sf2Clip& c : voice) list.push_back(clip_value(c.start, c.transpose, c.pattern));
    parts.arrangement.push_back(list);
  }
  parts.instr_glide = cv.glide;
  parts.names = cv.names;
  Json out = project_value(std::move(parts));
  out["instr_gt"] = cv.gate_lead;
  out["instr_fw"] = cv.first_frame;
  out["instr_vibrato"] = vib;
  return import_result(std::move(out), std::move(cv.lost), std::move(cv.changed));
}

}  // namespace import::sf2
