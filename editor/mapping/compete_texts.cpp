/*
 * Turns one clip step into the (voice, tick) places where the song plays it, and asks or edits at
 * each of them. first_competitor reads the song and returns at the first clash.
 * check_command_move_to_lane gets its places from pattern_step_places, shifts them with
 * shift_places and writes only to the snapshot, which the caller commits or drops.
 * slide_refusal_text stands apart and only words a refusal found elsewhere. Voices and clip steps
 * are counted from 0 in the code and from 1 in the sentences.
 */
#include "mapping/compete_texts.h"

#include <algorithm>

#include "mapping/lane_marks.h"
#include "mapping/strf.h"

namespace app {

// The order of the places decides which clash is named when there are several. An empty skip
// filters nothing out.
std::optional<std::string> first_competitor(const Song& song, const CommandPlace& place, const Candidate& candidate,
                                            const SkipSounding& skip) {
  std::vector<std::pair<std::size_t, uint32_t>> pairs;
  if (place.on_lane) {
    // The Global lane has no voice of its own and asks as voice 0.
    pairs.push_back({place.lane == 3 ? 0 : place.lane, place.tick});
  } else {
    for (const compete::StepPlace& p : compete::step_places(song, place.pattern, place.step))
      pairs.push_back({p.voice, p.tick});
  }
  for (const auto& [voice, tick] : pairs) {
    // Here tick + 1 would wrap to 0 and make the range below meaningless.
    if (tick == UINT32_MAX) continue;
    const auto at = compete::competing_commands(song, tick, tick + 1);
    const auto it = at.find(tick);
    if (it == at.end()) continue;
    for (const compete::CompeteItem& item : it->second) {
      if (skip && skip(item)) continue;
      const auto key = compete::target_key({candidate.velocity, candidate.kind, candidate.p1, unsigned(voice)},
                                           {item.velocity, item.kind, item.p1, compete_place(item)});
      // No key means the two set different things, so the search goes on with the next item.
      if (!key) continue;
      return strf("%s at tick %u sets %s too", sounding_command_text(song, item).c_str(), tick,
                  compete::key_phrase(*key));
    }
  }
  return std::nullopt;
}

std::vector<uint8_t> lane_kinds(std::size_t lane) {
  if (lane == 3) return {CMD_TMP, CMD_VOL, CMD_FLT, CMD_SWG, CMD_CTO};
  if (lane < 3) return {CMD_MRK, CMD_ADS, CMD_CTO, CMD_AD, CMD_SR, CMD_FX, CMD_RPT, CMD_VIB, CMD_ARP};
  return {};
}

// Walks visible spans only, so a step covered by another clip gets no entry there. A span with
// step 4, tick 20 and len 3 enters steps 4, 5 and 6 at ticks 20, 21 and 22; linked clips add
// further places to the same steps, lower voices first.
std::map<uint32_t, std::vector<std::pair<std::size_t, uint32_t>>> pattern_step_places(const Song& song,
                                                                                       uint8_t pattern) {
  std::map<uint32_t, std::vector<std::pair<std::size_t, uint32_t>>> out;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const VisibleSpan& s : song.visible_spans(v)) {
      if (s.clip >= song.arrangement[v].size() || song.arrangement[v][s.clip].seq != pattern) continue;
      for (uint32_t k = 0; k < s.len; ++k) out[s.step + k].push_back({v, s.tick + k});
    }
  return out;
}

// Stops at the first place whose source or target leaves 0 to 65535 and returns only the places
// before it, so the list counts only while overflow is false. The flag is never reset here: the
// caller starts it at false. Tick 65530 with offset 6 gives 65536 and overflows.
std::vector<ShiftedPlace> shift_places(const std::vector<std::pair<std::size_t, uint32_t>>& places, int64_t offset,
                                       bool& overflow) {
  std::vector<ShiftedPlace> out;
  for (const auto& [voice, tick] : places) {
    const int64_t target = int64_t(tick) + offset;
    if (tick > 65535 || target < 0 || target > 65535) {
      overflow = true;
      return out;
    }
    out.push_back({voice, uint16_t(tick), uint16_t(target)});
  }
  return out;
}

// Each move is checked and written before the next is looked at, so later moves see what earlier
// ones left. A refusal midway leaves those earlier writes in the snapshot, which must then not be
// committed.
MoveCheck check_command_move_to_lane(CommandSnapshot& snapshot, const Song& song, const std::vector<CommandMove>& moves,
                                     uint8_t target_row, int64_t offset, bool copy, uint8_t pattern,
                                     uint64_t first_step, uint32_t first_tick, uint64_t length) {
  const MoveCheck silent{MoveCheck::refused, {}};
  auto refuse = [](std::string t) { return MoveCheck{MoveCheck::refused, std::move(t)}; };
  const auto places_of = pattern_step_places(song, pattern);
  const std::size_t g = snapshot.voice;
  for (const CommandMove& mv : moves) {
    const int64_t m = mv.step, target = m + offset;
    if (target < 0 || uint64_t(target) >= length || m < 0) return silent;
    const auto it = places_of.find(uint32_t(first_step + uint64_t(m)));
    // The step must play on the snapshot's voice at the very tick the window gives it; playing
    // elsewhere in the song is not enough.
    const bool here = it != places_of.end() &&
                      std::any_of(it->second.begin(), it->second.end(), [&](const auto& p) {
                        return p.first == g && uint64_t(p.second) == uint64_t(first_tick) + uint64_t(m);
                      });
    if (!here) return refuse(strf("step %lld of the clip does not play here: a clip on top covers it", (long long)(m + 1)));
    bool overflow = false;
    const auto shifted = shift_places(it->second, offset, overflow);
    if (overflow) return silent;
    const char* mnemonic = command_mnemonic(mv.kind);
    if (mv.source_row == 1 && target_row == 0) {
      // Three bytes a step, so step 2 starts at byte 6. A cell past the end or one already holding
      // a command refuses the move.
      const std::size_t cell = std::size_t(first_step + uint64_t(target)) * 3;
      if (cell + 3 > snapshot.cells.size() || snapshot.cells[cell] != 0) return silent;
      // One cell speaks for all places of the step, so the same kind, p1 and p2 must already lie
      // on each of them.
      for (const ShiftedPlace& p : shifted) {
        const auto& lane = snapshot.lanes[p.lane];
        const auto e = std::find_if(lane.begin(), lane.end(), [&](const LaneEvent& x) { return x.tick == p.source; });
        if (e == lane.end() || e->kind != mv.kind || e->p1 != mv.p1 || e->p2 != mv.p2)
          return refuse(strf("the clip also plays this step on voice %zu at tick %u, where the automation lane has "
                             "no %s: in the clip it would play there too",
                             p.lane + 1, unsigned(p.source), mnemonic));
      }
      if (!copy)
        for (const ShiftedPlace& p : shifted) put_lane_event(snapshot, p.lane, p.source, CommandWrite::clear());
      snapshot.cells[cell] = mv.kind, snapshot.cells[cell + 1] = mv.p1, snapshot.cells[cell + 2] = mv.p2;
    } else if (mv.source_row == 0 && target_row == 1) {
      const auto kinds = lane_kinds(g);
      if (std::find(kinds.begin(), kinds.end(), mv.kind) == kinds.end())
        return refuse(strf("a voice's automation lane takes no %s", mnemonic));
      // All targets are tested before this move writes anything. An event of any kind blocks,
      // since put_lane_event would replace it.
      for (const ShiftedPlace& p : shifted) {
        const auto& lane = snapshot.lanes[p.lane];
        if (std::none_of(lane.begin(), lane.end(), [&](const LaneEvent& x) { return x.tick == p.target; })) continue;
        // A hit at the window's own target gets no sentence; one at another place of the step is
        // named by voice and tick.
        if (p.lane == g && uint64_t(p.target) == uint64_t(first_tick) + uint64_t(target)) return silent;
        return refuse(strf("voice %zu's automation lane already has an event at tick %u, where the song plays this "
                           "step too",
                           p.lane + 1, unsigned(p.target)));
      }
      if (!copy) {
        const std::size_t cell = std::size_t(first_step + uint64_t(m)) * 3;
        if (cell + 3 <= snapshot.cells.size()) std::fill_n(snapshot.cells.begin() + std::ptrdiff_t(cell), 3, 0);
      }
      for (const ShiftedPlace& p : shifted)
        put_lane_event(snapshot, p.lane, p.target, CommandWrite::of(mv.kind, mv.p1, mv.p2));
    } else {
      return silent;
    }
  }
  return {};
}

// The reason is matched by its exact words: three wordings get sentences of their own, any other
// falls through to the last line.
std::string slide_refusal_text(const Song& song, const slides::Left& r) {
  if (!r.at) return r.why;
  const std::size_t voice = std::size_t(r.at->voice);
  const uint32_t tick = r.at->tick;
  std::string clip;
  if (voice < VOICES)
    for (const VisibleSpan& s : song.visible_spans(voice))
      if (s.tick <= tick && uint64_t(tick) < uint64_t(s.tick) + s.len) {
        clip = "clip " + clip_hex_label(song, voice, s.clip) + " ";
        break;
      }
  const std::string place = strf("%sat tick %u", clip.c_str(), tick);
  std::vector<std::string> entries;
  // Four places at most are spelled out and the rest counted; the voice is named only where it
  // differs from that of r.at.
  for (std::size_t i = 0; i < r.others.size() && i < 4; ++i) {
    const slides::Place& p = r.others[i];
    entries.push_back(p.voice == r.at->voice ? std::to_string(p.tick)
                                             : strf("%u on voice %llu", p.tick, (unsigned long long)(p.voice + 1)));
  }
  if (r.others.size() >= 5) entries.push_back(strf("%zu more", r.others.size() - 4));
  std::string others;
  if (entries.size() == 1) {
    others = "tick " + entries[0];
  } else if (entries.size() >= 2) {
    others = "ticks ";
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) others += (i ? ", " : "") + entries[i];
    others += " and " + entries.back();
  }
  if (r.why == "runs into a tie") return "it runs into the tied note on " + place;
  if (r.why == "the step it ends on holds another command") {
    // Stays in the sentence when no step is given or the step has no command.
    std::string mnemonic = "---";
    if (r.at_step)
      if (const auto c = song.pattern_command(r.at_step->pattern, r.at_step->step)) mnemonic = command_mnemonic(c->kind);
    // The joined text is a temporary that lives to the end of this statement, so its c_str() is
    // still valid while strf reads it.
    return strf("it ends on %s, a step holding %s%s", place.c_str(), mnemonic.c_str(),
                others.empty() ? "" : (", which also plays at " + others).c_str());
  }
  if (r.why == "its end falls on a step the song also plays where it does not arrive")
    return strf("it ends on %s, a step that also plays at %s, where it does not arrive", place.c_str(), others.c_str());
  return r.why + ", on " + place;
}

}  // namespace app
