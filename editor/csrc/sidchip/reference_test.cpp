// The fast chip against the plain reference model: the same register traffic into both, every
// sample, tap and state field compared. The two use the same arithmetic (the reference's doubles
// hold the model's integers exactly), so they must agree bit for bit.

#include "csrc/sidchip/frame_traffic.h"
#include "csrc/sidchip/reference.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace sidchip::test {
namespace {

using traffic::RegisterWrite;

uint32_t lcg(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// Any register, any value, at random gaps: reaches states no song visits.
std::vector<RegisterWrite> random_writes(uint32_t seed, int count) {
  std::vector<RegisterWrite> w;
  uint32_t s = seed;
  for (int i = 0; i < count; ++i)
    w.push_back({lcg(s) % 1500, static_cast<uint8_t>(lcg(s) % 25), static_cast<uint8_t>(lcg(s) & 0xFF)});
  return w;
}

enum class Clocking { Samples, Tap, Silent };

struct Pair {
  Sid fast;
  reference::Chip ref;
  Pair(ChipModel model, int sampling, double rate) {
    fast.select_model(model);
    ref.select_model(model);
    if (sampling >= 0) {
      fast.select_sampling(kPal, sampling, rate);
      ref.select_sampling(kPal, static_cast<reference::Chip::Sampling>(sampling), rate);
    }
  }
};

// The whole state both keep, compared by snapshot; names the first part that differs.
std::string state_difference(const Pair& p) {
  const ChipSnapshot f = p.fast.snapshot(), r = p.ref.snapshot();
  if (f == r) {
    for (int i = 0; i < 3; ++i)
      if (p.fast.voice(i).level() != p.ref.level(i)) return "level " + std::to_string(i);
    return {};
  }
  auto filter = [](const FilterState& x) {
    return std::to_string(x.vhp) + "/" + std::to_string(x.vbp) + "/" + std::to_string(x.vlp) + " charges " +
           std::to_string(x.hp_integrator.vc) + "/" + std::to_string(x.bp_integrator.vc);
  };
  for (int i = 0; i < 3; ++i) {
    if (!(f.oscillator[i] == r.oscillator[i])) return "oscillator " + std::to_string(i);
    if (!(f.envelope[i] == r.envelope[i])) return "envelope " + std::to_string(i);
  }
  if (!(f.filter6581 == r.filter6581)) return "6581 filter " + filter(f.filter6581) + " vs " + filter(r.filter6581);
  if (!(f.filter8580 == r.filter8580)) return "8580 filter " + filter(f.filter8580) + " vs " + filter(r.filter8580);
  if (!(f.regs == r.regs)) return "registers";
  if (f.output_low != r.output_low || f.output_high != r.output_high) return "output filter";
  return "dither, model or leakage";
}

// Plays the writes into both, clocking each gap in uneven pieces, and stops at the first sample, tap
// or state field that differs. Returns the number of samples compared.
long compare(Pair& p, const std::vector<RegisterWrite>& writes, Clocking how, uint32_t tail = 20000) {
  std::vector<int16_t> fs(4096), rs(4096), ft(4096), rt(4096);
  uint32_t piece = 1;
  long compared = 0;
  std::size_t at = 0;
  auto run = [&](uint32_t cycles) {
    while (cycles > 0) {
      piece = piece * 7 % 8191;
      const uint32_t n = std::min(cycles, 1 + piece * 2);
      int fn = 0, rn = 0;
      switch (how) {
        case Clocking::Samples:
          fn = p.fast.clock(n, fs.data());
          rn = p.ref.clock(n, rs.data());
          break;
        case Clocking::Tap:
          fn = p.fast.clock_with_tap(n, fs.data(), ft.data(), 2);
          rn = p.ref.clock_with_tap(n, rs.data(), rt.data(), 2);
          break;
        case Clocking::Silent:
          p.fast.clock_no_output(n);
          p.ref.clock_no_output(n);
          break;
      }
      EXPECT_EQ(fn, rn) << "after write " << at;
      for (int i = 0; i < std::min(fn, rn); ++i) {
        if (fs[i] != rs[i] || (how == Clocking::Tap && ft[i] != rt[i])) {
          ADD_FAILURE() << "sample " << compared + i << " after write " << at << ": " << fs[i] << " vs " << rs[i];
          return false;
        }
      }
      compared += fn;
      cycles -= n;
    }
    const std::string d = state_difference(p);
    if (!d.empty()) ADD_FAILURE() << d << " differs after write " << at;
    return d.empty();
  };
  for (; at < writes.size(); ++at) {
    if (!run(writes[at].delay)) return compared;
    p.fast.write(writes[at].reg, writes[at].value);
    p.ref.write(writes[at].reg, writes[at].value);
  }
  run(tail);
  return compared;
}

struct Case {
  const char* name;
  ChipModel model;
  int sampling;  // -1: none (silent clocking)
  double rate;
  Clocking how;
};

const Case kCases[] = {
    {"6581 sinc 48k", ChipModel::MOS6581, Sid::TwoPassSinc, 48000, Clocking::Samples},
    {"8580 sinc 48k", ChipModel::MOS8580, Sid::TwoPassSinc, 48000, Clocking::Samples},
    {"6581 zero-order 44.1k", ChipModel::MOS6581, Sid::ZeroOrder, 44100, Clocking::Samples},
    {"8580 zero-order 44.1k", ChipModel::MOS8580, Sid::ZeroOrder, 44100, Clocking::Samples},
    {"6581 sinc 44.1k tap", ChipModel::MOS6581, Sid::TwoPassSinc, 44100, Clocking::Tap},
    {"8580 sinc 48k tap", ChipModel::MOS8580, Sid::TwoPassSinc, 48000, Clocking::Tap},
    {"6581 silent", ChipModel::MOS6581, -1, 0, Clocking::Silent},
    {"8580 silent", ChipModel::MOS8580, -1, 0, Clocking::Silent},
};

TEST(Reference, AgreesOnRandomRegisterTraffic) {
  for (const uint32_t seed : {1u, 77u, 2024u}) {
    const auto writes = random_writes(seed, 600);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      Pair p(c.model, c.sampling, c.rate);
      const long n = compare(p, writes, c.how);
      if (c.how != Clocking::Silent) {
        EXPECT_GT(n, 10000);
      }
    }
  }
}

TEST(Reference, AgreesOnPerFrameWrites) {
  const auto writes = traffic::frame_writes(7, 250);  // five seconds
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Pair p(c.model, c.sampling, c.rate);
    compare(p, writes, c.how);
  }
}

// Routing, resonance and volume settings over all their values, with the voices held and the cutoff
// at its ends: every summer and mixer block and every resonance and volume row is met.
TEST(Reference, AgreesOnEveryFilterSetting) {
  std::vector<RegisterWrite> w;
  const uint8_t voice[] = {0x00, 0x30, 0x08, 0x09, 0x00, 0x0F, 0xF8};
  for (int v = 0; v < 3; ++v)
    for (int r = 0; r < 7; ++r) w.push_back({0, static_cast<uint8_t>(7 * v + r), static_cast<uint8_t>(voice[r] + (r == 4 ? 0x10 << v : 0) + (r == 1 ? 8 * v : 0))});
  for (int res_filt = 0; res_filt < 256; res_filt += 5) {
    w.push_back({300, 23, static_cast<uint8_t>(res_filt)});
    w.push_back({300, 24, static_cast<uint8_t>(((res_filt * 7) & 0xF0) | (res_filt & 15))});
    w.push_back({300, 22, static_cast<uint8_t>(res_filt & 1 ? 0xFF : 0x00)});
  }
  for (const ChipModel m : {ChipModel::MOS6581, ChipModel::MOS8580}) {
    SCOPED_TRACE(static_cast<int>(m));
    Pair p(m, Sid::TwoPassSinc, 48000);
    compare(p, w, Clocking::Samples);
  }
}

// Voices left without a waveform or under the test bit for longer than the floating output and the
// shift register's reset take to fade (the 8580 takes 800,000 and 986,000 cycles, then 50,000 and
// 314,300 a step): the fades arrive in the middle of long runs, as a silent voice on real traffic
// meets them. Voice 3 (the tap's) has no waveform under the test bit, so both countdowns run at once.
TEST(Reference, AgreesThroughTheFloatingOutputAndShiftRegisterFades) {
  const std::vector<RegisterWrite> w = {
      {0, 24, 0x1F}, {0, 23, 0xF3}, {0, 22, 0x50},
      {0, 0, 0x31}, {0, 1, 0x1C}, {0, 5, 0x00}, {0, 6, 0xF0}, {0, 4, 0x21},                // voice 1 saw
      {0, 7, 0x00}, {0, 8, 0x31}, {0, 10, 0x08}, {0, 12, 0x00}, {0, 13, 0xF0}, {0, 11, 0x41},  // pulse
      {0, 14, 0x77}, {0, 15, 0x09}, {0, 19, 0x00}, {0, 20, 0xF0}, {0, 18, 0x11},            // triangle
      {20000, 4, 0x01},    // voice 1: no waveform, gate held, the saw's last output floating
      {0, 11, 0x89},       // voice 2: noise under the test bit
      {0, 18, 0x09},       // voice 3: no waveform under the test bit
      {2000000, 11, 0x81}, // the test bit off: the noise runs from the faded register
      {0, 18, 0x11},
      {0, 4, 0x00},        // voice 1 released without a waveform
  };
  for (const ChipModel m : {ChipModel::MOS6581, ChipModel::MOS8580}) {
    for (const Clocking how : {Clocking::Samples, Clocking::Tap, Clocking::Silent}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(m)) +
                   (how == Clocking::Tap ? " tap" : how == Clocking::Silent ? " silent" : ""));
      Pair p(m, Sid::TwoPassSinc, 48000);
      const long n = compare(p, w, how);
      if (how != Clocking::Silent) {
        EXPECT_GT(n, 90000);
      }
    }
  }
}

// Hard sync from a 6581 voice whose combined waveform pulls its accumulator's top bit down, so the
// accumulator does not only add its frequency: its top bit rises at cycles no schedule foresees.
TEST(Reference, AgreesOnHardSyncFromAPulledDownVoice) {
  for (const uint8_t wave : {0x30, 0x50, 0x60, 0x70}) {
    SCOPED_TRACE(static_cast<int>(wave));
    std::vector<RegisterWrite> w = {
        {0, 5, 0x00}, {0, 6, 0xF0}, {0, 12, 0x00}, {0, 13, 0xF0}, {0, 2, 0x00}, {0, 3, 0x08},
        {0, 0, 0x71}, {0, 1, 0x1C}, {0, 7, 0x00}, {0, 8, 0x2A}, {0, 24, 0x0F},
        {0, 4, static_cast<uint8_t>(wave | 1)}, {0, 11, 0x23},
    };
    for (int k = 0; k < 40; ++k) w.push_back({2000, 3, static_cast<uint8_t>(k % 16)});
    for (const Clocking how : {Clocking::Samples, Clocking::Silent}) {
      Pair p(ChipModel::MOS6581, Sid::TwoPassSinc, 48000);
      compare(p, w, how);
    }
  }
}

TEST(Reference, AgreesOnTheFilterProbe) {
  std::vector<int16_t> in(8192);
  uint32_t s = 99;
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<int16_t>(static_cast<int32_t>(i % 256) * 200 - 25600 + static_cast<int32_t>(lcg(s) & 1023));
  for (const ChipModel m : {ChipModel::MOS6581, ChipModel::MOS8580}) {
    SCOPED_TRACE(static_cast<int>(m));
    Pair p(m, -1, 0);
    for (const auto& [reg, value] : {std::pair{21, 5}, {22, 0x60}, {23, 0xCF}, {24, 0x7F}}) {
      p.fast.write(reg, static_cast<uint8_t>(value));
      p.ref.write(reg, static_cast<uint8_t>(value));
    }
    std::vector<uint16_t> fo(in.size()), ro(in.size());
    p.fast.probe_filter(in.data(), fo.data(), static_cast<int>(in.size()));
    p.ref.probe_filter(in.data(), ro.data(), static_cast<int>(in.size()));
    EXPECT_EQ(fo, ro);
    EXPECT_EQ(state_difference(p), "");
  }
}

}  // namespace
}  // namespace sidchip::test

namespace sidchip::test {
namespace {

// The register record keeps what the datasheet's registers hold: FC is 11 bits from FC LO's low
// three and FC HI, PW HI keeps only its low nibble; a reset clears it.
TEST(Snapshot, RegistersHoldWhatWasWritten) {
  Pair p(ChipModel::MOS6581, -1, 0);
  const std::pair<int, int> writes[] = {{21, 0xFF}, {22, 0xFF}, {21, 0x07}, {23, 0xF1}, {24, 0x9F}, {7, 0x34},
                                        {8, 0x12}, {9, 0xCD}, {10, 0xAB}, {18, 0x41}, {19, 0x5A}, {20, 0xC3}, {25, 0x77}};
  for (const auto& [reg, value] : writes) {
    p.fast.write(reg, static_cast<uint8_t>(value));
    p.ref.write(reg, static_cast<uint8_t>(value));
  }
  Registers want;
  want.filter = {0x7FF, 0xF1, 0x9F};
  want.voice[1].freq = 0x1234;
  want.voice[1].pw = 0xBCD;
  want.voice[2] = {0, 0, 0x41, 0x5A, 0xC3};
  EXPECT_EQ(p.fast.snapshot().regs, want);
  EXPECT_EQ(p.ref.snapshot().regs, want);
  EXPECT_EQ(p.fast.snapshot(), p.ref.snapshot());
  p.fast.reset();
  p.ref.reset();
  EXPECT_EQ(p.fast.snapshot().regs, Registers{});
  EXPECT_EQ(p.fast.snapshot(), p.ref.snapshot());
}

}  // namespace
}  // namespace sidchip::test
