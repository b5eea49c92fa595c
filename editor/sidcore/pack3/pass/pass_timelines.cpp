// The first phases of the main pass: heard steps and cells, the packed span, the voices'
// placements with the clip-boundary stagger, the rules, the commands of each tick, the
// instrument set with its checks, the cutoff moves on restarting notes and note folding.
#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/builders/lane_walk.h"
#include "sidcore/pack3/pass/pass_state.h"

namespace pack3 {

// Zero gets no sign: 3 gives "+3", 0 gives "0" and -2 gives "-2".
std::string signed_text(int v) { return v > 0 ? "+" + std::to_string(v) : std::to_string(v); }

namespace {

// The upper bound matters: step byte 0 is also 0 on an empty step and 96 in the placeholder of an
// empty voice, and neither may count as a note.
bool is_note(uint8_t n) { return n >= 1 && n <= 95; }

}  // namespace

// Needs st.spans filled beforehand. It leaves behind the heard command cells, which phase_rules
// searches, and the packed span, which phase_placements pads and loops by.
Result<void> phase_timelines(PassState& st) {
  const Song& s = st.song;
  // The command cells a clip's visible span covers, on any voice.
  for (const PatternCommand& c : heard_cells(s, st.spans)) st.heard_cells.push_back({c.kind, c.p1, c.p2});
  // Element 0 of an extra command is left out; elements 1 to 3 become the kind and its two
  // parameters, the same shape as a heard cell.
  for (const auto& e : st.opt.extra_commands) st.heard_cells.push_back({e[1], e[2], e[3]});

  // An explicit range beats the song's own settings. Both derived spans begin at tick 0, and the
  // loop counts only when both loop_r and loop_a lie before loop_b. If no case applies, st.span is
  // left as it was, and without a span phase_placements does no padding at the end.
  if (st.opt.range)
    st.span = st.opt.range;
  else if (s.params.last_clip_wins)
    st.span = std::make_pair(0u, s.end_tick());
  else if (s.loop_on && s.loop_r < s.loop_b && s.loop_a < s.loop_b)
    st.span = std::make_pair(0u, s.end_tick());
  return {};
}

// Settles each playing rule once from the options, the song's parameters and the rules family. It
// must run after phase_timelines, because any_kind searches st.heard_cells, and the family is
// stored first since most defaults below depend on it.
void phase_rules(PassState& st) {
  const Params& p = st.song.params;
  const PackOptions& o = st.opt;
  st.family = o.rules_family;
  // Option value 1 forces this on, 0 follows the family, and any other value turns it off.
  st.vib_offset = o.vib_offset_rule == 1 || (o.vib_offset_rule == 0 && st.family == 1);
  // A non-zero song parameter wins outright. Otherwise a song with an origin gets law 3, 1 or 2
  // for family 0, 1 or any other, and a song without one gets law 1. Laws 2 and 3 later make
  // note_start_reads_filter true for all voices.
  if (p.filter_law != 0)
    st.filter_law = p.filter_law;
  else if (p.origin != 0)
    st.filter_law = st.family == 0 ? 3 : st.family == 1 ? 1 : 2;
  else
    st.filter_law = 1;
  // The parameter has three states: 2 forces on, 1 forces off, and anything else falls back to the
  // origin and family. arp_first and the cutoff_bits test below work the same way.
  st.arp_lane = p.arp_lane == 2 || (p.arp_lane != 1 && (p.origin == 5 || st.family == 2));
  // Looks at the clip cells and at all automation lanes, the global one included. A lane event
  // counts here even if it lies past the end of its voice, as the ends are not known until
  // phase_commands_per_tick.
  auto any_kind = [&](uint8_t kind) {
    for (const Cell& c : st.heard_cells)
      if (c[0] == kind) return true;
    for (const auto& lane : st.song.automation)
      for (const LaneEvent& e : lane)
        if (e.kind == kind) return true;
    return false;
  };
  st.has_arp = st.arp_lane && any_kind(CMD_ARP);
  st.arp_first = p.arp_first == 2 || (p.arp_first != 1 && st.family == 2);
  st.arp_sticky = p.arp_sticky != 0;
  // Rules 0, 1 and 2 fix the order as 1, 2 and 3, one higher than the rule's number; rule 4 picks
  // by adsr_sf2.
  switch (o.write_order_rule) {
    case 0: st.write_order = 1; break;
    case 1: st.write_order = 2; break;
    case 2: st.write_order = 3; break;
    case 4: st.write_order = p.adsr_sf2 == 0 ? 1 : 2; break;
    default:
      // The song's own order is taken only within 1 to 3, so a stray value falls through to the
      // family default. With family 0, an hr_adsr of 0xF000 gives order 3 and 0xEFFF gives order
      // 2.
      if (p.write_order >= 1 && p.write_order <= 3)
        st.write_order = p.write_order;
      else if (st.family == 0 && p.hr_adsr >= 0xF000)
        st.write_order = 3;
      else if (st.family == 1)
        st.write_order = 1;
      else
        st.write_order = 2;
  }
  st.fused = o.fuse_force || (o.fuse_follow_song && p.glide_law == 2);
  // The song's seed is numbered differently from st.seed, so this takes two steps: fill in a
  // default for 0, then translate. Family 0 with origin 0 and no seed set gives c = 4, which under
  // rule 0 becomes st.seed 3.
  uint8_t c = p.cutoff_seed;
  if (c == 0) c = st.family == 2 ? 3 : st.family == 1 ? (p.origin == 4 ? 4 : 1)
                                                      : (p.origin == 5 ? 2 : 4);
  // Rules 2, 3 and 4 override the song with seeds 1, 2 and 3. Only rule 0 consults c, and whatever
  // matches no case, rule 1 included, ends as seed 0.
  const uint8_t r = o.cutoff_seed_rule;
  if (r == 4) st.seed = 3;
  else if (r == 2) st.seed = 1;
  else if (r == 3 || (r == 0 && c == 3)) st.seed = 2;
  else if (r == 0 && c == 4) st.seed = 3;
  else if (r == 0 && c == 2) st.seed = 1;
  else st.seed = 0;
  // The parameter counts voices from 1 while st.filter_voice counts from 0, so both 0 (unset) and
  // 1 select the first voice.
  st.filter_voice = p.filter_voice == 0 ? 0 : static_cast<uint8_t>(p.filter_voice - 1);
  st.has_flt = any_kind(CMD_FLT);
  st.cutoff_11_wanted =
      p.cutoff_bits == 2 || (p.cutoff_bits != 1 && (st.family == 2 || p.origin == 5));
  st.filt_lo = false;
  // The low cutoff bits are worth handling only if some heard filter lane uses them, so filt_lo
  // stays false until a lane with a fraction turns up.
  if (st.cutoff_11_wanted && !o.low_raster) {
    auto lane_has_fraction = [&](std::size_t n) {
      // Lane index 0 means no lane, and an index past the end is treated the same way.
      if (n == 0 || n >= st.song.lanes.size()) return false;
      for (const CurveRow& row : st.song.lanes[n].rows) {
        if (const auto* set = std::get_if<CurveSet>(&row)) {
          if (set->value & 0x0F) return true;
        } else {
          const auto& ramp = std::get<CurveRamp>(row);
          // A ramp that runs for no frames cannot add a fraction. The cast makes negative steps
          // testable by their low byte: -128 is 0xFF80 and has a fraction, -256 is 0xFF00 and has
          // none.
          if (ramp.n != 0 && (static_cast<uint16_t>(ramp.d) & 0xFF) != 0) return true;
        }
      }
      return false;
    };
    std::vector<PatternCommand> played;
    played.reserve(st.heard_cells.size());
    for (const Cell& c : st.heard_cells) played.push_back({c[0], c[1], c[2]});
    for (uint16_t lane : filter_programs(st.song.instr_lanes, played))
      if (!st.filt_lo) st.filt_lo = lane_has_fraction(lane);
  }
}

namespace {

// Covers the ticks from `from` up to but not including `to` with empty placements, and does
// nothing when the two are equal.
void fill_rests(PassState& st, VoiceTimeline& tl, uint32_t from, uint32_t to) {
  while (from < to) {
    // A rest holds at most 255 steps; the sum is taken in 64 bits so that it cannot wrap near the
    // top of the tick range.
    uint32_t end = std::min<uint64_t>(uint64_t{from} + 255, to);
    // Cuts the rest at the loop point, since phase_placements needs a placement that starts
    // exactly there. Ticks 0 to 600 with the loop at 300 become rests starting at 0, 255, 300 and
    // 555.
    if (st.span && st.span->first > from && st.span->first < end) end = st.span->first;
    Placement p;
    p.start = from;
    p.steps.assign(std::size_t{end - from} * 4, 0);
    p.cells.assign(std::size_t{end - from} * 3, 0);
    tl.placements.push_back(std::move(p));
    from = end;
  }
}

}  // namespace

// Builds one gap-free run of placements per voice from the visible spans, with rests between
// clips. Afterwards each voice has at least one placement, which phase_commands_per_tick relies on
// when it takes the last one. Overlapping clips, a voice running past the span's end and a clip
// crossing the loop point are refused.
Result<void> phase_placements(PassState& st) {
  const Song& s = st.song;
  for (std::size_t v = 0; v < VOICES; ++v) {
    VoiceTimeline& tl = st.voices[v];
    std::vector<SpanRecord> spans;
    for (const VisibleSpan& sp : st.spans[v]) {
      // Spans that are empty or name a missing clip or sequence are dropped rather than refused;
      // their ticks become rests when a later clip or the span's end follows.
      if (sp.clip >= s.arrangement[v].size() || sp.len == 0) continue;
      const ClipInst& c = s.arrangement[v][sp.clip];
      if (c.seq >= s.pool.size()) continue;
      SpanRecord r;
      r.start = sp.tick;
      r.step = sp.step;
      r.len = sp.len;
      r.transpose = static_cast<uint8_t>(c.transpose);
      r.pattern = static_cast<uint8_t>(c.seq);
      r.clip = sp.clip;
      spans.push_back(r);
    }
    sort_spans(spans);
    // Comparing neighbours is enough only because the spans were just sorted. Spans that touch
    // pass: one at tick 0 with length 64 allows the next to start at 64. The sum is 64-bit so a
    // late clip cannot wrap and slip through.
    for (std::size_t i = 1; i < spans.size(); ++i)
      if (spans[i].start < uint64_t{spans[i - 1].start} + spans[i - 1].len)
        return morvane::fail("overlapping clips on voice " + std::to_string(v + 1));
    const std::optional<std::size_t> restart = s.restart_clip(v);
    uint32_t cursor = 0;
    for (const SpanRecord& sp : spans) {
      if (cursor < sp.start) fill_rests(st, tl, cursor, sp.start);
      Placement p;
      p.start = sp.start;
      // Marks a placement that came from a clip; rests keep the default. phase_stagger compares
      // this field before carrying a note across a boundary.
      p.clip = 1;
      p.transpose = sp.transpose;
      p.pattern = sp.pattern;
      const auto& pool = s.pool[sp.pattern];
      // Stands in for the cells of a pattern that has no entry in s.cmds, so that its commands
      // stay empty.
      const std::vector<uint8_t> none;
      const auto& cells = sp.pattern < s.cmds.size() ? s.cmds[sp.pattern] : none;
      // Steps past the pattern's end play as empty steps, so the timeline keeps its ticks.
      p.steps.assign(std::size_t{sp.len} * 4, 0);
      p.cells.assign(std::size_t{sp.len} * 3, 0);
      // (the steps the pattern holds copied as one block, the steps' and the cells' each)
      auto copy_held = [&](const std::vector<uint8_t>& from, std::vector<uint8_t>& to, std::size_t width) {
        const std::size_t held = from.size() / width;
        // A span may begin beyond the pattern's end, and then nothing is copied. For a pattern of
        // 32 steps, a span from step 24 with length 16 copies 8 steps and leaves the other 8 zero.
        if (sp.step >= held) return;
        const std::size_t n = std::min<std::size_t>(sp.len, held - sp.step);
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(std::size_t{sp.step} * width),
                    n * width, to.begin());
      };
      copy_held(pool, p.steps, 4);
      copy_held(cells, p.cells, 3);
      tl.placements.push_back(std::move(p));
      // One clip can give several spans, so only the first placement of the restart clip is kept
      // as the loop entry. When a span is set, the search further down replaces it.
      if (restart && *restart == sp.clip && !tl.loop_entry)
        tl.loop_entry = tl.placements.size() - 1;
      cursor = sp.start + sp.len;
    }
    // Pads the voice to the common end and finds its loop entry by tick. A voice without clips
    // skips this and gets the placeholder below.
    if (st.span && !spans.empty()) {
      if (st.span->second < cursor)
        return morvane::fail("voice " + std::to_string(v + 1) + " plays on to tick " +
                             std::to_string(cursor) + ", past the song's end at tick " +
                             std::to_string(st.span->second));
      fill_rests(st, tl, cursor, st.span->second);
      std::optional<std::size_t> at;
      for (std::size_t i = 0; i < tl.placements.size(); ++i)
        if (tl.placements[i].start == st.span->first) {
          at = i;
          break;
        }
      // The rests were already cut at the loop point, so what can still prevent a match is a clip
      // that starts before it and runs past it.
      if (!at)
        return morvane::fail("voice " + std::to_string(v + 1) +
                             " has no orderlist entry beginning on the locator loop point, tick " +
                             std::to_string(st.span->first) + ": a clip crosses it");
      tl.loop_entry = at;
    }
    // An empty voice still gets one step, holding 96, which is_note rejects, so later phases can
    // use its placements without testing for an empty list.
    if (tl.placements.empty()) {
      Placement p;
      p.steps = {96, 0, 0, 0};
      p.cells = {0, 0, 0};
      tl.placements.push_back(std::move(p));
    }
  }
  return {};
}

namespace {

// Only the note byte and the command kind count; a step carrying just an instrument number or
// flags is not an event.
bool step_has_event(const Placement& p, std::size_t k) {
  return p.steps[k * 4] != 0 || p.cells[k * 3] != 0;
}
bool holds_fixed_note(const Placement& p) {
  for (std::size_t k = 0; k < p.steps_count(); ++k) {
    const uint8_t n = p.steps[k * 4];
    if (n != 0 && n != 96 && (p.steps[k * 4 + 1] & 0x40)) return true;
  }
  return false;
}

}  // namespace

// Where the last event of a placement is a note on the same tick in all three voices, moves one
// voice's boundary later by handing the start of its next placement to the current one. Steps
// change placement but not tick, so the phases that key their data by tick are unaffected. Does
// nothing unless the clip_stagger option is set.
void phase_stagger(PassState& st) {
  if (!st.opt.clip_stagger) return;
  std::array<std::map<uint32_t, std::size_t>, 3> last;  // tick -> placement index
  for (std::size_t v = 0; v < 3; ++v) {
    const auto& pl = st.voices[v].placements;
    for (std::size_t i = 0; i < pl.size(); ++i) {
      // k ends on the last step with an event. A placement without events leaves k at 0, where the
      // note byte is 0, so the is_note test rejects it.
      std::size_t k = 0;
      for (std::size_t j = 0; j < pl[i].steps_count(); ++j)
        if (step_has_event(pl[i], j)) k = j;
      if (pl[i].steps_count() && is_note(pl[i].steps[k * 4])) last[v][pl[i].start + k] = i;
    }
  }
  for (const uint32_t t : common_ticks(last)) {
    for (std::size_t v = 0; v < 3; ++v) {
      auto& pl = st.voices[v].placements;
      // The lookup throws for a missing key, so common_ticks must return only ticks present in all
      // three maps. The stored indices stay valid because the loop moves steps between placements
      // but never adds or removes a placement.
      const std::size_t a = last[v].at(t);
      // The last placement has no neighbour to borrow from, and the loop entry must keep its
      // start, or the voice would loop back to the wrong tick.
      if (a + 1 >= pl.size() || (st.voices[v].loop_entry && *st.voices[v].loop_entry == a + 1))
        continue;
      Placement& A = pl[a];
      Placement& B = pl[a + 1];
      const std::vector<std::size_t> ev = event_rows(B.steps, B.cells, 0, B.steps_count());
      // Two events are needed: the first is carried over and the second stays, so the next
      // placement never ends up empty.
      if (ev.size() < 2) continue;
      // A carried note will play under A's settings, so A and B must agree on clip, transpose and
      // the use of fixed notes, or its pitch could change. A first event that is not a note needs
      // no such match.
      if (is_note(B.steps[ev[0] * 4])) {
        if (A.clip != B.clip || A.transpose != B.transpose) continue;
        if (holds_fixed_note(A) != holds_fixed_note(B)) continue;
      }
      // The cut falls just before B's second event. If B starts at tick 64 with events on rows 0
      // and 8, rows 0 to 7 go to A and B then starts at 72.
      const std::size_t c = ev[1];
      A.steps.insert(A.steps.end(), B.steps.begin(), B.steps.begin() + static_cast<std::ptrdiff_t>(c * 4));
      A.cells.insert(A.cells.end(), B.cells.begin(), B.cells.begin() + static_cast<std::ptrdiff_t>(c * 3));
      B.steps.erase(B.steps.begin(), B.steps.begin() + static_cast<std::ptrdiff_t>(c * 4));
      B.cells.erase(B.cells.begin(), B.cells.begin() + static_cast<std::ptrdiff_t>(c * 3));
      const uint32_t old_start = B.start;
      // Raising the start by the number of steps removed keeps each remaining step on its old
      // tick.
      B.start += static_cast<uint32_t>(c);
      st.notes.push_back("clip-boundary stagger: voice " + std::to_string(v) + "'s boundary at tick " +
                         std::to_string(t) + " moved to tick " +
                         std::to_string(old_start + ev[0]) +
                         " (its next sequence's first event carried over)");
      st.stagger_ticks.push_back(t);
      // One moved voice is enough to part the three boundaries at this tick.
      break;
    }
  }
}

// Counts the clip commands on each tick, spreads the global lane's events over the voices and
// fills st.auto_list. It runs after the stagger and before the cutoff moves and folding, which
// read both results.
Result<void> phase_commands_per_tick(PassState& st) {
  for (std::size_t v = 0; v < 3; ++v)
    for (const Placement& p : st.voices[v].placements)
      for (std::size_t k = 0; k < p.steps_count(); ++k)
        if (p.cells[k * 3] != 0) {
          // The placements run in time order: each tick lands at the list's end.
          auto& m = st.clip_cmds[v];
          const uint32_t t = p.start + static_cast<uint32_t>(k);
          // The list stays sorted by tick without duplicates, which the search by clip_cmd_at
          // depends on; the usual case is a plain append.
          if (m.empty() || m.back().first < t) {
            m.emplace_back(t, 1);
          } else if (auto it = st.clip_cmd_at(v, t); it != m.end() && it->first == t) {
            ++it->second;
          } else {
            m.insert(it, {t, 1});
          }
        }
  // The voices' lane cells and clip ticks as the placing and the check read them: they ask
  // only at a tick with lane events, the voice's own or the global lane's, so the clip ticks
  // kept are those.
  LaneCells lanes;
  ClipTicks clips;
  std::unordered_set<uint32_t> global_ticks;
  for (const LaneEvent& e : st.song.automation[3]) global_ticks.insert(e.tick);
  for (std::size_t v = 0; v < 3; ++v) {
    for (const LaneEvent& e : st.song.automation[v]) lanes[v][e.tick].push_back({e.kind, e.p1, e.p2});
    if (lanes[v].empty() && global_ticks.empty()) continue;
    // The global ticks are tested for each voice, as a global event may land on any of the three.
    for (const auto& [t, n] : st.clip_cmds[v])
      if (lanes[v].contains(t) || global_ticks.contains(t)) clips[v].insert(t);
  }
  // A voice plays a lane event only inside its placements, which run gap-free from tick 0.
  VoiceEnds ends{};
  for (std::size_t v = 0; v < 3; ++v) {
    // The end is exclusive: with a last placement starting at 48 and 16 steps long, an event on
    // tick 63 plays and one on tick 64 is listed as unplayed.
    const Placement& last = st.voices[v].placements.back();
    ends[v] = last.start + static_cast<uint32_t>(last.steps_count());
  }
  auto& unplayed = st.unplayed_lane_events;
  for (uint8_t v = 0; v < 3; ++v)
    for (const LaneEvent& e : st.song.automation[v])
      if (e.tick >= ends[v]) unplayed.push_back({v, e.kind, e.tick});
  for (const LaneEvent& e : st.song.automation[3]) {
    // The events are placed in lane order and the first failure refuses the song. Landing on a
    // voice other than the first counts as rerouted.
    auto voice = place_global_event(e, lanes, clips, ends);
    if (!voice) return morvane::fail(voice.error());
    if (*voice != 0) ++st.rerouted;
    // Judged by the end of the voice that received the event, but recorded under lane 3, where the
    // song holds it.
    if (e.tick >= ends[*voice]) unplayed.push_back({3, e.kind, e.tick});
  }
  // The stable sort keeps events of the same tick and lane in their order within the lane.
  std::stable_sort(unplayed.begin(), unplayed.end(),
                   [](const UnplayedLaneEvent& a, const UnplayedLaneEvent& b) {
                     return std::tie(a.tick, a.lane) < std::tie(b.tick, b.lane);
                   });
  // Checked after the global events have found their voices, since they add to the load of a tick,
  // and before anything is written to st.auto_list.
  if (auto over = overfull_voice_tick(lanes, clips)) return morvane::fail(overfull_refusal(*over));
  for (std::size_t v = 0; v < 3; ++v)
    for (const auto& [t, cells] : lanes[v]) {
      auto& list = st.auto_list[v][t];
      for (const PatternCommand& c : cells) list.push_back({c.kind, c.p1, c.p2});
    }
  return {};
}

// Collects the instruments that notes play, adds the requested extras, then refuses records whose
// sweep data the packer cannot use as stored. Last, it sorts out which instruments have a pitch
// lane where accumulation matters.
Result<void> phase_instrument_set(PassState& st) {
  const Song& s = st.song;
  // (gathered per instrument number first, then moved into the sets and maps once each)
  std::array<uint8_t, MAX_INSTRUMENTS> voices_of{};  // bit v: a note of voice v plays it
  std::array<uint32_t, MAX_INSTRUMENTS> starts_of{};
  for (std::size_t v = 0; v < 3; ++v) {
    for (const Placement& p : st.voices[v].placements) {
      std::optional<uint8_t> prev;
      for (std::size_t k = 0; k < p.steps_count(); ++k) {
        if (!is_note(p.steps[k * 4])) continue;
        const uint8_t i = p.steps[k * 4 + 2];
        // This check has to come before the number is used as an index into the two arrays.
        if (i >= MAX_INSTRUMENTS)
          return morvane::fail("the note" + note_place(s, v, p.start + static_cast<uint32_t>(k)) +
                               " plays instrument " + hex2_upper(i) +
                               ", and a song holds instruments 00 to 3F: pick one of those.");
        voices_of[i] = static_cast<uint8_t>(voices_of[i] | (1u << v));
        // Counts changes of instrument, not notes, and starts afresh in each placement. Notes with
        // instruments 3, 3, 5, 3 in one placement give 3 two starts and 5 one.
        if (!prev || *prev != i) ++starts_of[i];
        prev = i;
      }
    }
  }
  std::set<uint8_t> used;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    if (voices_of[i] == 0) continue;
    const uint8_t n = static_cast<uint8_t>(i);
    used.insert(n);
    for (uint8_t v = 0; v < 3; ++v)
      if (voices_of[i] >> v & 1) st.instr_voices[n].insert(v);
    st.note_starts[n] += starts_of[i];
  }
  st.used_instruments.assign(used.begin(), used.end());
  st.packed_set = used;
  // An extra that is out of range is skipped, and one that notes already play keeps its real
  // voices and count. A new one is assumed usable on all three voices with no starts.
  for (uint8_t i : st.opt.extra_instruments) {
    if (i >= MAX_INSTRUMENTS) continue;
    if (st.packed_set.insert(i).second) {
      st.instr_voices[i] = {0, 1, 2};
      st.note_starts[i] = 0;
    }
  }
  for (uint8_t i : st.packed_set) {
    const InstrRecord& r = s.instruments[i];
    const std::string n = hex2_upper(i);
    if (r[6] || r[7] || r[8] || r[9])
      return morvane::fail("instrument " + n +
                           " has 1.7 pulse sweep bytes (6-9) in its record: the 12-bit "
                           "`instr_pw12` is their only store, which `Song::from_save` derives");
    if (r[14] || (r[10] & 1))
      return morvane::fail("instrument " + n +
                           " has 1.7 cutoff sweep bytes in its record: they are the generator's "
                           "knobs (`instr_sweepgen`), which `Song::from_save` moves");
    // The list omits bytes 6 to 9 and 14 because the checks above have already shown them to be
    // zero. An otherwise blank record is excused from the pulse sweep refusal.
    bool others_zero = true;
    for (std::size_t b : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 15, 16, 17, 18})
      if (r[b]) others_zero = false;
    const auto& sg = s.instr_sweepgen[i];
    const bool pulse_curve = (r[15] & 0x10) != 0;
    const bool cutoff_curve = (r[15] & 0x20) != 0;
    if (!others_zero && !pulse_curve && (s.instr_pw12[i][2] & 0x0FFF) != 0)
      return morvane::fail("instrument " + n + "'s pulse sweep has no curve behind it: " +
                           ((sg[0] & 1) ? "it generates one too long to hold"
                                        : "a 1.7 sweep `Song::from_save` never promoted"));
    // Here an all-zero record is not excused: the cutoff generator's own settings decide.
    if (!cutoff_curve && (sg[4] & 1) && ((sg[4] & 4) || sg[3] != 0))
      return morvane::fail("instrument " + n +
                           "'s cutoff sweep has no curve behind it: it generates one too long "
                           "to hold");
    const uint16_t pl = s.instr_lanes[i][2];
    if ((sg[0] & 1) && pulse_curve && pl != 0 && pl < s.lanes.size() && !s.lanes[pl].rows.empty()) {
      const bool folded = (sg[0] & 8) != 0;
      // Family 0 needs an unfolded sweep and the other families a folded one, so the two sides
      // being equal is the mismatch.
      if (folded == (st.family == 0))
        return morvane::fail("instrument " + n + ": its pulse sweep was generated for " +
                             (st.family == 0 ? "a folded" : "an unfolded") +
                             " seed, and this song's origin plays " +
                             (st.family == 0 ? "none" : "one") +
                             " -- turn a sweep knob to regenerate it");
    }
  }
  // Only instruments with a real pitch lane (index 0 means none) where accumulation changes the
  // result are sorted: bit 0 of record byte 3 makes one hold out, the others accumulate. With one
  // of each, wave_acc and wave_mix are both true; if all hold out, both are false.
  for (uint8_t i : st.packed_set) {
    const uint16_t pitch = s.instr_lanes[i][0];
    if (pitch == 0 || pitch >= s.lanes.size()) continue;
    auto differs = accumulation_matters(s.lanes[pitch]);
    if (!differs) return morvane::fail(differs.error());
    if (!*differs) continue;
    if (s.instruments[i][3] & 1)
      ++st.holding_out;
    else
      st.accumulating.insert(i);
  }
  st.wave_acc = !st.accumulating.empty();
  st.wave_mix = st.wave_acc && st.holding_out > 0;
  return {};
}

// Depends on filter_law and filter_voice from phase_rules. Under the remaining laws only the
// filter voice reads the filter at a note start.
bool note_start_reads_filter(const PassState& st, std::size_t v) {
  return st.filter_law == 2 || st.filter_law == 3 || v == st.filter_voice;
}

// Where a cutoff command sits on a voice before the one whose note restarts the cutoff program on
// that tick, moves it to the restarting voice so that it takes effect after the restart. It then
// records the base value of each such command and those whose results leave the byte range. Only
// seeds 0 and 1 with a non-zero cut_start need this.
void phase_cutoff_moves(PassState& st) {
  const Song& s = st.song;
  if (s.params.cut_start == 0 || (st.seed != 0 && st.seed != 1)) return;
  std::map<uint32_t, std::pair<uint8_t, uint8_t>> restart;
  for (std::size_t v = 0; v < 3; ++v)
    for (const Placement& p : st.voices[v].placements)
      for (std::size_t k = 0; k < p.steps_count(); ++k) {
        const uint8_t n = p.steps[k * 4], f = p.steps[k * 4 + 1], i = p.steps[k * 4 + 2];
        if (!is_note(n) || (f & 0x90) || i >= MAX_INSTRUMENTS) continue;
        if (s.instr_lanes[i][3] == 0 || !(s.instruments[i][15] & 0x20)) continue;
        if (!note_start_reads_filter(st, v)) continue;
        // Voices are visited in order, so when several restart on one tick the highest one is
        // kept.
        restart[p.start + static_cast<uint32_t>(k)] = {static_cast<uint8_t>(v), i};
      }
  // Adds clip and lane commands together, since a step has room for two in total, whichever source
  // they come from.
  auto count_at = [&](std::size_t v, uint32_t t) -> uint64_t {
    uint64_t n = 0;
    if (auto it = st.clip_cmd_at(v, t); it != st.clip_cmds[v].end() && it->first == t) n += it->second;
    if (auto it = st.auto_list[v].find(t); it != st.auto_list[v].end()) n += it->second.size();
    return n;
  };
  std::vector<std::tuple<uint8_t, uint32_t, uint8_t>> kept;
  std::set<std::tuple<uint8_t, uint32_t, uint8_t>> moved_here;
  uint32_t unmovable = 0;
  for (std::size_t v = 0; v < 3; ++v)
    for (const Placement& p : st.voices[v].placements)
      for (std::size_t k = 0; k < p.steps_count(); ++k) {
        if (p.cells[k * 3] != CMD_CTO) continue;
        const uint32_t t = p.start + static_cast<uint32_t>(k);
        const uint8_t x = p.cells[k * 3 + 1];
        auto it = restart.find(t);
        if (it == restart.end()) continue;
        const uint8_t r = it->second.first;
        // A command on the restarting voice or a later one already comes after the restart, so it
        // stays and is only noted for the range check.
        if (v >= r) {
          kept.emplace_back(static_cast<uint8_t>(v), t, x);
        } else if (count_at(r, t) < 2) {
          st.auto_list[r][t].push_back({CMD_CTO, x, 0});
          // The placement still holds the command's bytes, so this mark is what tells
          // phase_folding to ignore them.
          st.moved_cells.insert({static_cast<uint8_t>(v), t});
          auto at = st.clip_cmd_at(v, t);
          if (at == st.clip_cmds[v].end() || at->first != t) at = st.clip_cmds[v].insert(at, {t, 0});
          if (--at->second == 0) st.clip_cmds[v].erase(at);
          kept.emplace_back(r, t, x);
          // The moved command now sits in voice r's lane list, which the next loop also walks;
          // this entry stops it being recorded a second time.
          moved_here.insert({r, t, x});
        } else {
          ++unmovable;
        }
      }
  std::unordered_map<uint32_t, CutoffStart> starts;
  for (const auto& [t, at] : restart) starts[t] = {at.first, at.second};
  for (std::size_t v = 0; v < 3; ++v) {
    // The lane's cutoff commands on a tick whose note restarts the cutoff program, in tick order.
    std::unordered_map<uint32_t, std::vector<PatternCommand>> cells;
    for (const auto& [t, l] : st.auto_list[v])
      for (const Cell& c : l) cells[t].push_back({c[0], c[1], c[2]});
    std::vector<uint32_t> ticks = cutoff_clash_ticks(cells, starts);
    // The ticks are gathered from an unordered map, and moves use up free slots, so sorting keeps
    // the outcome the same on each run.
    std::sort(ticks.begin(), ticks.end());
    for (uint32_t t : ticks) {
      auto rit = restart.find(t);
      if (rit == restart.end() || !st.auto_list[v].count(t)) continue;
      const uint8_t r = rit->second.first;
      // Works from a copy because the loop below erases from the list it was taken from.
      std::vector<Cell> cutoffs;
      for (const Cell& c : st.auto_list[v][t])
        if (c[0] == CMD_CTO) cutoffs.push_back(c);
      for (const Cell& c : cutoffs) {
        if (v >= r) {
          if (!moved_here.count({static_cast<uint8_t>(v), t, c[1]}))
            kept.emplace_back(static_cast<uint8_t>(v), t, c[1]);
        } else if (count_at(r, t) < 2) {
          auto& list = st.auto_list[v][t];
          list.erase(std::find(list.begin(), list.end(), c));
          // Empty lists are removed, so finding a tick in st.auto_list means it has a command.
          if (list.empty()) st.auto_list[v].erase(t);
          st.auto_list[r][t].push_back(c);
          kept.emplace_back(r, t, c[1]);
          moved_here.insert({r, t, c[1]});
        } else {
          ++unmovable;
        }
      }
    }
  }
  if (unmovable)
    st.notes.push_back(std::to_string(unmovable) +
                       " cutoff command(s) on a note that restarts the cutoff program could not "
                       "move after the restart (its step already has two commands) and play as "
                       "before");
  std::set<std::tuple<uint8_t, uint32_t, uint8_t>> once;
  for (const auto& [v, t, x] : kept) {
    if (!once.insert({v, t, x}).second) continue;
    // The range check must use the rounded value, as that is the one given to the player.
    const uint8_t used = round_cutoff(x, st.opt.cutoff_step);
    const uint8_t i = restart.at(t).second;
    const uint16_t ln = s.instr_lanes[i][3];
    std::vector<int> values;
    const CurveRow* first = nullptr;
    if (ln < s.lanes.size()) {
      const Lane& lane = s.lanes[ln];
      if (!lane.rows.empty()) {
        first = &lane.rows.front();
        for (uint8_t b : cutoff_set_bytes(lane.rows)) values.push_back(b);
      } else {
        // Both the lane's end, which is inclusive, and the size of its data bound the walk, so an
        // end set too far reads nothing outside.
        for (std::size_t k = lane.start; k <= lane.end && k < lane.data.size(); ++k)
          values.push_back(lane.data[k]);
      }
    }
    int b = s.instruments[i][13];
    // Under seed 1 the base depends on how the lane opens. A first row that sets a value becomes
    // the base itself; a leading ramp keeps the instrument's byte 13 and adds its first stepped
    // value to the list.
    if (st.seed == 1) {
      if (first && std::holds_alternative<CurveRamp>(*first)) {
        // Takes the whole part of the step as a byte, so negative steps work modulo 256: a step of
        // -0x100 gives 255, and a base of 0x40 then yields 0x3F.
        const int whole = (static_cast<uint16_t>(std::get<CurveRamp>(*first).d) >> 8) & 0xFF;
        values.insert(values.begin(), (b + whole) % 256);
      } else if (!values.empty()) {
        b = values.front();
      }
    }
    st.restart_base[{v, t}] = static_cast<uint8_t>(b);
    for (int pv : values) {
      // The command shifts the whole program by the distance between its value and the base. With
      // used 240, base 32 and a program value of 64 the result is 272, recorded as wrapping to 16;
      // a result of -5 is recorded as 251. Only the first wrap of each command is kept.
      const int r = used - b + pv;
      if (r < 0 || r > 255) {
        st.note_wraps.push_back({t, v, i, used, static_cast<uint8_t>(b), static_cast<uint8_t>(pv),
                                 static_cast<uint8_t>(((r % 256) + 256) % 256)});
        break;
      }
    }
  }
}

// Finds notes whose envelope or vibrato commands can be folded into a variant of their instrument.
// Needs the final command lists, so it must follow phase_cutoff_moves.
void phase_folding(PassState& st) {
  if (!st.opt.fold) return;
  for (std::size_t v = 0; v < 3; ++v)
    for (const Placement& p : st.voices[v].placements)
      for (std::size_t k = 0; k < p.steps_count(); ++k) {
        const uint8_t n = p.steps[k * 4], f = p.steps[k * 4 + 1];
        if (!is_note(n) || (f & 0x90) || p.steps[k * 4 + 3] != 0) continue;
        const uint32_t t = p.start + static_cast<uint32_t>(k);
        std::vector<Cell> cmds;
        if (auto it = st.auto_list[v].find(t); it != st.auto_list[v].end()) cmds = it->second;
        // The clip's own command goes after the lane's and so wins on a shared name: a lane ADS
        // with 09 and A0 followed by a clip SR with F0 leaves ad 09 and sr F0.
        if (p.cells[k * 3] != 0 && !st.moved_cells.count({static_cast<uint8_t>(v), t}))
          cmds.push_back({p.cells[k * 3], p.cells[k * 3 + 1], p.cells[k * 3 + 2]});
        // The step's envelope changes in playing order; of one name the later wins.
        EnvChanges changes;
        for (const Cell& c : cmds) {
          if (c[0] == CMD_ADS) {
            changes.push_back({"ad", uint32_t{c[1]}});
            changes.push_back({"sr", uint32_t{c[2]}});
          } else if (c[0] == CMD_AD) {
            changes.push_back({"ad", uint32_t{c[1]}});
          } else if (c[0] == CMD_SR) {
            changes.push_back({"sr", uint32_t{c[1]}});
          } else if (c[0] == CMD_VBC) {
            changes.push_back({"vib", std::make_pair(uint32_t{c[1]}, uint32_t{c[2]})});
          }
        }
        if (changes.empty()) continue;
        EnvChanges last;
        for (auto& [name, change] : changes_by_name(changes)) last.push_back(std::move(change));
        // The list serves as a map key, so notes with the same instrument and equal lists share
        // one entry, and fold_uses counts how many notes want it.
        const FoldList list = fold_list_of(last);
        const uint8_t instr = p.steps[k * 4 + 2];
        st.note_folds[{static_cast<uint8_t>(v), t}] = {instr, list};
        ++st.fold_uses[{instr, list}];
      }
}

}  // namespace pack3
