// A line of MIDI notes onto one voice's steps: chords struck together, notes that the grid
// puts on a taken step moved on or left out, each note taking over from the one before.
#include <algorithm>
#include <cmath>

#include "sidcore/import/midi.h"

namespace import::midi {

ChordMode chord_mode_of(const MidiImportOptions& o, std::size_t part) {
  const uint8_t m = part < o.chord_modes.size() ? o.chord_modes[part] : 0;
  return m == 1 ? ChordMode::Lowest : m == 2 ? ChordMode::Arpeggio : ChordMode::Top;
}

double Scale::place(uint32_t tick) const {
  return double(tick) * double(grid) / double(ticks_per_beat) - double(offset);
}

int64_t round_step(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r >= 9223372036854775807.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(r);
}

namespace {

struct Onset {
  int64_t step = 0;
  double first = 0;
  std::vector<std::pair<uint8_t, int64_t>> notes;  // key, end step
};

int64_t at_least_next(int64_t e, int64_t p) { return std::max(e, p == INT64_MAX ? p : p + 1); }

}  // namespace

std::vector<StepEvent> place_on_grid(const std::vector<MidiNote>& notes, const Scale& scale,
                                     ChordMode mode, uint32_t& dropped) {
  std::vector<int64_t> steps(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) steps[i] = round_step(scale.place(notes[i].start));
  std::vector<Onset> onsets;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double x = scale.place(notes[i].start);
    const int64_t s = steps[i];
    const int64_t e = round_step(scale.place(notes[i].end));
    const uint8_t key = notes[i].key;
    int64_t open_at = s;
    if (!onsets.empty()) {
      Onset& last = onsets.back();
      if (x - last.first <= 0.25) {
        last.notes.push_back({key, at_least_next(e, last.step)});
        continue;
      }
      if (s <= last.step) {
        // The notes are in start order, so their steps do not fall: the first later step
        // above this onset's is found by bisection.
        const auto it = std::upper_bound(steps.begin() + std::ptrdiff_t(i) + 1, steps.end(), last.step);
        if (last.step == INT64_MAX || (it != steps.end() && *it == last.step + 1)) {
          ++dropped;
          continue;
        }
        open_at = last.step + 1;
      }
    }
    Onset o;
    o.step = open_at;
    o.first = x;
    o.notes.push_back({key, at_least_next(e, open_at)});
    onsets.push_back(std::move(o));
  }
  std::vector<StepEvent> out;
  out.reserve(onsets.size());
  std::vector<std::pair<uint8_t, int64_t>> sounding;
  const bool arp = mode == ChordMode::Arpeggio;
  for (const Onset& o : onsets) {
    const int64_t S = o.step;
    std::vector<uint8_t> keys;
    int64_t E = INT64_MIN;
    for (const auto& [k, end] : o.notes) keys.push_back(k), E = std::max(E, end);
    if (arp) {
      std::erase_if(sounding, [&](const auto& n) { return n.second <= S; });
      for (const auto& [k, end] : sounding) keys.push_back(k), E = std::max(E, end);
      // One entry a key, the latest end kept: the list stays within the 128 keys however
      // many notes are held.
      for (const auto& [k, end] : o.notes) {
        auto held = std::find_if(sounding.begin(), sounding.end(), [&](const auto& n) { return n.first == k; });
        if (held == sounding.end()) sounding.push_back({k, end});
        else held->second = std::max(held->second, end);
      }
    }
    // A key struck twice in one chord sounds once: the second note is counted as dropped.
    std::vector<uint8_t> struck;
    for (const auto& n : o.notes) struck.push_back(n.first);
    std::sort(struck.begin(), struck.end());
    dropped += uint32_t(struck.end() - std::unique(struck.begin(), struck.end()));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const uint32_t V = uint32_t(keys.size());
    StepEvent ev;
    ev.step = S;
    if (mode == ChordMode::Lowest) {
      ev.key = keys.front();
      dropped += V - 1;
    } else if (arp && V >= 2) {
      ev.key = keys.front();
      for (uint8_t k : keys) ev.intervals.push_back(uint8_t(std::min(k - keys.front(), 63)));
    } else {
      ev.key = keys.back();
      dropped += V - 1;
    }
    if (!out.empty()) out.back().end = std::min(out.back().end, S);
    ev.end = at_least_next(E, S);
    out.push_back(std::move(ev));
  }
  return out;
}

}  // namespace import::midi
