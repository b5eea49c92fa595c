/*
 * Picks the strongest chord part first, because voices beyond the part count fall back on it.
 */
#include "sidcore/import/midi_defaults.h"

namespace import::midi {

MidiImportOptions default_options(const std::vector<MidiPart>& parts) {
  MidiImportOptions o;
  const std::size_t n = parts.size();
  std::optional<std::size_t> chord_part;
  for (std::size_t i = 0; i < n; ++i)
    if (parts[i].chords && (!chord_part || parts[i].polyphony >= parts[*chord_part].polyphony)) chord_part = i;
  // With no chord part the spare voices stay unset: one plain part gives {0, none, none}. A fourth
  // part gets no voice, yet still a chord mode below.
  for (std::size_t v = 0; v < 3; ++v) o.voices[v] = v < n ? std::optional<std::size_t>(v) : chord_part;
  if (n == 0) o.voices = {std::nullopt, std::nullopt, std::nullopt};
  o.chord_modes.clear();
  for (const MidiPart& p : parts)
    o.chord_modes.push_back(p.chords ? uint8_t(ChordMode::Arpeggio) : uint8_t(ChordMode::Top));
  o.arpeggio_frames.clear();
  o.grid = 4;
  o.start_at_first_bar = true;
  o.bend_range = 2;
  return o;
}

}  // namespace import::midi
