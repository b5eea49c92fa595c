/*
 * Judges whether a slide behaves alike wherever it is played, and supplies pure helpers for lanes,
 * bend values and the song's end. A check goes from a place's own refusal to agreement on the end
 * step, then on commands and pitch context, and last to other places at that step. The first
 * failure is the answer, so the order of the tests decides which reason is reported.
 */
#include "sidcore/render/analysis/slides.h"

#include <algorithm>

namespace slides {

SlideCheck check_slide(const StepRef& key, const std::vector<SlidePlaceFacts>& places, const OtherPlaces& others) {
  // Has to come first: once no place holds a Left, the std::get calls below cannot throw.
  for (const SlidePlaceFacts& p : places)
    if (const Left* l = std::get_if<Left>(&p.what)) return *l;
  if (places.empty()) return Left{std::nullopt, kDifferentEnds, {}};
  const SlideFacts& first = std::get<SlideFacts>(places.front().what);
  for (const SlidePlaceFacts& p : places) {
    const SlideFacts& f = std::get<SlideFacts>(p.what);
    // Comparing has_value first ensures that when f.end is set, first.end is too, here and in the
    // next loop.
    if (f.end.has_value() != first.end.has_value() || (f.end && f.end->step != first.end->step))
      return Left{std::nullopt, kDifferentEnds, {}};
  }
  // A separate pass, so that a differing end step at a later place is reported ahead of a
  // differing context at an earlier one.
  for (const SlidePlaceFacts& p : places) {
    const SlideFacts& f = std::get<SlideFacts>(p.what);
    if ((f.end && f.end->command != first.end->command) || f.further != first.further ||
        f.further_a != first.further_a || f.further_b != first.further_b || f.pitch_context != first.pitch_context)
      return Left{std::nullopt, kPitchContexts, {}};
  }
  if (first.end) {
    auto it = others.find({key, first.end->step});
    if (it != others.end() && !it->second.empty()) return Left{places.front().place, kEndElsewhere, it->second};
  }
  return first;
}

std::vector<std::pair<StepRef, SlideCheck>> check_clip_pitch_context(
    const std::map<StepRef, std::vector<SlidePlaceFacts>>& slides, const OtherPlaces& others) {
  std::vector<std::pair<StepRef, SlideCheck>> out;
  for (const auto& [key, places] : slides) out.push_back({key, check_slide(key, places, others)});
  return out;
}

std::vector<Place> others_at_end(const std::vector<Place>& playing, const std::vector<Place>& arriving) {
  std::vector<Place> out;
  for (const Place& p : playing)
    if (std::find(arriving.begin(), arriving.end(), p) == arriving.end()) out.push_back(p);
  return out;
}

std::optional<std::vector<std::pair<std::size_t, LaneEvent>>> lane_moves(const std::vector<Place>& places,
                                                                         const Song& song, const Command& command) {
  std::vector<std::pair<std::size_t, LaneEvent>> out;
  auto holds = [&](std::size_t lane, uint32_t tick) {
    const auto& ev = song.automation[lane];
    return std::any_of(ev.begin(), ev.end(), [&](const LaneEvent& e) { return e.tick == tick; });
  };
  for (const Place& p : places) {
    // Tested before the narrowing to uint16_t, which would turn tick 65,536 into 0.
    if (p.tick > 65535 || p.voice > 2) return std::nullopt;
    if (holds(std::size_t(p.voice), p.tick) || holds(3, p.tick)) return std::nullopt;
    out.push_back({std::size_t(p.voice), LaneEvent{uint16_t(p.tick), command[0], command[1], command[2]}});
  }
  return out;
}

std::set<uint16_t> lane_stop_ticks(const std::vector<LaneEvent>& events) {
  std::set<uint16_t> out;
  for (const LaneEvent& e : events)
    if (e.kind == 8 || e.kind == 11 || e.kind == 14 || e.kind == 15) out.insert(e.tick);
  return out;
}

Candidate nearest_bend_value(const std::function<double(int32_t)>& frequency_of, uint32_t target, int32_t first,
                             int32_t last, Candidate best) {
  // The 64-bit counter can step past a last of INT32_MAX; an empty range returns best unchanged.
  for (int64_t b = first; b <= last; ++b) {
    const double f = std::round(frequency_of(int32_t(b)));
    // The negated comparison also sends NaN to 1, keeping it away from the cast.
    const uint32_t v = !(f >= 1) ? 1u : (f > 65535 ? 65535u : uint32_t(f));
    const uint32_t dist = target > v ? target - v : v - target;
    const uint32_t mag = uint32_t(b < 0 ? -b : b);
    // For target 1000, bends -3 giving 998 and 2 giving 1002 tie at distance 2, and 2 wins by
    // magnitude.
    if (dist < std::get<0>(best) || (dist == std::get<0>(best) && mag < std::get<1>(best))) best = {dist, mag, int32_t(b)};
  }
  return best;
}

uint32_t song_end_tick(const Song& song, uint32_t start) {
  uint64_t end = start;
  // Added in 64 bits so that tick plus length cannot wrap, then capped on return.
  for (std::size_t v = 0; v < 3; ++v)
    for (const VisibleSpan& s : song.visible_spans(v)) end = std::max<uint64_t>(end, uint64_t(s.tick) + s.len);
  return uint32_t(std::min<uint64_t>(end, 0xFFFFFFFFu));
}

}  // namespace slides
