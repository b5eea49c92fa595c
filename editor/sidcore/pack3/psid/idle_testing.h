// The compact export leaves out the voices that only rest: its init writes their frequency and
// control with 0 once and play never writes them, where an image that plays every voice writes
// those 0s on every call (the same sound). Tests that hold such an export against an image that
// plays every voice take the other image's play writes to those voices out, and the export's
// init writes to them, each checked to be a 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "sidcore/m6502/cpu6502.h"

namespace pack3::testing {

inline unsigned write_reg(const cpu6502::RegWrite& w) { return w.reg; }
inline unsigned write_value(const cpu6502::RegWrite& w) { return w.value; }
template <class A, class B>
unsigned write_reg(const std::pair<A, B>& w) {
  return static_cast<unsigned>(w.first);
}
template <class A, class B>
unsigned write_value(const std::pair<A, B>& w) {
  return static_cast<unsigned>(w.second);
}

// The voices (bit v for voice v) whose registers ($00-$14) no write of `frames` reaches.
template <class Frames>
unsigned unwritten_voices(const Frames& frames) {
  unsigned written = 0;
  for (const auto& frame : frames)
    for (const auto& w : frame)
      if (write_reg(w) < 21) written |= 1u << (write_reg(w) / 7);
  return 7u & ~written;
}

// `reference`'s frames without their writes to the voices `run` never writes; each of those must
// be a 0 (the test fails where one is not).
template <class Frames, class RunFrames>
Frames as_run_hears(const Frames& reference, const RunFrames& run) {
  const unsigned left_out = unwritten_voices(run);
  Frames out;
  for (std::size_t f = 0; f < reference.size(); ++f) {
    out.emplace_back();
    for (const auto& w : reference[f]) {
      const unsigned reg = write_reg(w);
      if (reg >= 21 || !(left_out & (1u << (reg / 7)))) out.back().push_back(w);
      else if (write_value(w) != 0)
        ADD_FAILURE() << "frame " << f << ": $" << std::hex << reg << " written $" << write_value(w)
                      << " on a voice the other run leaves out";
    }
  }
  return out;
}

// `init`, the writes of the compact export's init, without those to the voices its play calls
// `frames` never write; each of those must be a 0.
template <class Frame, class Frames>
Frame init_as_heard(const Frame& init, const Frames& frames) {
  return as_run_hears(std::vector<Frame>{init}, frames).front();
}

}  // namespace pack3::testing
