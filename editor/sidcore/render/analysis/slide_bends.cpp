/*
 * Replaces portamento and glide slides in a song's patterns with bend dots, using the voice
 * frequencies given per frame. slides_to_bends walks the voices' steps, finds where each slide
 * starts and ends, and records an outcome per place: a conversion or a reason to leave it. The
 * outcomes are reduced to one fate per pattern step, since places that play a step share its cell,
 * and reasons then spread along linked slides until nothing changes. The edit functions read that
 * result: convert_at follows one voice's places, convert_slides goes by fates, and both write to a
 * copy of the song through apply_slide_edits.
 */
#include "sidcore/render/analysis/slide_bends.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <set>

#include "sidcore/pack3/builders/bend.h"
#include "sidcore/render/analysis/slide_lines.h"
#include "sidcore/tables/freq.h"

namespace slides {
namespace {

using Places = std::vector<Place>;

struct StepRefHash {
  std::size_t operator()(const StepRef& r) const noexcept { return std::size_t(r.pattern) << 32 ^ r.step; }
};
using PlaceIndex = std::unordered_map<StepRef, Places, StepRefHash>;

// A note byte of 0 or above NOTE_MAX is not a note, so such a step neither restarts the pitch nor
// ends a slide by itself.
bool has_note(const VoiceStep& s) { return s.bytes.note >= 1 && s.bytes.note <= PatternStep::NOTE_MAX; }
bool tied(const VoiceStep& s) { return has_note(s) && (s.bytes.flags & PatternStep::TIE); }
// TIE wins over GLIDE: a note with both flags counts as tied and not as a glide.
bool glides_in(const VoiceStep& s) {
  return has_note(s) && (s.bytes.flags & PatternStep::GLIDE) && !(s.bytes.flags & PatternStep::TIE);
}
// p1 of 1 to 3 starts a slide; walk() passes p1 - 1 as the kind, so kind 0 rises, 1 falls and 2
// heads for the sounding note. An "FX." with p1 of 0 is no slide but does stop one.
bool fx_slide(const PatternCommand& c) { return c.kind == CMD_FX && c.p1 >= 1 && c.p1 <= 3; }
// A step with note 40 and transpose -3 gives 37, or 40 if NO_TRANSPOSE is set. The sum can leave
// 0..127; freq_of folds it back.
int pitch_of(const VoiceStep& s) {
  return (s.bytes.flags & PatternStep::NO_TRANSPOSE) ? s.bytes.note : s.bytes.note + s.transpose;
}
StepRef ref_of(const VoiceStep& s) { return {s.pattern, s.step}; }

// Commands that may give their step to an end dot by moving to the voice's lane.
bool movable(uint8_t kind) {
  return kind == CMD_MRK || kind == CMD_ADS || kind == CMD_CTO || kind == CMD_AD || kind == CMD_SR ||
         kind == CMD_RPT || kind == CMD_ARP;
}

// Gives a reason without a place. Use left_at when a particular step is to blame, so that the
// report can point to it.
Left left_here(const char* why) { return Left{std::nullopt, why, {}, std::nullopt}; }
Left left_at(uint64_t voice, const VoiceStep& s, const char* why) {
  return Left{Place{voice, s.tick}, why, {}, ref_of(s)};
}

// Walks one voice from its first step to its last. The walk state carries over from step to step,
// so slides must be handled in step order. The reference members need the caller's data to outlive
// the walk.
struct Voice {
  const Song& song;
  const std::unordered_map<uint32_t, std::size_t>& first;
  const std::vector<std::array<uint32_t, 3>>& freqs;
  const std::vector<uint32_t>& table;
  const PlaceIndex& index;
  // Per frame: its tick, the first frame of its run of frames at that tick and the run's length.
  const std::vector<uint32_t>& frame_tick;
  const std::vector<std::size_t>& run_first;
  const std::vector<std::size_t>& run_len;
  uint64_t v = 0;
  std::vector<VoiceStep> steps;
  std::set<uint16_t> lane_ticks;
  SlidePlaces& places;

  // Walk state.
  bool sounded = false;
  int pitch = 0;
  // Lower bound when looking for dots that belong to the sounding note.
  uint32_t note_tick = 0;
  // Why an earlier slide on the sounding note was left. A later slide without its own note starts
  // wherever that one ended, so it is left for this reason too.
  std::optional<std::string> pending{};
  std::set<uint32_t> dot_ticks{};
  std::optional<StepRef> glide_key{};  // the glide handled as a slide on the sounding note
  // The last slide on the voice when converted: its end dot's reference note and value.
  std::optional<std::pair<int, int32_t>> last_end{};

  std::optional<uint32_t> freq_of(int p) const {
    // Keeps the low seven bits, so pitch -1 reads entry 127 and pitch 130 reads entry 2. A table
    // shorter than 128 entries can still lack the entry.
    const std::size_t i = std::size_t(p) & 127;
    if (i >= table.size()) return std::nullopt;
    return table[i];
  }
  // The voice's frequency in the frame before the tick's first frame; none when unplayed.
  std::optional<uint32_t> freq_before(uint32_t tick, bool* at_run_start = nullptr) const {
    const auto f = first.find(tick);
    if (f == first.end() || f->second >= freqs.size()) return std::nullopt;
    if (at_run_start) *at_run_start = f->second == 0;
    // Frame 0 has no frame before it, so its own frequency is returned and at_run_start tells the
    // caller that nothing was measured ahead of the tick.
    return freqs[f->second > 0 ? f->second - 1 : 0][v];
  }

  // A step may take the end dot: its command is empty or an "FX." below 4, or it moves to the
  // voice's lane at every place the song plays the step.
  std::optional<std::vector<std::pair<std::size_t, LaneEvent>>> takes_dot(const VoiceStep& s) const {
    const PatternCommand& c = s.command;
    // An empty list means the step takes the dot with nothing to move, while nullopt means it
    // cannot take the dot at all.
    if (c.kind == CMD_NONE || (c.kind == CMD_FX && c.p1 < 4)) return std::vector<std::pair<std::size_t, LaneEvent>>{};
    if (!movable(c.kind)) return std::nullopt;
    const auto it = index.find(ref_of(s));
    const Places none;
    return lane_moves(it == index.end() ? none : it->second, song, Command{c.kind, c.p1, c.p2});
  }

  void record(const StepRef& key, SlidePlace place) { places[key].push_back(std::move(place)); }

  // One slide starting at step i; `kind` 3 is a glide with the "FX." slide that follows it.
  SlidePlace slide(std::size_t i, uint8_t kind) {
    // Checks run from cheap to costly and the first failure gives the reported reason, so
    // reordering them changes what the user reads. Only a slide that passes them all updates
    // dot_ticks and last_end.
    const VoiceStep& s = steps[i];
    SlidePlace place{v, s.tick, kind, left_here(kNoNoteBefore)};
    auto leave = [&](Left l) {
      place.outcome = std::move(l);
      return place;
    };
    if (!sounded) return place;
    const bool glide = kind == 3;
    // The slide begins on a freshly played note of its own. A glide also has a note, but it starts
    // from the previous note's frequency.
    const bool struck = !glide && has_note(s);
    std::optional<uint32_t> target;
    if (kind >= 2) {
      // walk() has already set pitch to this step's note if it has one, so for a glide the target
      // is the note glided to.
      target = freq_of(pitch);
      if (!target) return leave(left_here(kPastNoteTable));
    }
    // The slide is already at its target, so it needs no dots. An "FX." cell is emptied; a glide's
    // command cell is left as it is.
    auto on_its_note = [&]() {
      SlideConversion c;
      c.on_its_note = 1;
      if (!glide) c.start_cell = Command{0, 0, 0};
      place.outcome = c;
      return place;
    };
    uint32_t start = 0;
    bool expected = false;
    if (struck) {
      if (tied(s) || glides_in(s)) return leave(left_here(kOnTiedOrGliding));
      if (kind == 2) return on_its_note();
      const auto f = freq_of(pitch);
      if (!f) return leave(left_here(kPastNoteTable));
      // A struck note starts at its table frequency. The frame before it still holds whatever the
      // voice played earlier.
      start = *f;
      expected = true;
    } else {
      if (const auto f = freq_before(s.tick)) {
        // Without its own note the slide continues from the last measured frequency. If the tick
        // was never played, expected stays false, which skips the comparisons that need a known
        // start.
        start = *f;
        expected = true;
      }
      if (kind >= 2 && expected && start == *target) return on_its_note();
    }

    // What stops it.
    if (i + 1 >= steps.size()) return leave(left_here(kStillSliding));
    std::optional<std::size_t> stop;
    // Tells whether the stopping step itself may take the end dot. When it may not, stop_reason is
    // what gets reported if the step before it cannot take the dot either.
    bool room = false;
    const char* stop_reason = nullptr;
    for (std::size_t j = i + 1; j < steps.size() && !stop; ++j) {
      const VoiceStep& t = steps[j];
      const PatternCommand& c = t.command;
      // Lane ticks are 16 bits wide. Without the range test, tick 65541 would be cut to 5 and
      // match a lane event at tick 5.
      if (t.tick <= 0xFFFF && lane_ticks.count(uint16_t(t.tick))) {
        stop = j, room = false, stop_reason = kLaneStops;
      } else if (tied(t)) {
        // A tied note goes on from the current pitch, so it does not end the slide cleanly. Only
        // an "FX." or vibrato on it stops the slide, and only an "FX." with p1 of 0 leaves its
        // cell free for the dot.
        if (c.kind != CMD_FX && c.kind != CMD_VIB) return leave(left_at(v, t, kRunsIntoTie));
        stop = j;
        room = c.kind == CMD_FX && c.p1 == 0;
        stop_reason = kRunsIntoTie;
      } else if (c.kind == CMD_VIB) {
        stop = j, room = false, stop_reason = kRunsIntoVibrato;
      } else if (has_note(t) || c.kind == CMD_FX || c.kind == CMD_BND || c.kind == CMD_VBC) {
        stop = j, room = true;
      }
    }
    if (!stop) return leave(left_here(kStillSliding));

    // Tested after the search for a stop, so a slide that nothing ends reports kStillSliding even
    // when an earlier slide on the note was left.
    if (!struck && !glide && pending) return leave(Left{std::nullopt, *pending, {}, std::nullopt});

    // Arrival of a tone portamento or glide.
    std::size_t end = *stop;
    bool arrived = false;
    if (kind >= 2) {
      const uint32_t stop_tick = steps[*stop].tick;
      std::optional<uint32_t> arrive_tick;
      if (const auto f0 = first.find(s.tick); f0 != first.end())
        for (std::size_t g = f0->second; g < freqs.size() && frame_tick[g] <= stop_tick; ++g)
          if (freqs[g][v] == *target) {
            const std::size_t k = g - run_first[g], n = run_len[g];
            // An arrival in the first half of a tick's frames counts for that tick, a later one
            // for the next. With 6 frames, k = 2 gives 2 * 3 <= 6 and stays, while k = 3 gives 8 >
            // 6 and moves on.
            arrive_tick = 2 * (k + 1) <= n ? frame_tick[g] : frame_tick[g] + 1;
            break;
          }
      if (arrive_tick) {
        // The end must lie after the start, even if the target is reached within the slide's first
        // tick.
        const uint32_t at = std::max(*arrive_tick, s.tick + 1);
        // Takes the first step at or after the arrival that is still before the stop. If there is
        // none, the stop remains the end and the measured frequency is used.
        for (std::size_t j = i + 1; j < *stop; ++j)
          if (steps[j].tick >= at) {
            end = j, room = true, arrived = true;
            break;
          }
      }
    }

    // End step and lane moves.
    SlideConversion c;
    bool on_stop = true;
    auto moves = room ? takes_dot(steps[end]) : std::nullopt;
    if (!moves) {
      const VoiceStep& e = steps[end];
      // Second choice: the step before the end, provided it is exactly one tick earlier and is not
      // the slide's own start step. With the start at step 4 and the end at step 6, step 5 may
      // take the dot.
      if (end >= 1 && end - 1 > i && steps[end - 1].tick + 1 == e.tick) moves = takes_dot(steps[end - 1]);
      if (!moves) return leave(left_at(v, e, room ? kAnotherCommand : stop_reason));
      --end;
      // The dot now sits ahead of the stop, so the stop's note is not its reference and a slide
      // starting there keeps its own cell.
      on_stop = false;
    }
    c.lane_moves = std::move(*moves);
    const VoiceStep& e = steps[end];

    // End frequency.
    bool run_start = false;
    const auto measured = freq_before(e.tick, &run_start);
    if (!measured || run_start) return leave(left_here(kPastFirstPass));
    // On arrival the exact target is used, since the frame before the end step may not have
    // reached it yet.
    const uint32_t end_freq = arrived ? *target : *measured;
    if (expected && end_freq == start) return leave(left_here(kDoesNotMove));
    // A rising slide that ends below its start, or a falling one that ends above it, has run past
    // the end of the frequency range. A dot would travel the other way.
    if ((kind == 0 && end_freq < start) || (kind == 1 && end_freq > start))
      return leave(left_here(kWraps));
    // A move of 0x7F00 (32512) or more is left. For a glide or tone portamento the distance is
    // only known when the start was measured.
    if ((kind <= 1 || expected) && (end_freq > start ? end_freq - start : start - end_freq) >= 0x7F00)
      return leave(left_here(kHalfRegister));

    // The end dot, from the reference note.
    const bool from_end_note = on_stop && has_note(e);
    const int ref = from_end_note ? pitch_of(e) : pitch;
    if (!freq_of(ref)) return leave(left_here(kPastNoteTable));
    const int32_t value = fit_bend_value(table, int32_t(table.size()), uint8_t(ref & 127), end_freq);
    c.has_end_dot = true;
    c.end_step = ref_of(e);
    // The value is stored high byte first: 300 becomes 1 and 44, and -1 becomes 255 and 255.
    c.end_dot = Command{CMD_BND, uint8_t(value >> 8), uint8_t(value & 0xFF)};
    c.end_tick = e.tick;
    // The end dot overwrites the cell of the slide that starts there, so this slide can only be
    // converted together with that one.
    if (on_stop && fx_slide(e.command) && !arrived) c.runs_into = ref_of(e);

    // The start dot, in place of the "FX.".
    if (!glide) {
      int32_t from = 0;
      const auto dot = dot_ticks.lower_bound(note_tick);
      // The start dot repeats the previous slide's end value if a dot already lies on this note
      // and that value was measured from the same pitch. Otherwise it is 0, the plain note. When
      // one slide runs into another, both therefore normally write the same cell.
      if (dot != dot_ticks.end() && *dot <= s.tick && last_end && last_end->first == pitch) {
        const int32_t r = last_end->second;
        // An end value whose high byte does not fit a signed byte cannot be repeated in a cell, so
        // the start falls back to 0.
        if ((r >> 8) >= -128 && (r >> 8) <= 127) from = r;
      }
      c.start_cell = Command{CMD_BND, uint8_t(from >> 8), uint8_t(from & 0xFF)};
      // Added only after the lookup above, or this slide would find its own start dot and take it
      // for an earlier one.
      dot_ticks.insert(s.tick);
      if (glide_key) c.follows = glide_key;
    }
    dot_ticks.insert(e.tick);
    last_end = std::make_pair(ref, value);
    place.outcome = std::move(c);
    return place;
  }

  void walk() {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const VoiceStep& s = steps[i];
      const StepRef key = ref_of(s);
      if (has_note(s)) {
        const bool before = sounded;  // a glide slides from a note sounded before it
        sounded = true;
        pitch = pitch_of(s);
        note_tick = s.tick;
        // Slides after a gliding note are left by default. The code below lifts this when the
        // glide itself can be handled as a slide.
        pending = glides_in(s) ? std::optional<std::string>(kGlideOnItsNote) : std::nullopt;
        glide_key.reset();
        // A glide is a slide here only when an "FX." slide follows it on its note before any dot.
        if (glides_in(s) && s.command.kind != CMD_FX) {
          bool followed = false;
          for (std::size_t j = i + 1; j < steps.size(); ++j) {
            // A new note or an existing dot ends the glide's reach, so a later "FX." no longer
            // belongs to it.
            if (has_note(steps[j]) || steps[j].command.kind == CMD_BND) break;
            if (fx_slide(steps[j].command)) {
              followed = true;
              break;
            }
          }
          if (followed) {
            pending.reset();
            // Lets slide() refuse a glide that has no earlier note to start from. It is set back
            // before settle_walk, which stores a reason only for a sounding voice.
            sounded = before;
            SlidePlace p = slide(i, 3);
            sounded = true;
            settle_walk(p, true);
            if (p.conversion()) glide_key = key;
            record(key, std::move(p));
          }
        }
      }
      if (s.command.kind == CMD_BND) dot_ticks.insert(s.tick);
      if (fx_slide(s.command)) {
        SlidePlace p = slide(i, uint8_t(s.command.p1 - 1));
        settle_walk(p, false);
        record(key, std::move(p));
      }
    }
  }

  // A left slide passes its reason to later slides on the note; a converted one clears it.
  void settle_walk(const SlidePlace& p, bool glide) {
    if (p.left()) {
      if (sounded) pending = glide ? kFollowsLeftGlide : kFollowsLeftPortamento;
      last_end.reset();
    } else {
      pending.reset();
      // A slide already on its note writes no end dot, so the next start dot has no value to
      // repeat.
      if (!p.conversion()->has_end_dot) last_end.reset();
    }
  }
};

}  // namespace

// Finds the bend value whose frequency is nearest to freq, counted from the given note. The
// logarithm gives a guess at 3072 units per octave, so twice the note's frequency gives 3072; the
// values within 400 of it are then tried through bend_value_at, which has the final say.
int32_t fit_bend_value(const std::vector<uint32_t>& table, int32_t top_note, uint8_t note, uint32_t freq) {
  // A zero frequency, or a missing or zero table entry, is replaced by 1 so that the ratio and its
  // logarithm stay finite.
  const double f = freq == 0 ? 1.0 : double(freq);
  const uint32_t r0 = note < table.size() ? table[note] : 0;
  const double r = r0 == 0 ? 1.0 : double(r0);
  const double guess = std::round(3072.0 * std::log2(f / r));
  int32_t g = 0;
  if (std::isfinite(guess))
    g = int32_t(std::clamp(guess, double(std::numeric_limits<int32_t>::min()),
                           double(std::numeric_limits<int32_t>::max())));
  // The sum is done in 64 bits because the guess may already sit at the edge of the 32-bit range.
  const int32_t lo = int32_t(std::max<int64_t>(int64_t(g) - 400, std::numeric_limits<int32_t>::min()));
  const int32_t hi = int32_t(std::min<int64_t>(int64_t(g) + 400, std::numeric_limits<int32_t>::max()));
  auto at = [&](int32_t b) { return bend::bend_value_at(table, top_note, note, b); };
  const Candidate none{std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max(), 0};
  return std::get<2>(nearest_bend_value(at, freq, lo, hi, none));
}

SlideBends slides_to_bends(const Song& song, const std::unordered_map<uint32_t, std::size_t>& first,
                           const std::vector<std::array<uint32_t, 3>>& freqs) {
  SlideBends out;
  const pack3::FrequencyTable ft = pack3::song_frequency_table(song.params);
  std::vector<uint32_t> table;
  for (std::size_t n = 0; n < std::min<std::size_t>(ft.note_count, ft.lo.size()); ++n) table.push_back(ft.entry(n));

  // Each frame's tick, from the first frames (recorded in tick order).
  std::vector<uint32_t> frame_tick(freqs.size(), 0);
  {
    std::vector<std::pair<std::size_t, uint32_t>> starts;
    for (const auto& [tick, frame] : first)
      if (frame < freqs.size()) starts.push_back({frame, tick});
    // The map has no order, so the starts are sorted by frame. Each start then owns the frames up
    // to the next one: starts at frames 0 and 6 in 10 frames give 0..5 the first tick and 6..9 the
    // second.
    std::sort(starts.begin(), starts.end());
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::size_t to = k + 1 < starts.size() ? starts[k + 1].first : freqs.size();
      for (std::size_t g = starts[k].first; g < to; ++g) frame_tick[g] = starts[k].second;
    }
  }
  std::vector<std::size_t> run_first(freqs.size(), 0), run_len(freqs.size(), 0);
  // Every frame learns where its tick's run begins and how long it is. In that example frames 6..9
  // get run_first 6 and run_len 4.
  for (std::size_t g = 0; g < freqs.size();) {
    std::size_t h = g;
    while (h < freqs.size() && frame_tick[h] == frame_tick[g]) ++h;
    for (std::size_t k = g; k < h; ++k) run_first[k] = g, run_len[k] = h - g;
    g = h;
  }

  std::array<std::vector<VoiceStep>, 3> steps;
  PlaceIndex index;
  // The index must cover all voices before any walk starts, because takes_dot asks for every place
  // that plays a step, including those on other voices.
  for (std::size_t v = 0; v < VOICES; ++v) {
    steps[v] = voice_steps(song, v);
    for (const VoiceStep& s : steps[v]) index[ref_of(s)].push_back(Place{v, s.tick});
  }
  for (std::size_t v = 0; v < VOICES; ++v) {
    Voice w{song, first, freqs, table, index, frame_tick, run_first, run_len, v, std::move(steps[v]),
            lane_stop_ticks(song.automation[v]), out.places};
    w.walk();
  }

  // End conflicts: per key and end step, where the song plays the end step without this slide.
  for (const auto& [key, list] : out.places) {
    std::map<StepRef, Places> groups;
    for (const SlidePlace& p : list) {
      if (const SlideConversion* c = p.conversion()) {
        // Places left only because of the end step's command are counted as arriving too, so they
        // are not listed as conflicts for that step.
        if (c->has_end_dot) groups[c->end_step].push_back(Place{p.voice, c->end_tick});
      } else if (const Left* l = p.left(); l->why == kAnotherCommand && l->at && l->at_step) {
        groups[*l->at_step].push_back(*l->at);
      }
    }
    for (const auto& [end, arriving] : groups) {
      const auto it = index.find(end);
      out.end_conflicts[{key, end}] = others_at_end(it == index.end() ? Places{} : it->second, arriving);
    }
  }
  for (const auto& [key, list] : out.places) out.fates[key] = fate_of(key, list, out.end_conflicts);
  // Repeats because reasons travel along chains: if A runs into B and B into C, and C is left, B
  // falls first and then A. Fates only change from converted to left, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& [key, fate] : out.fates) {
      if (!fate.converted()) continue;
      const auto& list = out.places.at(key);
      // The first place is enough: fate_of has already checked that all places of a converted key
      // agree on runs_into and follows.
      if (auto r = inherited_reason(out.fates, key, list.front())) {
        fate.left = Left{std::nullopt, r->second, {}, std::nullopt};
        changed = true;
      }
    }
  }
  return out;
}

SlideFate fate_of(const StepRef& key, const std::vector<SlidePlace>& places, const OtherPlaces& end_conflicts) {
  // One left place leaves the key everywhere, since the edit would change the shared step for all
  // its places. This pass also makes the later uses of conversion() valid.
  for (const SlidePlace& p : places)
    if (const Left* l = p.left()) return SlideFate{*l};
  if (places.empty()) return SlideFate{left_here(kNotMeasured)};
  const SlideConversion& a = *places.front().conversion();
  for (const SlidePlace& p : places) {
    const SlideConversion& b = *p.conversion();
    // Differing ends are checked over all places first, so they are reported as such and not as a
    // pitch difference.
    if (a.has_end_dot != b.has_end_dot || (a.has_end_dot && a.end_step != b.end_step))
      return SlideFate{left_here(kDifferentEnds)};
  }
  for (const SlidePlace& p : places) {
    const SlideConversion& b = *p.conversion();
    if (a.start_cell != b.start_cell || a.on_its_note != b.on_its_note || (a.has_end_dot && a.end_dot != b.end_dot) ||
        a.runs_into != b.runs_into || a.follows != b.follows)
      return SlideFate{left_here(kPitchContexts)};
  }
  if (a.has_end_dot) {
    const auto it = end_conflicts.find({key, a.end_step});
    // The song also plays the end step where this slide does not arrive, and the dot would bend
    // the note there.
    if (it != end_conflicts.end() && !it->second.empty())
      return SlideFate{Left{Place{places.front().voice, a.end_tick}, kEndElsewhere, it->second, a.end_step}};
  }
  return SlideFate{};
}

std::optional<std::pair<StepRef, std::string>> inherited_reason(const SlideFates& fates, const StepRef& key,
                                                                const SlidePlace& first) {
  const SlideConversion* c = first.conversion();
  if (!c) return std::nullopt;
  auto converted = [&](const StepRef& k) {
    // A link to a key without a fate counts as not converted, so the slide that depends on it is
    // left.
    const auto it = fates.find(k);
    return it != fates.end() && it->second.converted();
  };
  if (c->runs_into && !converted(*c->runs_into)) return std::make_pair(key, std::string(kRunsIntoLeft));
  if (c->follows && !converted(*c->follows)) return std::make_pair(key, std::string(kFollowsLeftGlide));
  return std::nullopt;
}

// ---- Edits ----------------------------------------------------------------------------------

namespace {

const SlidePlace* first_place(const SlideBends& b, const StepRef& key) {
  const auto it = b.places.find(key);
  return it == b.places.end() || it->second.empty() ? nullptr : &it->second.front();
}
bool converted(const SlideBends& b, const StepRef& key) {
  const auto it = b.fates.find(key);
  return it != b.fates.end() && it->second.converted();
}

void write_cell(Song& song, const StepRef& at, const Command& cell) {
  if (at.step >= song.pattern_step_count(at.pattern)) return;
  auto& cmds = song.cmds[at.pattern];
  const std::size_t need = (std::size_t(at.step) + 1) * CMD_BYTES;
  // A command array may be shorter than its pattern. It is grown to the full pattern with zeros
  // before the write; steps past the pattern's end are ignored.
  if (cmds.size() < need) cmds.resize(std::size_t(song.pattern_step_count(at.pattern)) * CMD_BYTES, 0);
  std::copy(cell.begin(), cell.end(), cmds.begin() + std::ptrdiff_t(at.step * CMD_BYTES));
}

}  // namespace

std::vector<DotMark> clip_slides(const SlideBends& bends) {
  std::vector<DotMark> out;
  auto add = [&](const DotMark& m) {
    for (const DotMark& o : out)
      if (o.dot == m.dot) return;
    out.push_back(m);
  };
  // End dots are added in the first pass and start dots in the second. add() keeps the first mark
  // for a step, so where two slides meet the end dot is the one listed. Glides are skipped.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [key, fate] : bends.fates) {
      if (!fate.converted()) continue;
      const SlidePlace* p = first_place(bends, key);
      if (!p || p->kind == 3) continue;
      const SlideConversion* c = p->conversion();
      if (!c) continue;
      if (pass == 0 && c->has_end_dot) add({key, c->end_step, c->end_dot});
      if (pass == 1 && c->start_cell && !c->on_its_note) add({key, key, *c->start_cell});
    }
  return out;
}

std::optional<SlideEdit> converted_dots(const SlideBends& bends, const StepRef& key) {
  if (!converted(bends, key)) return std::nullopt;
  const SlidePlace* p = first_place(bends, key);
  if (!p || !p->conversion()) return std::nullopt;
  return SlideEdit{key, *p->conversion()};
}

std::optional<SlideReport> fate_and_place(const SlideBends& bends, const StepRef& key) {
  const SlidePlace* p = first_place(bends, key);
  if (!p) return std::nullopt;
  SlideReport r{key, p->voice, p->tick, p->kind, std::nullopt, 0};
  // The fate's reason comes before the place's own outcome: a place may convert by itself while
  // its key is left because of another place or a linked slide.
  const auto it = bends.fates.find(key);
  if (it != bends.fates.end() && it->second.left)
    r.left = it->second.left;
  else if (const SlideConversion* c = p->conversion())
    r.end_tick = c->end_tick;
  return r;
}

// Converts by the outcomes of single places on one voice, without asking for the keys' fates. It
// is all or nothing: the first slide that must be left ends the call with its reason and no song.
std::variant<Song, Left> convert_at(const SlideBends& bends, const Song& song, uint64_t voice,
                                    const std::vector<SlideStart>& starts) {
  std::deque<SlideStart> work(starts.begin(), starts.end());
  std::set<StepRef> handled;
  std::vector<SlideEdit> edits;
  while (!work.empty()) {
    const SlideStart e = work.front();
    work.pop_front();
    // Each key is edited once, which also stops links that lead back to a key already handled.
    if (!handled.insert(e.key).second) continue;
    const auto it = bends.places.find(e.key);
    const SlidePlace* place = nullptr;
    if (it != bends.places.end())
      for (const SlidePlace& p : it->second)
        if (p.voice == voice && p.tick == e.tick) {
          place = &p;
          break;
        }
    if (!place) return Left{Place{voice, e.tick}, kNotMeasured, {}, e.key};
    if (const Left* l = place->left()) {
      Left r = *l;
      // A reason without a place gets the slide's own start, so the caller can always show where
      // it applies.
      if (!r.at) r.at = Place{voice, e.tick}, r.at_step = e.key;
      return r;
    }
    const SlideConversion& c = *place->conversion();
    if (c.has_end_dot) {
      const auto conflict = bends.end_conflicts.find({e.key, c.end_step});
      if (conflict != bends.end_conflicts.end() && !conflict->second.empty())
        return Left{Place{voice, c.end_tick}, kEndElsewhere, conflict->second, c.end_step};
    }
    // The slide that begins on the end step starts at the end dot's tick, which picks out its
    // place on this voice.
    if (c.runs_into) work.push_back({*c.runs_into, c.end_tick});
    if (c.follows) {
      const auto g = bends.places.find(*c.follows);
      std::optional<uint32_t> latest;
      if (g != bends.places.end())
        for (const SlidePlace& p : g->second)
          if (p.voice == voice && p.tick < e.tick && (!latest || p.tick > *latest)) latest = p.tick;
      if (latest) work.push_back({*c.follows, *latest});
    }
    edits.push_back({e.key, c});
  }
  // Puts the edits in key order, the same order convert_slides gets from its set, so both write
  // shared cells in the same sequence.
  std::stable_sort(edits.begin(), edits.end(), [](const SlideEdit& a, const SlideEdit& b) { return a.first < b.first; });
  Song copy = song;
  apply_slide_edits(copy, edits);
  return copy;
}

std::pair<Song, std::vector<SlideReport>> convert_slides(const SlideBends& bends, const Song& song,
                                                         const std::vector<StepRef>& keys) {
  std::set<StepRef> reached;
  std::deque<StepRef> work;
  for (const StepRef& k : keys)
    if (reached.insert(k).second) work.push_back(k);
  while (!work.empty()) {
    const StepRef k = work.front();
    work.pop_front();
    // A slide that is left does not pull in its links, but it stays in reached and so still
    // appears in the report.
    if (!converted(bends, k)) continue;
    const SlidePlace* p = first_place(bends, k);
    const SlideConversion* c = p ? p->conversion() : nullptr;
    if (!c) continue;
    for (const auto& link : {c->runs_into, c->follows})
      if (link && reached.insert(*link).second) work.push_back(*link);
  }
  std::vector<SlideEdit> edits;
  std::vector<SlideReport> report;
  for (const StepRef& k : reached) {
    if (auto e = converted_dots(bends, k)) edits.push_back(std::move(*e));
    if (auto r = fate_and_place(bends, k)) report.push_back(std::move(*r));
  }
  Song copy = song;
  apply_slide_edits(copy, edits);
  return {std::move(copy), std::move(report)};
}

void apply_slide_edits(Song& song, const std::vector<SlideEdit>& edits) {
  // Cleared cells go first. When a slide runs into one that is already on its note, both write the
  // same step, and the end dot must survive the clearing.
  for (const auto& [key, c] : edits)
    if (c.on_its_note && c.start_cell) write_cell(song, key, *c.start_cell);
  for (const auto& [key, c] : edits) {
    if (c.start_cell && !c.on_its_note) write_cell(song, key, *c.start_cell);
    if (c.has_end_dot) write_cell(song, c.end_step, c.end_dot);
  }
  for (const auto& [key, c] : edits)
    for (const auto& [lane, ev] : c.lane_moves) {
      if (lane >= AUTOMATION_LANES) continue;
      auto& events = song.automation[lane];
      // Inserts before the first event at the same or a later tick. A lane in tick order stays so,
      // and the moved command comes ahead of events already at its tick.
      const auto at = std::find_if(events.begin(), events.end(), [&](const LaneEvent& e) { return e.tick >= ev.tick; });
      events.insert(at, ev);
    }
}

std::ostream& operator<<(std::ostream& os, const Left& left) {
  os << "Left{why: \"" << left.why << "\", at: ";
  if (left.at) {
    os << "(voice " << left.at->voice << ", tick " << left.at->tick;
    if (left.at_step) os << ", pattern " << int(left.at_step->pattern) << ", step " << left.at_step->step;
    os << ")";
  } else {
    os << "none";
  }
  os << ", others: [";
  for (std::size_t i = 0; i < left.others.size(); ++i)
    os << (i ? ", " : "") << "(voice " << left.others[i].voice << ", tick " << left.others[i].tick << ")";
  return os << "]}";
}

void PrintTo(const Left& left, std::ostream* os) { *os << left; }

}  // namespace slides
