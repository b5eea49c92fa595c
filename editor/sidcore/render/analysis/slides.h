// The rules and helpers the slide analysis relies on: whether a slide agrees at every place the
// song plays it, the other places at its end step, the accepted slides' point lists, moving a
// step's command to the voice's lane, the lane events that stop a slide, the nearest bend value
// to a frequency and the song's last tick. Pure functions, any thread.
#pragma once

#include "sidcore/base/result.h"
#include "sidcore/song/song.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace slides {

// A step of one of the song's patterns: (pattern number, step); also a slide's key.
struct StepRef {
  uint8_t pattern = 0;
  uint32_t step = 0;
  auto operator<=>(const StepRef&) const = default;
};

// Where the song plays a step.
struct Place {
  uint64_t voice = 0;
  uint32_t tick = 0;
  bool operator==(const Place&) const = default;
};

// A slide that stays as it was, with the reason: `at` (with `at_step`, the pattern step played
// there) the place the reason is about, none for the slide's own start place.
struct Left {
  std::optional<Place> at;
  std::string why;
  std::vector<Place> others;
  std::optional<StepRef> at_step{};
  bool operator==(const Left&) const = default;
};

using Command = std::array<uint8_t, 3>;

struct SlideEnd {
  StepRef step;
  Command command{};  // the end point's "BND" with its p1 and p2
  bool operator==(const SlideEnd&) const = default;
};

// What the slide does at one place.
struct SlideFacts {
  std::optional<SlideEnd> end;
  std::optional<Command> further;
  std::optional<StepRef> further_a, further_b;
  uint8_t pitch_context = 0;
  bool operator==(const SlideFacts&) const = default;
};

struct SlidePlaceFacts {
  Place place;
  std::variant<Left, SlideFacts> what;
};

// The result for one slide: a Left or the accepted facts.
using SlideCheck = std::variant<Left, SlideFacts>;

using OtherPlaces = std::map<std::pair<StepRef, StepRef>, std::vector<Place>>;

inline constexpr const char* kDifferentEnds = "it ends on different steps where the song plays it";
inline constexpr const char* kPitchContexts = "its clip plays it in more than one pitch context";
inline constexpr const char* kEndElsewhere = "its end falls on a step the song also plays where it does not arrive";

// One slide's check over its places in order (at least one); `others` the other-places map.
SlideCheck check_slide(const StepRef& key, const std::vector<SlidePlaceFacts>& places, const OtherPlaces& others);
// Every slide's check, in key order.
std::vector<std::pair<StepRef, SlideCheck>> check_clip_pitch_context(
    const std::map<StepRef, std::vector<SlidePlaceFacts>>& slides, const OtherPlaces& others);

// The places of `playing` (that play the end step) not in `arriving`, in order, repeats kept.
std::vector<Place> others_at_end(const std::vector<Place>& playing, const std::vector<Place>& arriving);

// The non-empty point lists of the accepted slides, in key order. A slide without a check is an
// internal fault of the analysis and refused.
template <class Point>
morvane::Result<std::vector<std::vector<Point>>> accepted_point_lists(
    const std::vector<StepRef>& keys, const std::map<StepRef, SlideCheck>& checks,
    const std::function<std::vector<Point>(const SlideFacts&)>& points_for_slide) {
  std::vector<std::vector<Point>> out;
  for (const StepRef& k : keys) {
    auto it = checks.find(k);
    if (it == checks.end()) return morvane::fail("a slide has no check");
    if (const SlideFacts* f = std::get_if<SlideFacts>(&it->second)) {
      auto pts = points_for_slide(*f);
      if (!pts.empty()) out.push_back(std::move(pts));
    }
  }
  return out;
}

// The lane events that move a step's command to the voice's lane at every place, or none when
// one place cannot take it (a tick past 65,535, or an event already on the voice's or the Global
// lane at that tick).
std::optional<std::vector<std::pair<std::size_t, LaneEvent>>> lane_moves(const std::vector<Place>& places,
                                                                         const Song& song, const Command& command);

// The ticks of a lane's "VBC", "FX.", "VIB" and "BND" events (kinds 8, 11, 14, 15).
std::set<uint16_t> lane_stop_ticks(const std::vector<LaneEvent>& events);

// The best (distance, magnitude, bend value) over bend values first..last: the frequency register
// value of the note bent by b (`frequency_of(b)`, rounded and held to 1..65,535) nearest the target,
// the smaller bend on equal distances, the earlier on equal candidates.
using Candidate = std::tuple<uint32_t, uint32_t, int32_t>;
Candidate nearest_bend_value(const std::function<double(int32_t)>& frequency_of, uint32_t target, int32_t first,
                             int32_t last, Candidate best);

// The largest of `start` and every voice's visible span end.
uint32_t song_end_tick(const Song& song, uint32_t start);

}  // namespace slides
