// The compact export leaves out the voices that only rest: it never writes their registers,
// where an image that plays every voice writes them with 0 on every call, the value a chip from
// reset holds (the same sound). Tests that hold such an export against an image that plays
// every voice take the other image's writes to those voices out, each checked to be a 0.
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
template <class Frames>
Frames as_run_hears(const Frames& reference, const Frames& run) {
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

}  // namespace pack3::testing
