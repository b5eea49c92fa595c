/*
 * Runs `default_options` over a table of part lists built by `part`, which sets just the two
 * fields the choice reads, and checks voices, chord modes and the fixed settings.
 */
#include <gtest/gtest.h>

#include "sidcore/import/midi_defaults.h"

namespace import::midi {
namespace {

MidiPart part(bool chords, uint64_t most_at_once) {
  MidiPart p;
  p.chords = chords;
  p.polyphony = most_at_once;
  return p;
}

TEST(MidiDefaultOptions, VoicesAndChordModesFromTheParts) {
  using V = std::array<std::optional<std::size_t>, 3>;
  constexpr auto none = std::nullopt;
  struct Case {
    std::vector<MidiPart> parts;
    V voices;
    std::vector<uint8_t> modes;
  };
  // Mode 2 is Arpeggio, 0 is Top. In {3 with chords, 5 without} the spare voice goes to part 0, as
  // a part without chords never fills in.
  const Case cases[] = {
      {{}, {none, none, none}, {}},
      {{part(true, 3)}, {0, 0, 0}, {2}},
      {{part(false, 1)}, {0, none, none}, {0}},
      {{part(true, 2), part(true, 2)}, {0, 1, 1}, {2, 2}},
      {{part(true, 3), part(false, 5)}, {0, 1, 0}, {2, 0}},
      {{part(false, 1), part(true, 4), part(false, 1), part(true, 6)}, {0, 1, 2}, {0, 2, 0, 2}},
  };
  for (const Case& c : cases) {
    const MidiImportOptions o = default_options(c.parts);
    // The part count printed narrows a failure down.
    EXPECT_EQ(o.voices, c.voices) << c.parts.size();
    EXPECT_EQ(o.chord_modes, c.modes) << c.parts.size();
    EXPECT_TRUE(o.arpeggio_frames.empty());
    EXPECT_EQ(o.grid, 4u);
    EXPECT_TRUE(o.start_at_first_bar);
    EXPECT_EQ(o.bend_range, 2);
  }
}

}  // namespace
}  // namespace import::midi
