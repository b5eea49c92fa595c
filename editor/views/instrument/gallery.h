// The pictures the arpeggio gallery draws in its Keyboard and Guitar views: a lit piano
// keyboard, and a guitar chord chart from the voicing search (standard tuning, the played-from
// note lowest where it can be, the lowest place on the neck four fingers can play).
#pragma once

#include "sidcore/song/song.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace instrument {

// A voicing: per string (0 the low E to 5 the high E) muted (none) or a fret 0 to 15.
using Voicing = std::array<std::optional<uint8_t>, 6>;

// How a voicing is held: plain with `fingers`, a barre at `fret` from string `from` to `to`
// (`fingers` counting the barre), or unplayable.
struct Fingering {
  enum Kind : uint8_t { Plain, Barre, Unplayable } kind = Plain;
  uint8_t fingers = 0;
  uint8_t from = 0, to = 0, fret = 0;
};

// The chord of the notes (semitones, any integers) played from `root`; none when no voicing
// holds all its notes (a four-note chord may leave out its fifth). Cached per thread.
std::optional<Voicing> guitar_voicing(const std::vector<int>& notes, int root);
Fingering guitar_fingering(const Voicing& v);
// The fret the chart starts at: 1 unless a string is fretted above 4, then the lowest fret.
uint8_t guitar_first_fret(const Voicing& v);

// A waveform program in small: eight rows of control bits (noise at the top, gate at the foot)
// a column a step, the loop marked along the bottom; faded when `dimmed`.
void draw_wave_thumbnail(const deckwork::Painter& p, const ImRect& r, const std::vector<uint8_t>& steps, std::size_t loop,
                         const deckwork::Theme& t, bool dimmed);

// The keys from `low` to `high` (C a multiple of 12), the `lit` ones in the bright accent, the
// root's key dotted.
void draw_arp_keyboard(const deckwork::Painter& p, const ImRect& r, int low, int high, const std::vector<int>& lit, int root,
                       const deckwork::Theme& t);
// The chord chart of the notes played from `root`, or the sentence that there is none.
void draw_guitar_chord(const deckwork::Painter& p, const ImRect& r, const std::vector<int>& notes, int root,
                       const deckwork::Theme& t);

// An arpeggio's offsets line laid out in `rows` rows of `width` points: as many steps as fit,
// then "..." when some are left; the steps played once (from the start up to the loop point)
// and the "..." dim. Each piece's place is from the line's top left.
struct OffsetPiece {
  std::string text;
  ImVec2 at;
  bool dim = false;
};
std::vector<OffsetPiece> fit_arp_offsets(const Song::Arpeggio& a, int rows, float width, deckwork::FontId f);
void draw_arp_offsets(const deckwork::Painter& p, ImVec2 at, const Song::Arpeggio& a, int rows, float width,
                      deckwork::FontId f, const deckwork::Theme& t);

}  // namespace instrument
