#include "sidcore/render/analysis/onsets.h"

#include "csrc/sidchip/sidchip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace onsets;

filtershape::CutoffTable linear_table() {
  filtershape::CutoffTable t{};
  for (std::size_t r = 0; r < 2048; ++r) t[r] = float(r) * 6;
  return t;
}

std::array<uint8_t, 2> freq_bytes(uint16_t f) { return {uint8_t(f & 0xFF), uint8_t(f >> 8)}; }

// A capture of `samples` around one write at `cue`, its prior state the voice's just before.
Capture capture_at(const std::vector<CaptureSample>& all, uint32_t cue, uint32_t before, uint32_t after) {
  Capture c;
  for (const CaptureSample& s : all)
    if (s.cycle + before >= cue && s.cycle < cue + after) c.samples.push_back(s);
  c.cue_cycle = cue;
  c.reference_cycle = cue;
  c.attack_cycle = cue;
  c.attack_check = 1;
  return c;
}

TEST(Onsets, ArpeggioOnTheChipHasItsOnsetsAtTheFramesWritten) {
  // Voice 1: sawtooth, instant attack, full sustain; an arpeggio A, C#, E a frame each, then two
  // held frames with no write.
  const uint16_t notes[3] = {7382, 9301, 11060};  // ~440, 554, 659 Hz on a PAL clock
  std::vector<Write> w;
  auto at = [](int frame) { return uint32_t(frame) * kFrameCycles + 200; };
  w.push_back({at(0), 5, 0x00});
  w.push_back({at(0), 6, 0xF0});
  w.push_back({at(0), 24, 0x0F});
  for (int f = 0; f < 7; ++f) {
    const auto b = freq_bytes(notes[f % 3]);
    w.push_back({at(f), 0, b[0]});
    w.push_back({at(f), 1, b[1]});
  }
  w.push_back({at(0), 4, 0x21});
  std::stable_sort(w.begin(), w.end(), [](const Write& a, const Write& b) { return a.cycle < b.cycle; });
  sid_chip* chip = sid_create();
  ASSERT_NE(chip, nullptr);
  sid_set_chip_model(chip, 0);
  const auto samples = record_voice(chip, w, 0, 10 * kFrameCycles, 16, 0, linear_table());
  sid_destroy(chip);
  ASSERT_EQ(samples.size(), 10 * kFrameCycles / 16);  // one every 16 cycles from cycle 0
  for (int f = 0; f < 7; ++f) {
    SCOPED_TRACE(f);
    Capture c = capture_at(samples, at(f), kFrameCycles / 2, kFrameCycles);
    std::vector<NoteOnset> out;
    note_onset(out, 0, c);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].onset_found, 1u);
    // Heard within the first part of a period of the new note, well inside its frame.
    EXPECT_GE(out[0].onset_time, 0.0f);
    EXPECT_LT(out[0].onset_time, 2.5f);
    EXPECT_EQ(out[0].sounding_found, 1u);
    EXPECT_LT(out[0].sounding_start, 0.02f);
    EXPECT_GT(out[0].peak, 0.05f);
  }
  // The held frames: same pitch, waveform and envelope as before: the voice sounds, nothing starts.
  EXPECT_FALSE(onset_time(capture_at(samples, at(7), kFrameCycles / 2, kFrameCycles)));
}

CaptureSample smp(uint32_t cycle, float level, uint8_t control = 0x21, uint8_t env = 200, uint16_t freq = 1000) {
  return {cycle, level, freq, 0, env, control};
}

TEST(Onsets, OnsetRules) {
  // All samples before the cue: no onset.
  Capture c;
  c.cue_cycle = 1000;
  c.samples = {smp(0, 5000), smp(16, 5000)};
  EXPECT_FALSE(onset_time(c));
  // A note after silence starts at the first sounding sample that reaches a tenth of the peak.
  c = {};
  c.prior = {1000, 0, 0x20, 0};
  c.samples = {smp(0, 0, 0x20, 0), smp(16, 100), smp(32, 900), smp(48, 2000), smp(64, 10000)};
  c.reference_cycle = 16;
  ASSERT_TRUE(onset_time(c));
  EXPECT_FLOAT_EQ(*onset_time(c), float(32 * 1000.0 / kClock));
  // The same note again, its envelope never back at 0 nor above the prior: no onset.
  c = {};
  c.prior = {1000, 0, 0x21, 200};
  c.samples = {smp(0, 3000), smp(16, 5000), smp(32, 4000)};
  EXPECT_FALSE(onset_time(c));
  // A change of pulse width counts only with the pulse bit set.
  c.samples = {smp(0, 3000, 0x21), smp(16, 5000, 0x21)};
  c.samples[1].pulse_width = 7;
  EXPECT_FALSE(onset_time(c));
  c.prior.control = 0x41;
  c.samples = {smp(0, 3000, 0x41), smp(16, 5000, 0x41)};
  c.samples[1].pulse_width = 7;
  ASSERT_TRUE(onset_time(c));
  EXPECT_FLOAT_EQ(*onset_time(c), float(16 * 1000.0 / kClock));
  // The envelope back at 0 in between lets the same note start again.
  c.samples = {smp(0, 3000, 0x41, 0), smp(16, 5000, 0x41, 200)};
  c.samples[0].pulse_width = c.samples[1].pulse_width = 0;
  c.prior.pulse_width = 0;
  ASSERT_TRUE(onset_time(c));
  EXPECT_FLOAT_EQ(*onset_time(c), float(16 * 1000.0 / kClock));
}

TEST(Onsets, BaselineFromTheSilentRun) {
  // A silent run from cycle 0 to 2400 (levels 100, later ones 300), then the note.
  auto build = [](uint32_t silent_from, uint32_t silent_to) {
    Capture c;
    c.prior = {1000, 0, 0x21, 200};
    for (uint32_t t = 0; t < 8000; t += 100) {
      const bool quiet = t >= silent_from && t < silent_to;
      c.samples.push_back(quiet ? smp(t, t >= silent_from + 1970 ? 300.0f : 100.0f, 0x20)
                                : smp(t, t < silent_from ? 700.0f : 1300.0f, 0x21, 220));
    }
    return c;
  };
  // Baseline 300 (the run's late samples): deviations 1000 after the run; threshold 100. The first
  // sample after the cue is loud (700, 400 off the baseline) and its envelope rose: onset at 0.
  Capture c = build(100, 2400);
  ASSERT_TRUE(onset_time(c));
  EXPECT_FLOAT_EQ(*onset_time(c), 0.0f);
  // A run shorter than 1970 cycles: the mean of all of it.
  c = build(100, 1000);
  c.samples[0].level = 100;  // |100 - 100| below the threshold: not heard
  ASSERT_TRUE(onset_time(c));
  EXPECT_FLOAT_EQ(*onset_time(c), float(1000 * 1000.0 / kClock));
  // A run that starts a whole frame after the cue is no baseline (0): the 100 at cycle 0 is heard.
  c = build(kFrameCycles, kFrameCycles + 3000);
  for (auto& s : c.samples) s.level = s.cycle == 0 ? 300.0f : (silent(s) ? 100.0f : 2000.0f);
  std::vector<CaptureSample> longer = c.samples;
  for (uint32_t t = 8000; t < kFrameCycles + 4000; t += 100)
    longer.push_back(t >= kFrameCycles && t < kFrameCycles + 3000 ? smp(t, 100, 0x20) : smp(t, 2000, 0x21, 220));
  c.samples = longer;
  ASSERT_TRUE(onset_time(c));
  EXPECT_FLOAT_EQ(*onset_time(c), 0.0f);
}

TEST(Onsets, AttackSoundingAndPeak) {
  Capture c;
  c.prior = {0, 0, 0, 0};
  c.attack_check = 1;
  for (uint32_t i = 0; i < 10; ++i) c.samples.push_back(smp(i * 16, float(i) * 39.9f));  // peak 359.1
  c.samples.push_back(smp(160, 399.0f));
  std::vector<NoteOnset> out;
  note_onset(out, 1, c);
  // A peak of 399 has no attack, but an onset and a sounding start.
  EXPECT_EQ(out[0].attack_found, 0u);
  EXPECT_EQ(out[0].onset_found, 1u);
  EXPECT_EQ(out[0].sounding_found, 1u);
  EXPECT_FLOAT_EQ(out[0].peak, 399.0f / 8400.0f);
  c.samples.back().level = 4000;
  c.tag = 9;
  c.carried_key = 0x1234;
  c.carried = {5, 6};
  note_onset(out, 0, c);
  EXPECT_EQ(out[1].attack_found, 1u);
  EXPECT_FLOAT_EQ(out[1].attack_time, float(160 * 1000.0 / kClock));  // the first at a tenth of 4000
  EXPECT_FLOAT_EQ(out[1].peak, 4000.0f / 7500.0f);
  EXPECT_EQ(out[1].tag, 9u);
  EXPECT_EQ(out[1].carried_key, 0x34);
  EXPECT_EQ(out[1].carried, (std::array<uint8_t, 2>{5, 6}));
  // Noisy capture with nothing above twice the noise: the attack comes from the envelope's rise
  // after the gate.
  c.noise = 5000;
  for (auto& s : c.samples) s.envelope = uint8_t(s.cycle >= 80 ? 100 + s.cycle / 16 : 100);
  note_onset(out, 0, c);
  EXPECT_EQ(out[2].attack_found, 1u);
  EXPECT_FLOAT_EQ(out[2].attack_time, float(80 * 1000.0 / kClock));
  // An empty capture: nothing found, peak 0.
  note_onset(out, 0, Capture{});
  EXPECT_EQ(out[3].onset_found + out[3].attack_found, 0u);
  EXPECT_EQ(out[3].peak, 0.0f);
}

TEST(Onsets, VoiceFilterModel) {
  const auto table = linear_table();
  std::array<uint8_t, 25> r{};
  r[24] = 0x0F;
  VoiceFilter f;
  voice_filter(f, r, 0, 1, table);
  EXPECT_FLOAT_EQ(f.step(0.5f), 0.5f * 8400.0f);  // not routed: the level times the volume's gain
  // Routed with no mode bit: silence.
  r[23] = 0x01;
  voice_filter(f, r, 0, 0, table);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.step(0.7f), 0.0f);
  // Voice 3 off: gain 0 unless routed.
  r[24] = 0x8F;
  r[23] = 0x00;
  voice_filter(f, r, 2, 0, table);
  EXPECT_EQ(f.gain, 0.0f);
  r[23] = 0x04;
  voice_filter(f, r, 2, 0, table);
  EXPECT_FLOAT_EQ(f.gain, 7500.0f);
  // A low pass passes a constant level at full gain once settled.
  r[24] = 0x1F;
  r[21] = 0;
  r[22] = 100;
  r[23] = 0x01;
  VoiceFilter lp;
  voice_filter(lp, r, 0, 0, table);
  float y = 0;
  for (int i = 0; i < 20000; ++i) y = lp.step(1.0f);
  EXPECT_NEAR(y, 7500.0f, 1.0f);
  // Damping: 6581 from the resonance nibble, 8580 from its table, at least 0.05.
  r[23] = 0xF1;
  voice_filter(lp, r, 0, 1, table);
  EXPECT_FLOAT_EQ(lp.k, 0.05f);
  voice_filter(lp, r, 0, 0, table);
  EXPECT_FLOAT_EQ(lp.k, 0.385246f);
}

}  // namespace
