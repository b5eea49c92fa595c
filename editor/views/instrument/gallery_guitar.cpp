// The guitar voicing search: every combination of one option a string within a four-fret
// window, judged by playability and a cost, the cheapest first found kept.
#include "views/instrument/gallery.h"

#include <algorithm>
#include <map>

namespace instrument {

namespace {

constexpr std::array<int, 6> kOpen{4, 9, 14, 19, 23, 28};  // E A D G B E above the C below the low E

// The second modulo brings negative notes into 0 to 11: -5 gives 7.
int pitch_class(int n) { return ((n % 12) + 12) % 12; }

// False for a muted string and for an open one, so callers needn't test for the empty value first.
bool fretted(const std::optional<uint8_t>& s) { return s && *s > 0; }

// The options of a string for the window from base fret b: muted, open, each fret b..b+3 of the chord.
std::vector<std::optional<uint8_t>> string_options(uint16_t chord, int string, int b) {
  // Starting with the mute means the list is never empty, which the search's odometer relies on.
  // For C major on string 1 (open pitch class 9) and base 1, only fret 3 gives a chord note, so
  // the options are muted and 3.
  std::vector<std::optional<uint8_t>> out{std::nullopt};
  if (chord >> pitch_class(kOpen[string]) & 1) out.push_back(uint8_t(0));
  for (int f = b; f <= b + 3; ++f)
    if (chord >> pitch_class(kOpen[string] + f) & 1) out.push_back(uint8_t(f));
  return out;
}

}  // namespace

// Finds the lowest fret and the outermost strings `d` and `e` held there, as only that fret can
// carry a barre. Up to four fretted strings take a finger each; five or six need the barre, and
// the checks after that decide whether it can be held.
Fingering guitar_fingering(const Voicing& v) {
  int n = 0, low = 99;
  for (const auto& s : v)
    if (fretted(s)) ++n, low = std::min(low, int(*s));
  if (n == 0) return {Fingering::Plain, 0};
  int d = -1, e = -1;
  for (int i = 0; i < 6; ++i)
    if (fretted(v[i]) && *v[i] == low) {
      if (d < 0) d = i;
      e = i;
    }
  bool open_between = false;
  // A barre from `d` to `e` would stop an open string between them, so such a shape passes only
  // with single fingers: at most three, with nothing fretted higher between the two.
  for (int i = d + 1; i < e; ++i) open_between = open_between || (v[i] && *v[i] == 0);
  if (d < e && open_between) {
    bool above = false;
    for (int i = d; i < e; ++i) above = above || (fretted(v[i]) && *v[i] > low);
    if (n > 3 || above) return {Fingering::Unplayable};
    return {Fingering::Plain, uint8_t(n)};
  }
  if (n < 5) return {Fingering::Plain, uint8_t(n)};
  if (d == e) return {Fingering::Unplayable};
  for (int i = d; i <= e; ++i)
    if (!fretted(v[i])) return {Fingering::Unplayable};
  // The barring finger would also stop open strings on its high side; open strings below `d` are
  // allowed.
  for (int i = e + 1; i < 6; ++i)
    if (v[i] && *v[i] == 0) return {Fingering::Unplayable};
  bool below = false, beyond = false;
  for (int i = 0; i < d; ++i) below = below || fretted(v[i]);
  for (int i = e + 1; i < 6; ++i) beyond = beyond || fretted(v[i]);
  if (below && beyond) return {Fingering::Unplayable};
  // Counts fingers above the barre, where neighbours on the same fret share one. In 1 3 3 2 1 1
  // the two 3s share and the 2 takes another, so with the barre that makes three fingers.
  int extra = 0;
  for (int i = 0; i < 6; ++i) {
    if (!fretted(v[i]) || *v[i] <= low) continue;
    const bool shares = i > 0 && fretted(v[i - 1]) && *v[i - 1] > low && *v[i - 1] == *v[i];
    if (!shares) ++extra;
  }
  if (extra >= 4) return {Fingering::Unplayable};
  return {Fingering::Barre, uint8_t(extra + 1), uint8_t(d), uint8_t(e), uint8_t(low)};
}

uint8_t guitar_first_fret(const Voicing& v) {
  int low = 99;
  bool high = false;
  for (const auto& s : v)
    if (fretted(s)) low = std::min(low, int(*s)), high = high || *s > 4;
  return high ? uint8_t(low) : 1;
}

std::optional<Voicing> guitar_voicing(const std::vector<int>& notes, int root) {
  uint16_t chord = 0;
  for (int n : notes) chord |= uint16_t(1u << pitch_class(n));
  int rc = pitch_class(root);
  // A root outside the chord gives way to the lowest note as passed in, before octaves are
  // dropped: 4, 7, 11 with root 0 is voiced from 4.
  if (!(chord >> rc & 1)) {
    if (notes.empty()) return std::nullopt;
    rc = pitch_class(*std::min_element(notes.begin(), notes.end()));
  }
  // Per thread, not per App: a voicing is a function of the chord and root alone (a cache of
  // fixed answers, built as they are asked for).
  thread_local std::map<std::pair<uint16_t, int>, std::optional<Voicing>> cache;
  // A chord found to have no voicing is cached as well, so the full search isn't repeated for it.
  if (const auto hit = cache.find({chord, rc}); hit != cache.end()) return hit->second;
  const int fifth = (rc + 7) % 12;
  const int members = __builtin_popcount(chord);
  std::optional<Voicing> best;
  int best_cost = 0;
  // Base 12 reaches fret 15, the highest a voicing may use.
  for (int b = 1; b <= 12; ++b) {
    std::array<std::vector<std::optional<uint8_t>>, 6> options;
    for (int s = 0; s < 6; ++s) options[s] = string_options(chord, s, b);
    std::array<std::size_t, 6> at{};
    for (;;) {
      Voicing v;
      for (int s = 0; s < 6; ++s) v[s] = options[s][at[s]];
      // Judge it.
      int first = -1, last = -1, lowest_pitch = 1 << 20, lo_fret = 99, hi_fret = 0, fretted_n = 0;
      uint16_t heard = 0;
      bool open = false;
      for (int s = 0; s < 6; ++s) {
        if (!v[s]) continue;
        if (first < 0) first = s;
        last = s;
        const int pitch = kOpen[s] + *v[s];
        heard |= uint16_t(1u << pitch_class(pitch));
        lowest_pitch = std::min(lowest_pitch, pitch);
        if (*v[s] == 0) open = true;
        else lo_fret = std::min(lo_fret, int(*v[s])), hi_fret = std::max(hi_fret, int(*v[s])), ++fretted_n;
      }
      const uint16_t missing = chord & ~heard;
      const bool ok_missing = missing == 0 || (members >= 4 && missing == (1u << fifth));
      // Open strings are turned down once the hand sits at fret 3 or higher and reaches fret 4 or
      // more.
      const bool far_open = fretted_n > 0 && lo_fret >= 3 && hi_fret >= 4 && open;
      const Fingering fg = first < 0 ? Fingering{} : guitar_fingering(v);
      const int low_fret = fretted_n > 0 ? lo_fret : 1;
      // Windows overlap, so a shape is judged only in the one whose base is its lowest fret; a
      // shape with no fretted string counts as base 1.
      if (first >= 0 && ok_missing && !far_open && fg.kind != Fingering::Unplayable && low_fret == b) {
        // For x 3 2 0 1 0 the cost is 12 for three fingers, 7 for starting on string 1 and 3 * (2
        // + 3) = 15 for stretch and height, 34 in all. The 100 for a bass other than the root
        // outweighs most of the smaller terms.
        int cost = 0;
        for (int s = first + 1; s < last; ++s)
          if (!v[s]) cost += 20;
        if (members >= 3) {
          cost += 40 - 8 * last;
          int sounding = 0;
          for (const auto& s : v) sounding += s.has_value();
          if (sounding < 4) cost += 10;
        }
        cost += 4 * fg.fingers;
        if (missing) cost += 1;
        cost += 7 * first;
        if (fretted_n > 0) cost += 3 * ((hi_fret - lo_fret) + hi_fret);
        if (pitch_class(lowest_pitch) != rc) cost += 100;
        // The strict comparison keeps the earlier of two equal costs, so a lower base wins a tie.
        if (!best || cost < best_cost) best = v, best_cost = cost;
      }
      // The odometer: string 0 turns fastest.
      int s = 0;
      while (s < 6 && ++at[s] == options[s].size()) at[s++] = 0;
      // A carry past the last string means that each combination of this window has been tried.
      if (s == 6) break;
    }
  }
  cache[{chord, rc}] = best;
  return best;
}

}  // namespace instrument
