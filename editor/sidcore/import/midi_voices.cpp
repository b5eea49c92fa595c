// The parts given to the voices: a part on one voice goes to it whole; a part on two or three
// voices is split into lines that keep to their voices, the outer notes kept first.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sidcore/import/midi.h"

namespace import::midi {
namespace {

// The end of a voice that has not played yet: it passes every test for being free, and isfinite
// leaves it out of the idle cost.
constexpr double kNever = -std::numeric_limits<double>::infinity();

// Tries every way to give the keys, highest first, to free slots in rising order, so a higher note
// gets a lower slot number. pick is a shared stack, pushed and popped around the recursion. Only a
// strictly lower cost replaces best, so the first assignment found wins a tie.
void choose(const std::vector<uint8_t>& keys, const std::vector<std::size_t>& free_slots,
            const std::vector<SplitSlot>& slots, const std::vector<double>& ranks, double G,
            std::size_t k, std::size_t from, std::vector<std::size_t>& pick, double cost,
            std::vector<std::size_t>& best, double& best_cost) {
  const std::size_t i = pick.size();
  if (i == keys.size()) {
    if (cost < best_cost) best_cost = cost, best = pick;
    return;
  }
  const double key = keys[i];
  // The note's place among the busy centres and the kept keys.
  double j = 0;
  // ranks runs from high to low, so j counts the places from the top; equal keys share the first
  // match.
  for (std::size_t r = 0; r < ranks.size(); ++r)
    if (ranks[r] == key) {
      j = double(r);
      break;
    }
  const std::size_t R = ranks.size();
  // Stops while enough slots remain for the keys still to place.
  for (std::size_t f = from; f + (keys.size() - i) <= free_slots.size(); ++f) {
    const std::size_t v = free_slots[f];
    double c = std::abs(key - slots[v].centre);
    // Idle time adds up to 8, which favours the voice that fell silent last. A slot may end
    // slightly after G and still be free, hence the floor of 0.
    if (std::isfinite(slots[v].end)) c += std::min(std::max(G - slots[v].end, 0.0), 8.0);
    // Spreads the R sounding notes evenly over k voices, at 12 per voice of distance. With k = 3
    // and R = 2 the lower note belongs on voice 2, and voice 1 costs 12. R = 1 would divide by
    // zero.
    if (R != 1) c += 12.0 * std::abs(double(v) - j * double(k - 1) / double(R - 1));
    pick.push_back(v);
    choose(keys, free_slots, slots, ranks, G, k, f + 1, pick, cost + c, best, best_cost);
    pick.pop_back();
  }
}

}  // namespace

// Returns one slot index per key, in the order of the keys, or nothing when there are more keys
// than free slots.
std::vector<std::size_t> choose_voices(const std::vector<uint8_t>& kept_keys,
                                       const std::vector<std::size_t>& free_slots,
                                       const std::vector<SplitSlot>& slots,
                                       const std::vector<double>& ranks, double group_start) {
  std::vector<std::size_t> pick, best;
  double best_cost = std::numeric_limits<double>::infinity();
  choose(kept_keys, free_slots, slots, ranks, group_start, slots.size(), 0, pick, 0, best, best_cost);
  return best;
}

// Each assignment is a (voice, part) pair, and each yields one entry in the result. Notes must be
// sorted by start, as read_parts leaves them. dropped is added to, not reset.
std::vector<VoiceEvents> parts_to_voices(const MidiFile& file, const MidiImportOptions& options,
                                         const Scale& scale,
                                         const std::vector<std::pair<std::size_t, std::size_t>>& assignments,
                                         uint32_t& dropped) {
  std::vector<std::size_t> parts;
  for (const auto& a : assignments) parts.push_back(a.second);
  // A part given to several voices must be handled once, so duplicates are removed; unique needs
  // the sort.
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  std::vector<VoiceEvents> out;
  for (std::size_t part : parts) {
    std::vector<std::size_t> voices;
    for (const auto& a : assignments)
      if (a.second == part) voices.push_back(a.first);
    const ChordMode mode = chord_mode_of(options, part);
    const std::vector<MidiNote>& notes = file.notes[part];
    if (voices.size() == 1) {
      out.push_back({voices[0], part, place_on_grid(notes, scale, mode, dropped)});
      continue;
    }
    const std::size_t k = voices.size();
    std::vector<uint8_t> sorted_keys;
    for (const MidiNote& n : notes) sorted_keys.push_back(n.key);
    std::sort(sorted_keys.rbegin(), sorted_keys.rend());
    const std::size_t N = sorted_keys.size();
    std::vector<SplitSlot> slots(k);
    for (std::size_t v = 0; v < k; ++v) {
      // Starts each centre at the middle of its share of the keys, highest first: 12 notes on 3
      // voices take positions 2, 6 and 10.
      const std::size_t at = N == 0 ? 0 : std::min((2 * v + 1) * N / (2 * k), N - 1);
      slots[v].centre = N == 0 ? 0 : sorted_keys[at];
      slots[v].end = kNever;
    }
    std::size_t g = 0;
    while (g < notes.size()) {
      const double G = scale.place(notes[g].start);
      // Notes placed within 0.25 of the group's first note form one chord; measuring from the
      // first keeps a run from chaining into a single group.
      std::size_t h = g + 1;
      while (h < notes.size() && scale.place(notes[h].start) - G <= 0.25) ++h;
      std::vector<MidiNote> group(notes.begin() + std::ptrdiff_t(g), notes.begin() + std::ptrdiff_t(h));
      g = h;
      std::stable_sort(group.begin(), group.end(), [](const MidiNote& a, const MidiNote& b) { return a.key > b.key; });
      const std::size_t n = group.size();
      std::vector<std::size_t> free_slots;
      for (std::size_t v = 0; v < k; ++v)
        if (slots[v].end <= G + 0.25) free_slots.push_back(v);
      const std::size_t F = free_slots.size();
      // Outer order: top, bottom, second from top, second from bottom...
      std::vector<std::size_t> outer;
      // Four notes give the order 0, 3, 1, 2, so with two free voices the highest and lowest are
      // kept.
      for (std::size_t lo = 0, hi = n; lo < hi;) {
        outer.push_back(lo++);
        if (lo < hi) outer.push_back(--hi);
      }
      std::vector<std::size_t> kept(outer.begin(), outer.begin() + std::ptrdiff_t(std::min(F, n)));
      std::sort(kept.begin(), kept.end());  // back in key order, highest first
      std::vector<double> ranks;
      // Voices still sounding take part in the ranking, so a new note is placed relative to what
      // is already heard.
      for (std::size_t v = 0; v < k; ++v)
        if (std::find(free_slots.begin(), free_slots.end(), v) == free_slots.end()) ranks.push_back(slots[v].centre);
      std::vector<uint8_t> kept_keys;
      for (std::size_t i : kept) kept_keys.push_back(group[i].key), ranks.push_back(group[i].key);
      std::sort(ranks.rbegin(), ranks.rend());
      const std::vector<std::size_t> chosen =
          kept.empty() ? std::vector<std::size_t>{} : choose_voices(kept_keys, free_slots, slots, ranks, G);
      std::vector<bool> is_kept(n, false);
      for (std::size_t i = 0; i < kept.size() && i < chosen.size(); ++i) {
        SplitSlot& s = slots[chosen[i]];
        s.line.push_back(group[kept[i]]);
        // The centre follows the latest note, which keeps later choices close to the line.
        s.centre = group[kept[i]].key;
        s.end = scale.place(group[kept[i]].end);
        is_kept[kept[i]] = true;
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (is_kept[i]) continue;
        // In arpeggio mode a leftover note joins the nearest voice chosen for this chord and may
        // lengthen it, without moving its centre. With no voice free, it is dropped even here.
        if (!chosen.empty() && mode == ChordMode::Arpeggio) {
          std::size_t near = chosen[0];
          for (std::size_t v : chosen)
            if (std::abs(double(group[i].key) - std::round(slots[v].centre)) <
                std::abs(double(group[i].key) - std::round(slots[near].centre)))
              near = v;
          slots[near].line.push_back(group[i]);
          slots[near].end = std::max(slots[near].end, scale.place(group[i].end));
        } else {
          ++dropped;
        }
      }
    }
    std::vector<std::size_t> order(k);
    // Arpeggio leftovers are appended after the kept notes, so each line is sorted again before it
    // is placed.
    for (std::size_t v = 0; v < k; ++v) order[v] = v, std::sort(slots[v].line.begin(), slots[v].line.end());
    auto average = [&](std::size_t v) {
      double sum = 0;
      for (const MidiNote& nt : slots[v].line) sum += nt.key;
      return sum / double(slots[v].line.size());
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      // Empty lines go last; handling them here also keeps average from dividing by zero.
      if (slots[a].line.empty() || slots[b].line.empty()) return !slots[a].line.empty() && slots[b].line.empty();
      return average(a) > average(b);
    });
    const ChordMode line_mode = mode == ChordMode::Arpeggio ? ChordMode::Arpeggio : ChordMode::Top;
    // The line with the highest average goes to the first voice assigned to the part, the next to
    // the second.
    for (std::size_t i = 0; i < k; ++i)
      out.push_back({voices[i], part, place_on_grid(slots[order[i]].line, scale, line_mode, dropped)});
  }
  return out;
}

}  // namespace import::midi
