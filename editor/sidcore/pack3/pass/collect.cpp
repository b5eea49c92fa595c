/*
 * Makes the packing pass's small decisions: the order of spans, combinations and records, the
 * voice that takes a global lane command, and the figures for ticks where sequence boundaries
 * meet. The sorts and place_global_event change their arguments in place; the others hand back a
 * result. The placement functions share one limit, two commands per voice and tick, always counted
 * by command_count. heard_cells builds on step_flags and played_cells, and the boundary lines
 * expect lists that were already gathered and sorted.
 */
#include "sidcore/pack3/pass/collect.h"

#include <algorithm>

#include "sidcore/base/dev_switch.h"

namespace pack3 {

// The start tick leads and the clip comes last, so spans that start together are ordered by what
// they play before the clip decides.
void sort_spans(std::vector<SpanRecord>& spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const SpanRecord& a, const SpanRecord& b) {
    return std::tie(a.start, a.transpose, a.pattern, a.step, a.len, a.clip) <
           std::tie(b.start, b.transpose, b.pattern, b.step, b.len, b.clip);
  });
}

// Puts the most used combination first and breaks ties by the combination itself.
// uses_without_record depends on this order to give the records to the combinations that matter
// most.
void sort_combinations(std::vector<std::pair<Combination, uint64_t>>& counted) {
  std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
}

// Hands out records until there are 64 and returns how many uses got none. The count is replaced
// by what add returns, not stepped by one. With 63 records and uses of 9, 5 and 2, if add returns
// 64 for the first, the result is 5 + 2 = 7.
uint64_t uses_without_record(const std::vector<std::pair<Combination, uint64_t>>& ordered,
                             std::size_t records,
                             const std::function<std::size_t(const Combination&)>& add) {
  uint64_t left = 0;
  for (const auto& [combo, count] : ordered) {
    if (records < 64)
      records = add(combo);
    else
      left += count;
  }
  return left;
}

void sort_records(std::vector<ImageRecord>& records) {
  std::stable_sort(records.begin(), records.end());
}

bool by_use_order() {
  // Only the exact value "1" turns this on; an unset switch or any other text leaves it off.
  const auto v = morvane::dev_switch("PKX_INSTR_BY_USE");
  return v && *v == "1";
}

// Returns indexes into records, where entry i names the record that goes to packed place i. Three
// groups follow each other: records with hard restart, records without it, and legato records. The
// records themselves stay where they are.
std::vector<std::size_t> packed_order(const std::vector<ImageRecord>& records, const Song& song,
                                      bool by_use, const std::map<uint8_t, uint64_t>& use_counts) {
  struct Key {
    bool nohr, legato, not_zero;
    uint64_t uses;
  };
  std::vector<Key> keys;
  for (const ImageRecord& r : records) {
    // An instrument number past the table reads as flag byte 0 instead of indexing out of range.
    const uint8_t b15 = r.instrument < MAX_INSTRUMENTS ? song.instruments[r.instrument][15] : 0;
    const bool legato = (b15 & 0x02) != 0;
    // With the song's hard restart on, byte 0x00 keeps it, 0x40 switches it off, and 0x02 marks
    // legato, which also switches it off. Legato records are therefore always a subset of those
    // without hard restart, which keeps the three groups contiguous.
    const bool nohr = !(song.params.hard_restart && !(b15 & 0x40) && !legato);
    auto it = use_counts.find(r.instrument);
    keys.push_back({nohr, legato, r.instrument != 0, it == use_counts.end() ? 0 : it->second});
  }
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Key &x = keys[a], &y = keys[b];
    if (x.nohr != y.nohr) return !x.nohr;
    if (x.legato != y.legato) return !x.legato;
    // Within a group, instrument 0 goes first whatever its use count, then the most used
    // instruments.
    if (by_use) {
      if (x.not_zero != y.not_zero) return !x.not_zero;
      if (x.uses != y.uses) return x.uses > y.uses;
    }
    // The original index settles what is left, so records with equal keys keep their given order.
    return a < b;
  });
  return order;
}

std::map<std::string, EnvChange> changes_by_name(const EnvChanges& changes) {
  std::map<std::string, EnvChange> out;
  // A later change to the same name replaces the earlier one.
  for (const EnvChange& c : changes) out.insert_or_assign(c.name, c);
  return out;
}

// Heaviest load first; among equal loads the later tick comes first, so (3, 10) and (3, 20) end up
// with tick 20 in front.
void sort_boundary_loads(std::vector<std::pair<uint64_t, uint32_t>>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second > b.second;
  });
}

std::vector<std::string> busiest_boundary_lines(const std::vector<std::pair<uint64_t, uint32_t>>& ordered) {
  std::vector<std::string> out;
  // Takes the first eight as they stand, so the list has to be sorted by load beforehand.
  for (std::size_t i = 0; i < ordered.size() && i < 8; ++i)
    out.push_back("tick " + std::to_string(ordered[i].second) +
                  ": three sequence boundaries and three note inits WITH " +
                  std::to_string(ordered[i].first) +
                  " command(s) -- the frame shape that costs the most cycles; the clip-boundary "
                  "stagger is the lever (off by default)");
  return out;
}

// The set drops duplicates and sorts ascending: 6, 1, 6 becomes 1, 6.
std::vector<uint8_t> command_kinds_in_use(const std::vector<uint8_t>& kinds) {
  std::set<uint8_t> s(kinds.begin(), kinds.end());
  return {s.begin(), s.end()};
}

// Gives each pattern one cleared flag for every whole command cell.
std::vector<std::vector<uint8_t>> step_flags(const Song& song) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& cells : song.cmds) out.emplace_back(cells.size() / CMD_BYTES, 0);
  return out;
}

std::vector<PatternCommand> played_cells(const std::vector<std::vector<uint8_t>>& cells,
                                         const std::vector<std::vector<uint8_t>>& flags) {
  std::vector<PatternCommand> out;
  for (std::size_t p = 0; p < cells.size() && p < flags.size(); ++p) {
    // Stops at the shorter of cells and flags. The count divides by CMD_BYTES while the offsets
    // step by 3, so the two must stay equal. A flagged step is returned even if its kind is 0.
    const std::size_t n = std::min(cells[p].size() / CMD_BYTES, flags[p].size());
    for (std::size_t i = 0; i < n; ++i)
      if (flags[p][i])
        out.push_back({cells[p][3 * i], cells[p][3 * i + 1], cells[p][3 * i + 2]});
  }
  return out;
}

// Marks the steps that visible stretches reach, then collects them. A step played by several clips
// is returned once, and the result runs in pattern order, not in the order of playing.
std::vector<PatternCommand> heard_cells(const Song& song,
                                        const std::array<std::vector<VisibleSpan>, 3>& spans) {
  std::vector<std::vector<uint8_t>> heard = step_flags(song);
  for (std::size_t v = 0; v < spans.size() && v < VOICES; ++v) {
    for (const VisibleSpan& sp : spans[v]) {
      // Stretches naming a clip outside the arrangement are skipped, as are empty ones.
      if (sp.clip >= song.arrangement[v].size() || sp.len == 0) continue;
      const std::size_t pat = song.arrangement[v][sp.clip].seq;
      if (pat >= heard.size()) continue;
      // The end is summed in 64 bits so that a large step plus length cannot wrap; steps past the
      // pattern's last cell are ignored.
      for (uint64_t k = sp.step; k < uint64_t{sp.step} + sp.len && k < heard[pat].size(); ++k)
        heard[pat][k] = 1;
    }
  }
  return played_cells(song.cmds, heard);
}

// Adds one to the lane's cells when the clips hold an entry for the tick. A voice outside the
// three counts as having no commands.
std::size_t command_count(uint32_t tick, std::size_t voice, const LaneCells& lanes,
                          const ClipTicks& clips) {
  if (voice >= 3) return 0;
  auto it = lanes[voice].find(tick);
  return (it == lanes[voice].end() ? 0 : it->second.size()) + (clips[voice].contains(tick) ? 1 : 0);
}

std::vector<uint8_t> voices_with_room(uint32_t tick, const LaneCells& lanes, const ClipTicks& clips) {
  std::vector<uint8_t> out;
  for (uint8_t v = 0; v < 3; ++v)
    if (command_count(tick, v, lanes, clips) < 2) out.push_back(v);
  return out;
}

std::optional<std::pair<uint8_t, std::size_t>> least_loaded_voice(
    uint32_t tick, const std::vector<uint8_t>& candidates, const LaneCells& lanes,
    const ClipTicks& clips) {
  std::optional<std::pair<uint8_t, std::size_t>> best;
  for (uint8_t v : candidates) {
    const std::size_t c = command_count(tick, v, lanes, clips);
    // Equal counts go to the lower voice whatever the order of the candidates: with counts 1, 0, 0
    // the second voice wins. An empty candidate list leaves the result unset.
    if (!best || c < best->second || (c == best->second && v < best->first)) best = {v, c};
  }
  return best;
}

// Tries voices in a fixed order: the first voice if it still plays and has room, then for movable
// kinds the least loaded playing voice, then the first voice even after its end, and last any
// voice with room. lanes is changed only on success, and each placement counts against the limit
// for later events.
morvane::Result<uint8_t> place_global_event(const LaneEvent& event, LaneCells& lanes, const ClipTicks& clips,
                                            const VoiceEnds& ends) {
  const uint32_t tick = event.tick;
  const PatternCommand cell{event.kind, event.p1, event.p2};
  auto put = [&](uint8_t v) {
    // Inserting at the front puts the global command ahead of the voice's own cells on that tick,
    // and ahead of global events placed there earlier.
    auto& list = lanes[v][tick];
    list.insert(list.begin(), cell);
    return v;
  };
  // Only these five kinds may leave the first voice; any other is placed there or refused.
  const bool movable = event.kind == CMD_TMP || event.kind == CMD_VOL || event.kind == CMD_FLT ||
                       event.kind == CMD_SWG || event.kind == CMD_CTO;
  const bool first_plays = tick < ends[0];
  const bool first_has_room = command_count(tick, 0, lanes, clips) < 2;
  if (first_plays && first_has_room) return put(0);
  // A voice whose timeline ended before the tick never plays the event: of the voices with
  // room, those that play on there come first.
  std::vector<uint8_t> room = voices_with_room(tick, lanes, clips);
  if (movable) {
    std::vector<uint8_t> playing;
    for (uint8_t v : room)
      if (tick < ends[v]) playing.push_back(v);
    if (auto best = least_loaded_voice(tick, playing, lanes, clips)) return put(best->first);
  }
  // A first voice that still plays and has room was taken above, so room here means its timeline
  // has already ended.
  if (first_has_room) return put(0);
  const std::string what =
      std::string(command_mnemonic(event.kind)) + " at tick " + std::to_string(tick);
  if (!movable)
    return morvane::fail("the global automation lane's " + what +
                         " plays on voice 1, which already has two commands there, and a voice "
                         "plays two a tick at most: move one of the three to another tick.");
  // Reached only by a movable event while the first voice is full. Playing voices with room were
  // taken above, so what remains in room has ended before the tick.
  auto best = least_loaded_voice(tick, room, lanes, clips);
  if (!best)
    return morvane::fail("the global automation lane's " + what +
                         " has no voice to play on: a voice plays two commands a tick at most, "
                         "and every voice already has two there. Move it, or one of theirs, to "
                         "another tick.");
  return put(best->first);
}

// Looks only at ticks with lane cells, which is enough because a clip adds at most one command and
// cannot exceed two alone.
std::optional<std::tuple<uint8_t, std::size_t, uint32_t>> overfull_voice_tick(
    const LaneCells& lanes, const ClipTicks& clips) {
  std::optional<std::tuple<uint32_t, uint8_t, std::size_t>> worst;  // (tick, voice, count)
  for (uint8_t v = 0; v < 3; ++v)
    for (const auto& [tick, cells] : lanes[v]) {
      const std::size_t c = command_count(tick, v, lanes, clips);
      if (c <= 2) continue;
      // With the tick leading the key, the latest overfull tick wins, then the higher voice: voice
      // 0 at tick 40 beats voice 2 at tick 12. Taking a maximum makes the result independent of
      // the order of the walk.
      const auto key = std::make_tuple(tick, v, c);
      if (!worst || key >= *worst) worst = key;
    }
  if (!worst) return std::nullopt;
  // The key is reordered to voice, count, tick, the order overfull_refusal reads.
  return std::make_tuple(std::get<1>(*worst), std::get<2>(*worst), std::get<0>(*worst));
}

std::string overfull_refusal(const std::tuple<uint8_t, std::size_t, uint32_t>& at) {
  return "voice " + std::to_string(std::get<0>(at) + 1) + " has " + std::to_string(std::get<1>(at)) +
         " commands at tick " + std::to_string(std::get<2>(at)) +
         ", and a voice plays two a tick at most: move one to another tick.";
}

// The ticks come out in the hash map's order, so a caller that needs them ascending has to sort
// them.
std::vector<uint32_t> cutoff_clash_ticks(
    const std::unordered_map<uint32_t, std::vector<PatternCommand>>& voice_cells,
    const std::unordered_map<uint32_t, CutoffStart>& starts) {
  std::vector<uint32_t> out;
  for (const auto& [tick, cells] : voice_cells) {
    if (!starts.contains(tick)) continue;
    if (std::any_of(cells.begin(), cells.end(), [](const PatternCommand& c) { return c.kind == CMD_CTO; }))
      out.push_back(tick);
  }
  return out;
}

std::vector<uint8_t> cutoff_set_bytes(const std::vector<CurveRow>& rows) {
  std::vector<uint8_t> out;
  for (const CurveRow& r : rows)
    if (const auto* s = std::get_if<CurveSet>(&r)) out.push_back(uint8_t((s->value >> 4) & 0xFF));
  return out;
}

// Returns the remaining cells in their order together with the number removed.
std::pair<std::vector<PatternCommand>, std::size_t> unfolded_cells(const std::vector<PatternCommand>& cells) {
  std::vector<PatternCommand> kept;
  std::size_t dropped = 0;
  for (const PatternCommand& c : cells) {
    if (c.kind == CMD_ADS || c.kind == CMD_VBC || c.kind == CMD_AD || c.kind == CMD_SR)
      ++dropped;
    else
      kept.push_back(c);
  }
  return {kept, dropped};
}

bool opts_out_of_transpose(const std::vector<uint8_t>& steps) {
  // Steps are four bytes each, note first and flags second; the bound ensures that both bytes
  // exist. Empty steps and note-offs are passed over even when the flag is set on them.
  for (std::size_t i = 0; 4 * i + 1 < steps.size(); ++i) {
    const uint8_t note = steps[4 * i], flags = steps[4 * i + 1];
    if (note != 0 && note != PatternStep::NOTE_OFF && (flags & PatternStep::NO_TRANSPOSE)) return true;
  }
  return false;
}

// One note that opts out sets the transpose of its whole window to 0, as does keep being false. A
// negative value is stored modulo 256, so -3 becomes 0xFD.
std::vector<uint8_t> orderlist_transposes(const std::vector<PatternWindow>& windows, bool keep) {
  std::vector<uint8_t> out;
  for (const PatternWindow& w : windows)
    out.push_back(opts_out_of_transpose(w.steps) || !keep ? 0 : uint8_t(w.transpose));
  return out;
}

// Covers from up to but not including to. A step has four bytes and a cell three, and a row past
// the end of either list counts as empty there.
std::vector<std::size_t> event_rows(const std::vector<uint8_t>& steps, const std::vector<uint8_t>& cells,
                                    std::size_t from, std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < to; ++i) {
    const bool note = 4 * i < steps.size() && steps[4 * i] != 0;
    const bool cell = 3 * i < cells.size() && cells[3 * i] != 0;
    if (note || cell) out.push_back(i);
  }
  return out;
}

// A tick missing from any one map is out, as is one where some voice's entry has no note init.
std::vector<uint32_t> three_init_ticks(const std::vector<uint32_t>& ticks, const BoundaryMaps& maps) {
  std::vector<uint32_t> out;
  for (uint32_t t : ticks) {
    bool all = true;
    for (const auto& m : maps) {
      auto it = m.find(t);
      all = all && it != m.end() && it->second.note_init;
    }
    if (all) out.push_back(t);
  }
  return out;
}

// Sums the commands of all maps for each tick, a missing entry adding nothing: 2, none and 1 give
// 3. Ticks with a total of 0 stay in the list, and boundary_loads is the one to drop them.
std::vector<std::pair<uint64_t, uint32_t>> three_note_loads(const std::vector<uint32_t>& ticks,
                                                            const BoundaryMaps& maps) {
  std::vector<std::pair<uint64_t, uint32_t>> out;
  for (uint32_t t : ticks) {
    uint64_t total = 0;
    for (const auto& m : maps)
      if (auto it = m.find(t); it != m.end()) total += it->second.commands;
    out.emplace_back(total, t);
  }
  return out;
}

std::vector<std::pair<uint64_t, uint32_t>> boundary_loads(const std::vector<uint32_t>& ticks,
                                                          const BoundaryMaps& maps) {
  std::vector<std::pair<uint64_t, uint32_t>> out;
  for (const auto& load : three_note_loads(ticks, maps))
    if (load.first != 0) out.push_back(load);
  return out;
}

// The bracket naming the worst tick is left out when there is none.
std::string three_boundary_line(std::size_t ticks, std::size_t inits, std::size_t loaded,
                                std::optional<std::pair<uint64_t, uint32_t>> worst) {
  std::string w;
  if (worst)
    w = " (worst " + std::to_string(worst->first) + " commands at tick " +
        std::to_string(worst->second) + ")";
  return "  three-boundary ticks " + std::to_string(ticks) +
         " (all three voices resolve a sequence boundary), of which three notes init " +
         std::to_string(inits) + ", of which carrying commands " + std::to_string(loaded) + w +
         " (the shape the clip-boundary stagger is for)";
}

// The marker has to be tested before the cut to 16 bits, or it would come out as an ordinary row
// number.
std::vector<std::optional<uint16_t>> source_rows_of(const std::vector<std::size_t>& map) {
  std::vector<std::optional<uint16_t>> out;
  for (std::size_t v : map)
    out.push_back(v == kNoSourceRow ? std::nullopt : std::optional<uint16_t>(uint16_t(v & 0xFFFF)));
  return out;
}

// Reads lane 3 of each instrument, where 0 means no program. The result follows instrument order
// and keeps duplicates.
std::vector<uint16_t> filter_lane_programs(
    const std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS>& instr_lanes) {
  std::vector<uint16_t> out;
  for (const auto& lanes : instr_lanes)
    if (lanes[3] != 0) out.push_back(lanes[3]);
  return out;
}

// Joins the instruments' programs with those that played commands name for lane 3, each once and
// ascending. Lanes holding 7 and 7 plus a CMD_RPT with p1 = 3 and p2 = 9 give 7, 9.
std::set<uint16_t> filter_programs(const std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS>& instr_lanes,
                                   const std::vector<PatternCommand>& played) {
  const auto lanes = filter_lane_programs(instr_lanes);
  std::set<uint16_t> out(lanes.begin(), lanes.end());
  for (const PatternCommand& c : played)
    if (c.kind == CMD_RPT && c.p1 == 3 && c.p2 != 0) out.insert(c.p2);
  return out;
}

}  // namespace pack3
