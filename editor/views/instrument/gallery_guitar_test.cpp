// The guitar voicing search on chords whose voicings a guitarist knows, and its fingering rule.
#include "views/instrument/gallery.h"

#include <gtest/gtest.h>

#include <string>

namespace instrument {
namespace {

// "x 3 2 0 1 0" from low E to high E.
std::string shape(const std::optional<Voicing>& v) {
  if (!v) return "none";
  std::string out;
  for (const auto& s : *v) out += (out.empty() ? "" : " ") + (s ? std::to_string(*s) : std::string("x"));
  return out;
}

TEST(GuitarVoicing, CommonChordsTakeTheirOpenAndBarreShapes) {
  struct Case {
    std::vector<int> notes;
    int root;
    const char* shape;
  };
  const Case cases[] = {
      {{0, 4, 7}, 0, "x 3 2 0 1 0"},     // C
      {{0, 3, 7}, 0, "x 3 5 5 4 3"},     // Cm, a barre at 3
      {{0, 4, 7, 10}, 0, "x 3 2 3 1 0"}, // C7
      {{2, 6, 9}, 2, "x x 0 2 3 2"},     // D
      {{7, 11, 14}, 7, "3 2 0 0 0 3"},   // G
      {{9, 12, 16}, 9, "x 0 2 2 1 0"},   // Am
      {{0}, 0, "x 3 x x x x"},
      {{4, 7, 11}, 0, "0 2 2 0 0 0"},    // the root's class missing: voiced from E
  };
  for (const Case& c : cases) EXPECT_EQ(shape(guitar_voicing(c.notes, c.root)), c.shape) << c.notes.size() << " notes";
  EXPECT_EQ(shape(guitar_voicing({-5, 7}, 7)), shape(guitar_voicing({7}, 7))) << "-5 and 7 are one pitch class";
  EXPECT_EQ(shape(guitar_voicing({}, 0)), "none");
  EXPECT_EQ(shape(guitar_voicing({0, 1, 2, 3, 4, 5, 6}, 0)), "none") << "no four-fret window holds them";
  EXPECT_EQ(shape(guitar_voicing({12, 16, 19}, 0)), shape(guitar_voicing({7, 4, 0}, 0))) << "order and octave do not matter";
}

TEST(GuitarVoicing, FingeringsAndTheChartsFirstFret) {
  const std::optional<uint8_t> x;
  Fingering f = guitar_fingering({x, 3, 2, 0, 1, 0});
  EXPECT_EQ(f.kind, Fingering::Plain);
  EXPECT_EQ(f.fingers, 3);
  f = guitar_fingering({1, 3, 3, 2, 1, 1});
  EXPECT_EQ(f.kind, Fingering::Barre);
  EXPECT_EQ(f.fret, 1);
  EXPECT_EQ(f.from, 0);
  EXPECT_EQ(f.to, 5);
  EXPECT_EQ(f.fingers, 3);
  EXPECT_EQ(guitar_fingering({x, 1, 0, 1, 1, 1}).kind, Fingering::Unplayable);
  EXPECT_EQ(guitar_first_fret({x, 3, 2, 0, 1, 0}), 1);
  EXPECT_EQ(guitar_first_fret({x, 5, 7, 7, 6, 5}), 5);
}

}  // namespace
}  // namespace instrument
