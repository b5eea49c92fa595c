// Oscillator, noise register and waveform tables, through the chip's interface and the class itself.

#include "csrc/sidchip/oscillator.h"
#include "csrc/sidchip/test_support.h"
#include "csrc/sidchip/wave_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace sidchip::test {
namespace {

// The chip's noise register in its own bit order: shift left, bit 0 = bit 22 XOR bit 17.
uint32_t chip_order(uint32_t stored) {
  uint32_t v = 0;
  for (int b = 0; b < 23; ++b)
    if (stored & (1u << b)) v |= 1u << (22 - b);
  return v;
}

TEST(Noise, RegisterShiftsTwoCyclesAfterEachRiseOfAccumulatorBit19WithTaps22And17) {
  Chip chip = make_chip(0, 0.0);
  // Frequency 0x1000: bit 19 rises every 256 cycles.
  write_all(chip.get(), {{0, 0x00}, {1, 0x10}, {4, 0x88}});  // noise, test bit set
  sid_clock_silent(chip.get(), 10);
  sid_write(chip.get(), 4, 0x80);  // test bit falls: one shift with the test-or-reset latch held
  uint32_t reg = chip_order(sid_voice_noise_lfsr(chip.get(), 0));
  uint32_t acc = sid_voice_accumulator(chip.get(), 0);
  for (int shifts = 0; shifts < 300; ++shifts) {
    long until = 0;  // cycles until the clock on which bit 19 rises
    for (uint32_t a = acc;; ++until) {
      const uint32_t next = (a + 0x1000u) & 0xFFFFFFu;
      if (~a & next & 0x80000u) break;
      a = next;
    }
    sid_clock_silent(chip.get(), static_cast<int>(until + 2));  // the rising clock and one more
    EXPECT_EQ(chip_order(sid_voice_noise_lfsr(chip.get(), 0)), reg) << "shift " << shifts << " came early";
    sid_clock_silent(chip.get(), 1);
    const uint32_t bit0 = ((reg >> 22) ^ (reg >> 17)) & 1u;
    reg = ((reg << 1) | bit0) & 0x7FFFFFu;
    ASSERT_EQ(chip_order(sid_voice_noise_lfsr(chip.get(), 0)), reg) << "shift " << shifts;
    acc = sid_voice_accumulator(chip.get(), 0);
  }
}

TEST(Noise, FrequencyZeroNeverShifts) {
  Chip chip = make_chip(0, 0.0);
  write_all(chip.get(), {{0, 0}, {1, 0}, {4, 0x80}});
  const uint32_t acc = sid_voice_accumulator(chip.get(), 0);
  const uint32_t reg = sid_voice_noise_lfsr(chip.get(), 0);
  sid_clock_silent(chip.get(), 100000);
  EXPECT_EQ(sid_voice_accumulator(chip.get(), 0), acc);
  EXPECT_EQ(sid_voice_noise_lfsr(chip.get(), 0), reg);
}

TEST(Noise, HeldTestBitFadesTheRegisterTowardAllOnes) {
  struct Case {
    int model;
    long first, repeat;
  };
  for (const Case c : {Case{1, 50000, 15000}, Case{0, 986000, 314300}}) {
    Chip chip = make_chip(c.model, 0.0);
    write_all(chip.get(), {{0, 0x00}, {1, 0x10}, {4, 0x80}});
    sid_clock_silent(chip.get(), 300000);  // scramble the register
    sid_write(chip.get(), 4, 0x88);
    const uint32_t start = sid_voice_noise_lfsr(chip.get(), 0);
    ASSERT_NE(start, 0x7FFFFFu);
    sid_clock_silent(chip.get(), static_cast<int>(c.first - 1));
    EXPECT_EQ(sid_voice_noise_lfsr(chip.get(), 0), start);
    sid_clock_silent(chip.get(), 1);
    uint32_t expect = start | (start >> 1) | 0x400000u;
    EXPECT_EQ(sid_voice_noise_lfsr(chip.get(), 0), expect);
    for (int fade = 0; fade < 30 && expect != 0x7FFFFFu; ++fade) {
      sid_clock_silent(chip.get(), static_cast<int>(c.repeat - 1));
      EXPECT_EQ(sid_voice_noise_lfsr(chip.get(), 0), expect);
      sid_clock_silent(chip.get(), 1);
      expect |= (expect >> 1) | 0x400000u;
      ASSERT_EQ(sid_voice_noise_lfsr(chip.get(), 0), expect);
    }
    EXPECT_EQ(expect, 0x7FFFFFu);
  }
}

TEST(WaveTables, TriSawRows) {
  const auto& t = wave_tables::tri_saw();
  for (unsigned i : {0u, 1u, 0x3FFu, 0x7FFu, 0x800u, 0xABCu, 0xFFFu}) {
    EXPECT_EQ(t[0][i], 0xFFF);
    EXPECT_EQ(t[1][i], ((i & 0x800) ? (i ^ 0xFFF) : i) << 1 & 0xFFF);
    EXPECT_EQ(t[2][i], i);
    EXPECT_EQ(t[3][i], i & (i << 1));
  }
}

TEST(WaveTables, PulldownOnlyClearsBitsAndKeepsAllZeroAndFullSaw) {
  for (ChipModel m : {ChipModel::MOS6581, ChipModel::MOS8580}) {
    const auto table = wave_tables::pulldown(m);
    EXPECT_EQ(table, wave_tables::pulldown(m)) << "the cache shares one table a model";
    for (int r = 0; r < 5; ++r) {
      EXPECT_EQ((*table)[r][0], 0);
      for (unsigned a = 0; a < 4096; ++a) ASSERT_EQ((*table)[r][a] & ~a, 0u) << "row " << r << " at " << a;
    }
    // Combined waveforms are quieter than their parts: far fewer set bits than the input overall.
    long kept = 0, given = 0;
    for (unsigned a = 0; a < 4096; ++a) {
      kept += __builtin_popcount((*table)[0][a]);
      given += __builtin_popcount(a);
    }
    EXPECT_LT(kept, given / 2);
  }
  // The distance functions of the table: a value of isolated bits loses them.
  EXPECT_EQ((*wave_tables::pulldown(ChipModel::MOS6581))[0][0x555], 0);
}

TEST(CombinedWave, InterfaceFollowsTheTables) {
  const auto& ts = wave_tables::tri_saw();
  for (int model : {1, 0}) {
    const auto pd = wave_tables::pulldown(model == 1 ? ChipModel::MOS6581 : ChipModel::MOS8580);
    EXPECT_EQ(sid_combined_wave(model, 0, 0x123456, 0x800), 0);
    EXPECT_EQ(sid_combined_wave(model, 8, 0x123456, 0x800), 0);
    EXPECT_EQ(sid_combined_wave(model, -1, 0x123456, 0x800), 0);
    EXPECT_EQ(sid_combined_wave(model, 4, 0x800000, 0x800), 0xFFF);
    EXPECT_EQ(sid_combined_wave(model, 4, 0x7FF000, 0x800), 0);
    for (uint32_t acc : {0x000000u, 0x3A5000u, 0x7FF000u, 0x800000u, 0xC12345u, 0xFFFFFFu}) {
      const uint32_t i = acc >> 12;
      const uint32_t pulse = i >= 0x600 ? 0xFFF : 0;
      EXPECT_EQ(sid_combined_wave(model, 1, acc, 0x600), ts[1][i]);
      EXPECT_EQ(sid_combined_wave(model, 2, acc, 0x600), ts[2][i]);
      EXPECT_EQ(sid_combined_wave(model, 3, acc, 0x600), (*pd)[0][ts[3][i]]);
      EXPECT_EQ(sid_combined_wave(model, 5, acc, 0x600), (*pd)[1][ts[1][i] & pulse]);
      EXPECT_EQ(sid_combined_wave(model, 6, acc, 0x600), (*pd)[2][ts[2][i] & pulse]);
      EXPECT_EQ(sid_combined_wave(model, 7, acc, 0x600), (*pd)[3][ts[3][i] & pulse]);
    }
  }
}

// A bare oscillator for the cases that need its internals.
struct Osc {
  explicit Osc(ChipModel m) {
    o.set_model(m, wave_tables::pulldown(m));
    o.set_ring_source(&ring);
    ring.set_model(m, wave_tables::pulldown(m));
  }
  void cycle() {
    o.clock();
    ring.clock();
    o.output();
    ring.output();
  }
  Oscillator o, ring;
};

TEST(Oscillator, PulseWidthEdges) {
  Osc s(ChipModel::MOS8580);
  s.o.write_pulse_width_lo(0);
  s.o.write_pulse_width_hi(0);
  s.o.write_frequency_hi(0x40);
  s.o.write_control(0x40);
  for (int c = 0; c < 2000; ++c) {
    s.cycle();
    ASSERT_EQ(s.o.waveform_output(), 0xFFFu);
  }
  s.o.write_pulse_width_lo(0xFF);
  s.o.write_pulse_width_hi(0x0F);
  for (int c = 0; c < 2000; ++c) {
    s.cycle();
    s.cycle();
    ASSERT_EQ(s.o.waveform_output(), s.o.accumulator() >= 0xFFF000u ? 0xFFFu : 0u) << s.o.accumulator();
  }
}

TEST(Oscillator, FloatingOutputHoldsThenFadesOnThe6581) {
  Osc s(ChipModel::MOS6581);
  s.o.write_frequency_hi(0x12);
  s.o.write_control(0x20);
  for (int c = 0; c < 3000; ++c) s.cycle();
  s.o.write_frequency_hi(0);
  s.cycle();
  uint32_t held = s.o.waveform_output();
  // Find a level with separated bits so the fade shows.
  ASSERT_NE(held, 0u);
  s.o.write_control(0x00);
  for (int c = 0; c < 53999; ++c) s.cycle();
  EXPECT_EQ(s.o.waveform_output(), held);
  while (held != 0) {
    s.cycle();
    held &= held >> 1;
    ASSERT_EQ(s.o.waveform_output(), held);
    ASSERT_EQ(s.o.osc3(), held);
    if (held == 0) break;
    for (int c = 0; c < 1399; ++c) s.cycle();
    ASSERT_EQ(s.o.waveform_output(), held);
  }
}

TEST(Oscillator, RingModulationIgnoredWhileSawtoothIsSet) {
  Osc with_ring(ChipModel::MOS8580), without(ChipModel::MOS8580);
  for (Osc* s : {&with_ring, &without}) {
    s->o.write_frequency_hi(0x21);
    s->ring.write_frequency_hi(0x07);
  }
  with_ring.o.write_control(0x34);  // tri + saw + ring
  without.o.write_control(0x30);
  Osc tri_ring(ChipModel::MOS8580), tri(ChipModel::MOS8580);
  for (Osc* s : {&tri_ring, &tri}) {
    s->o.write_frequency_hi(0x21);
    s->ring.write_frequency_hi(0x07);
  }
  tri_ring.o.write_control(0x14);
  tri.o.write_control(0x10);
  int differ = 0;
  for (int c = 0; c < 20000; ++c) {
    with_ring.cycle();
    without.cycle();
    tri_ring.cycle();
    tri.cycle();
    ASSERT_EQ(with_ring.o.waveform_output(), without.o.waveform_output());
    differ += tri_ring.o.waveform_output() != tri.o.waveform_output();
  }
  EXPECT_GT(differ, 1000) << "ring modulation changes the triangle";
}

TEST(Oscillator, Osc3LagsTheTriangleByOneCycleOnlyOnThe8580) {
  for (ChipModel m : {ChipModel::MOS8580, ChipModel::MOS6581}) {
    Osc s(m);
    s.o.write_frequency_hi(0x30);
    s.o.write_control(0x10);
    uint32_t previous = 0;
    s.cycle();
    for (int c = 0; c < 1000; ++c) {
      previous = s.o.waveform_output();
      s.cycle();
      if (m == ChipModel::MOS8580) ASSERT_EQ(s.o.osc3(), previous);
      else ASSERT_EQ(s.o.osc3(), s.o.waveform_output());
    }
  }
}

TEST(Oscillator, SawPlusPulseOn6581ClearsTheTopBitWhenThePulldownDropsIt) {
  Osc s(ChipModel::MOS6581);
  s.o.write_frequency_hi(0x10);
  s.o.write_pulse_width_hi(0x00);  // pulse high everywhere
  s.o.write_control(0x60);
  int cleared = 0;
  for (int c = 0; c < 50000; ++c) {
    s.cycle();
    if (!(s.o.waveform_output() & 0x800u)) {
      ASSERT_LT(s.o.accumulator(), 0x800000u);
      ASSERT_FALSE(s.o.top_bit_rising());
      ++cleared;
    }
  }
  EXPECT_GT(cleared, 0);
}

TEST(Oscillator, ResetKeepsTheAccumulatorAndSameControlTwiceChangesNothing) {
  Osc s(ChipModel::MOS8580);
  s.o.write_frequency_hi(0x33);
  s.o.write_control(0x41);
  for (int c = 0; c < 777; ++c) s.cycle();
  const auto before = s.o.snapshot();
  s.o.write_control(0x41);
  EXPECT_EQ(s.o.snapshot(), before);
  const uint32_t acc = s.o.accumulator();
  s.o.reset();
  EXPECT_EQ(s.o.accumulator(), acc);
  EXPECT_EQ(s.o.frequency(), 0u);
  EXPECT_EQ(s.o.shift_register(), 0x3FFFFFu);
}


// The chip runs a plain oscillator a whole stretch at a time; that must give the outputs, OSC3 and
// the whole state that clocking it cycle by cycle gives: every waveform without noise, both models,
// ring modulation from a plain source, pulse widths at the edges, frequencies 0 and 0xFFFF, stretches
// of every length, and the noise register clocked along the way.
TEST(Oscillator, RenderedStretchesMatchClockingEveryCycle) {
  uint32_t seed = 5;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (ChipModel m : {ChipModel::MOS6581, ChipModel::MOS8580}) {
    for (uint8_t control : {0x10, 0x14, 0x20, 0x30, 0x40, 0x50, 0x54, 0x60, 0x70, 0x12, 0x11}) {
      SCOPED_TRACE(::testing::Message() << "model " << static_cast<int>(m) << " control " << int{control});
      Osc cycled(m), rendered(m);
      for (int round = 0; round < 60; ++round) {
        // (A frequency of 0 holds the accumulator: the pulse's comparison then never changes.)
        const uint32_t f = round % 7 == 0 ? 0xFFFF : round % 13 == 6 ? 0 : next() & (round % 2 ? 0xFFFF : 0x0FFF);
        const uint32_t pw = round % 5 == 0 ? 0 : round % 5 == 1 ? 0xFFF : next() & 0xFFF;
        const uint32_t rf = next() & 0x3FFF;
        for (Osc* s : {&cycled, &rendered}) {
          s->o.write_frequency_lo(static_cast<uint8_t>(f));
          s->o.write_frequency_hi(static_cast<uint8_t>(f >> 8));
          s->o.write_pulse_width_lo(static_cast<uint8_t>(pw));
          s->o.write_pulse_width_hi(static_cast<uint8_t>(pw >> 8));
          s->o.write_control(control);
          s->ring.write_frequency_lo(static_cast<uint8_t>(rf));
          s->ring.write_frequency_hi(static_cast<uint8_t>(rf >> 8));
          s->ring.write_control(0x40);  // the source's pulse: its accumulator only adds
        }
        // (The 6581's combined waveforms with the sawtooth pull the top bit down: they run alone, cycle
        // by cycle.)
        const bool plain = rendered.o.renders_plain();
        ASSERT_EQ(plain, !(m == ChipModel::MOS6581 && (control & 0x20) && control != 0x20));
        ASSERT_TRUE(rendered.ring.accumulator_is_plain());
        const uint32_t n = round % 9 == 0 ? 1 : 1 + next() % Oscillator::kMaxRender;
        std::vector<std::pair<uint32_t, uint32_t>> want, got;
        for (uint32_t k = 0; k < n; ++k) {
          cycled.cycle();
          want.emplace_back(cycled.o.waveform_output(), cycled.o.osc3());
        }
        auto each = [&](uint32_t, uint32_t x, uint32_t o3) { got.emplace_back(x, o3); };
        if (plain) rendered.o.render_plain(n, rendered.ring.accumulator(), rendered.ring.plain_step(), each);
        else rendered.o.run_alone(n, rendered.ring.accumulator(), rendered.ring.plain_step(), each);
        for (uint32_t k = 0; k < n; ++k) {
          rendered.ring.clock();
          rendered.ring.output();
        }
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(rendered.o.snapshot(), cycled.o.snapshot()) << "round " << round;
      }
    }
  }
}

// The pulse alone runs a stretch by the cycles where its comparison changes; from an accumulator the
// test bit cleared, steps of whole top units land exactly on the pulse width's edge and on the wrap,
// where a comparison off by one would show. Each case: frequency, pulse width, stretch length.
TEST(Oscillator, RenderedPulseChangesExactlyAtTheEdgeAndTheWrap) {
  const uint32_t cases[][3] = {{0x1000, 0x010, 40}, {0x1000, 0xFF0, 512}, {0x0800, 0x004, 17},
                               {0x4000, 0x800, 512}, {0x2000, 0x000, 300}, {0x1000, 0xFFF, 512},
                               {0xC000, 0x600, 512}, {0x0000, 0x000, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frequency " << c[0] << " pulse width " << c[1]);
    Osc cycled(ChipModel::MOS8580), rendered(ChipModel::MOS8580);
    for (Osc* s : {&cycled, &rendered}) {
      s->o.write_frequency_lo(static_cast<uint8_t>(c[0]));
      s->o.write_frequency_hi(static_cast<uint8_t>(c[0] >> 8));
      s->o.write_pulse_width_lo(static_cast<uint8_t>(c[1]));
      s->o.write_pulse_width_hi(static_cast<uint8_t>(c[1] >> 8));
      s->o.write_control(0x48);  // the test bit clears the accumulator
      s->cycle();
      s->o.write_control(0x40);
    }
    for (int round = 0; round < 12; ++round) {
      std::vector<uint32_t> want, got;
      for (uint32_t k = 0; k < c[2]; ++k) {
        cycled.cycle();
        want.push_back(cycled.o.waveform_output());
      }
      std::vector<uint16_t> out(c[2]);
      rendered.o.render_pulse(c[2], 0x1234, 0xABCD, out.data());
      for (uint16_t x : out) got.push_back(x == 0xABCD ? 0xFFFu : x == 0x1234 ? 0u : 1u);
      ASSERT_EQ(got, want) << "round " << round;
      ASSERT_EQ(rendered.o.snapshot(), cycled.o.snapshot()) << "round " << round;
    }
  }
}

void configure(Osc& s, uint32_t f, uint32_t pw, uint32_t ring_frequency, uint8_t control) {
  s.o.write_frequency_lo(static_cast<uint8_t>(f));
  s.o.write_frequency_hi(static_cast<uint8_t>(f >> 8));
  s.o.write_pulse_width_lo(static_cast<uint8_t>(pw));
  s.o.write_pulse_width_hi(static_cast<uint8_t>(pw >> 8));
  s.o.write_control(control);
  s.ring.write_frequency_lo(static_cast<uint8_t>(ring_frequency));
  s.ring.write_frequency_hi(static_cast<uint8_t>(ring_frequency >> 8));
  s.ring.write_control(0x40);  // the source's pulse: its accumulator only adds
}

// A fixed sequence of pseudo-random 24-bit numbers.
struct Lcg {
  uint32_t seed;
  uint32_t operator()() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
};

// The ring source's own n cycles, after the oscillator ran its stretch alone.
void clock_ring(Osc& s, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) {
    s.ring.clock();
    s.ring.output();
  }
}

// A level for each waveform output, all different, as a level cache holds them.
uint16_t level_of(uint32_t w) { return static_cast<uint16_t>((w * 40503u + 17u) & 0xFFFFu); }

// A plain waveform run through a table of levels by accumulator top (each top's row value, pulled
// down, looked up) must write the level of the output clocking cycle by cycle gives, and leave the
// same whole state: every waveform without noise but the pulse alone, both models, ring modulation
// from a plain source, pulse widths at the edges, frequencies 0 and 0xFFFF, stretches of every length.
TEST(Oscillator, StretchesByAccumulatorTopMatchClockingEveryCycle) {
  Lcg next{11};
  for (ChipModel m : {ChipModel::MOS6581, ChipModel::MOS8580}) {
    for (uint8_t control : {0x10, 0x14, 0x20, 0x30, 0x50, 0x54, 0x60, 0x70, 0x74, 0x12}) {
      SCOPED_TRACE(::testing::Message() << "model " << static_cast<int>(m) << " control " << int{control});
      Osc cycled(m), rendered(m);
      for (int round = 0; round < 60; ++round) {
        // Frequencies 0xFFFF, 0 and of either range, pulse widths at both edges and between.
        const uint32_t f = round % 7 == 0 ? 0xFFFF : round % 13 == 6 ? 0 : next() & (round % 2 ? 0xFFFF : 0x0FFF);
        const uint32_t pw = round % 5 < 2 ? (round % 5) * 0xFFFu : next() & 0xFFF;
        for (Osc* s : {&cycled, &rendered}) configure(*s, f, pw, next.seed & 0x3FFF, control);
        if (!rendered.o.renders_plain()) continue;  // the 6581's pulled-down sawtooth runs cycle by cycle
        std::array<uint16_t, 4096> by_index{};
        const uint16_t* row = rendered.o.row();
        const uint16_t* pulldown = rendered.o.pulldown_row();
        for (uint32_t x = 0; x < 4096; ++x) by_index[x] = level_of(pulldown ? pulldown[row[x]] : row[x]);
        const uint32_t n = round % 9 == 0 ? 1 : round % 9 == 1 ? 2 : 1 + next() % Oscillator::kMaxRender;
        std::vector<uint16_t> want, got(n);
        for (uint32_t k = 0; k < n; ++k) {
          cycled.cycle();
          want.push_back(level_of(cycled.o.waveform_output()));
        }
        rendered.o.render_by_index(n, rendered.ring.accumulator(), rendered.ring.plain_step(), by_index.data(),
                                   level_of(pulldown ? pulldown[0] : 0), got.data());
        clock_ring(rendered, n);
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(rendered.o.snapshot(), cycled.o.snapshot()) << "round " << round;
      }
    }
  }
}

// Without an output an oscillator runs a stretch by its holds (no waveform, the noise alone, the
// test bit) or rendered; the whole state after it must be what clocking cycle by cycle leaves, for
// every kind of waveform, the test bit's settling and fades, and the 6581's pulled-down sawtooth.
TEST(Oscillator, StretchesWithoutOutputMatchClockingEveryCycle) {
  Lcg next{29};
  for (ChipModel m : {ChipModel::MOS6581, ChipModel::MOS8580}) {
    for (uint8_t control : {0x00, 0x80, 0x08, 0x88, 0x18, 0x90, 0xC0, 0xF0, 0x10, 0x14, 0x40, 0x30, 0x70, 0x60}) {
      SCOPED_TRACE(::testing::Message() << "model " << static_cast<int>(m) << " control " << int{control});
      Osc cycled(m), run(m);
      for (int round = 0; round < 40; ++round) {
        const uint32_t f = round % 7 == 0 ? 0xFFFF : round % 11 == 5 ? 0 : next() & 0xFFFF;
        const uint32_t pw = next() & 0xFFF;
        const uint32_t rf = next() & 0x3FFF;
        // Every fourth round runs a waveform first, so the no-waveform and test cases start from an
        // output to hold or fade.
        const uint8_t c = round % 4 == 3 ? uint8_t{0x30} : control;
        configure(cycled, f, pw, rf, c);
        configure(run, f, pw, rf, c);
        const uint32_t n = round % 6 == 0 ? 1 : 1 + next() % Oscillator::kMaxRender;
        // Some rounds run long enough for the 6581's floating output and shift register to fade.
        const int stretches = round % 8 == 2 ? 150 : 1;
        for (int r = 0; r < stretches; ++r) {
          for (uint32_t k = 0; k < n; ++k) cycled.cycle();
          run.o.run_without_output(n, run.ring.accumulator(), run.ring.plain_step());
          clock_ring(run, n);
          ASSERT_EQ(run.o.snapshot(), cycled.o.snapshot()) << "round " << round << " stretch " << r;
        }
      }
    }
  }
}

}  // namespace
}  // namespace sidchip::test
