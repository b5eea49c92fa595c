// Pitch of the rendered output: the frequency register's note must sound at its frequency.

#include "csrc/sidchip/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace sidchip::test {
namespace {

struct PitchCase {
  const char* name;
  int model;      // 1 = 6581
  // Must stay below about 3,848 Hz at the PAL clock, or the value no longer fits the 16-bit
  // frequency register.
  double note_hz;
  int control;    // waveform bits | gate
  // Low notes run longer to give enough periods to measure: 0.6 s of C1 holds about 19.
  double seconds;
};

// Frequency register value for a note, as a tracker's table rounds it.
uint16_t register_for(double hz) { return static_cast<uint16_t>(std::lround(hz * 16777216.0 / kPal)); }

class Pitch : public testing::TestWithParam<PitchCase> {};

TEST_P(Pitch, SoundsAtTheRegisterFrequencyWithinATenthOfACent) {
  const PitchCase& c = GetParam();
  Chip chip = make_chip(c.model);
  const uint16_t reg = register_for(c.note_hz);
  // Pulse width 0x800 is half of 4096, a square wave; sustain 15 holds the level steady. Control
  // goes last, so the gate opens with everything else set.
  write_all(chip.get(), {{0, reg & 0xFF}, {1, reg >> 8}, {2, 0x00}, {3, 0x08}, {5, 0x00}, {6, 0xF0},
                         {24, 0x0F}, {4, c.control}});
  const std::vector<double> x = render(chip.get(), static_cast<long>(c.seconds * kPal));
  // Taken back from the rounded register, not from note_hz: C1 rounds from 556.88 to 557, which is
  // 0.36 cents sharp and would alone exceed the tolerance.
  const double expected = reg * kPal / 16777216.0;
  const double measured = measure_frequency(x, 48000.0, 2400);
  EXPECT_NEAR(cents(measured, expected), 0.0, 0.1) << c.name << ": measured " << measured << " Hz, expected "
                                                    << expected << " Hz";
}

// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Notes, Pitch,
                         testing::Values(PitchCase{"saw_A4", 0, 440.0, 0x21, 0.3},
                                         PitchCase{"saw_C1", 0, 32.70319566, 0x21, 0.6},
                                         PitchCase{"saw_C7", 0, 2093.004522, 0x21, 0.2},
                                         PitchCase{"triangle_A4", 0, 440.0, 0x11, 0.3},
                                         PitchCase{"pulse_A4", 0, 440.0, 0x41, 0.3},
                                         PitchCase{"saw_A4_6581", 1, 440.0, 0x21, 0.3},
                                         PitchCase{"pulse_C2_6581", 1, 65.40639133, 0x41, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sidchip::test
