/*
 * Plays register writes on a SID chip to sample one voice at even steps, then works out from such
 * samples when a note starts to be heard. record_voice clocks the chip to every write and sample
 * instant and passes the raw level through a VoiceFilter, which voice_filter retunes after filter
 * or volume writes. note_onset takes a capture, asks onset_time for the onset, and finds attack,
 * sounding start and peak by scans of its own. The searches by cycle need samples in ascending
 * order.
 */
#include "sidcore/render/analysis/onsets.h"

#include "csrc/sidchip/sidchip.h"

#include <algorithm>
#include <cmath>

namespace onsets {
namespace {

constexpr float kDamping8580[16] = {1.4f,      1.28263f, 1.17471f,  1.07869f, 1.0f,  0.916168f, 0.83908f, 0.770492f,
                                    0.7f,      0.641317f, 0.587356f, 0.539344f, 0.5f, 0.458084f, 0.41954f, 0.385246f};

// Signed subtraction, so a cycle before the reference gives negative milliseconds instead of
// wrapping.
float ms(uint32_t cycle, uint32_t reference) {
  return float(double(int64_t(cycle) - int64_t(reference)) * 1000.0 / kClock);
}

std::size_t first_at(const std::vector<CaptureSample>& s, uint32_t cycle) {
  return std::size_t(std::lower_bound(s.begin(), s.end(), cycle,
                                      [](const CaptureSample& x, uint32_t c) { return x.cycle < c; }) -
                     s.begin());
}

bool sounding_with_envelope(const CaptureSample& s) { return !silent(s) && s.envelope != 0; }

}  // namespace

float chip_scale(uint8_t model) { return model == 1 ? 8400.0f : 7500.0f; }

// Each routed call advances both states by one sample; an unrouted call leaves them frozen.
float VoiceFilter::step(float x) {
  if (!routed) return x * gain;
  const float d = x - state2;
  const float band = a1 * state1 + a2 * d;
  const float low = state2 + a2 * state1 + a3 * d;
  state1 = 2 * band - state1;
  state2 = 2 * low - state2;
  // Negative zero is the exact identity of addition, so band pass alone yields band unchanged.
  float out = -0.0f;
  if (mode & 1) out = low;
  if (mode & 2) out = out + band;
  if (mode & 4) out = out + (x - k * band - low);
  return out * gain;
}

void voice_filter(VoiceFilter& f, const std::array<uint8_t, 25>& r, int voice, uint8_t model,
                  const filtershape::CutoffTable& table) {
  const int v = std::min(std::max(voice, 0), 2);
  f.routed = (r[23] >> v) & 1;
  f.gain = float(r[24] & 0x0F) / 15.0f * chip_scale(model);
  // The voice 3 off bit mutes only the unrouted path; a routed voice 3 keeps its gain.
  if (v == 2 && !f.routed && (r[24] & 0x80)) f.gain = 0;
  f.mode = (r[24] >> 4) & 7;
  // Eleven-bit cutoff: registers 21 = 7 and 22 = 100 give entry 807, and the largest index is
  // 2047.
  const float fc = table[std::size_t((r[21] & 7) + r[22] * 8)];
  const float pi = 3.14159265358979f;
  // The cap at 1.5 keeps the angle below the tangent's pole at pi/2.
  const float g = std::tan(std::min(fc * pi / 61578.04f, 1.5f));
  const int res = r[23] >> 4;
  float k = model == 1 ? float(15 - res) * 0.125f : kDamping8580[res];
  // On model 1, resonance 15 gives a damping of 0, which this floor lifts to 0.05.
  f.k = std::max(k, 0.05f);
  f.a1 = 1.0f / ((f.k + g) * g + 1.0f);
  f.a2 = g * f.a1;
  f.a3 = g * f.a2;
}

std::optional<float> onset_time(const Capture& c) {
  const auto& s = c.samples;
  if (s.empty()) return std::nullopt;
  const std::size_t i0 = first_at(s, c.cue_cycle);
  PriorState prior = c.prior;
  // A sample before the cue guarantees i0 is at least 1, and the last such sample replaces the
  // caller's prior state.
  if (s.front().cycle < c.cue_cycle) {
    const CaptureSample& p = s[i0 - 1];
    prior = {p.frequency, p.pulse_width, p.control, p.envelope};
  }
  if (i0 == s.size()) return std::nullopt;
  // Baseline: the quiet run after the cue, when it starts within a frame.
  float baseline = 0;
  std::size_t range = i0;
  std::size_t si = i0;
  while (si < s.size() && !silent(s[si])) ++si;
  if (si < s.size() && uint64_t(s[si].cycle) < uint64_t(c.cue_cycle) + kFrameCycles) {
    std::size_t end = si;
    while (end < s.size() && silent(s[end])) ++end;
    // Samples from 1970 cycles into the run take precedence, so a decaying tail weighs less. With
    // a run from 100 to 2400 sampled every 100, only 2100, 2200 and 2300 count; a shorter run
    // averages all of itself.
    double late = 0, all = 0;
    std::size_t n_late = 0;
    for (std::size_t i = si; i < end; ++i) {
      all += s[i].level;
      if (uint64_t(s[i].cycle) >= uint64_t(s[si].cycle) + 1970) late += s[i].level, ++n_late;
    }
    baseline = float(n_late ? late / double(n_late) : all / double(end - si));
    range = end;
  }
  float peak = 0;
  // The peak is taken after the quiet run, yet the scan below starts at the cue, so a loud sample
  // ahead of the run can still be the onset.
  for (std::size_t i = range; i < s.size(); ++i) peak = std::max(peak, std::abs(s[i].level - baseline));
  const float threshold = 0.1f * peak;
  const bool prior_silent = prior.control < 0x10 || prior.envelope == 0 || (prior.control & 0x08);
  bool z = prior.envelope == 0;
  for (std::size_t i = i0; i < s.size(); ++i) {
    const CaptureSample& x = s[i];
    if (x.envelope == 0) {
      z = true;
      continue;
    }
    if (silent(x) || std::abs(x.level - baseline) < threshold) continue;
    // Loudness alone is not an onset: something must differ from the prior state, or the envelope
    // must have been at 0. A held note with equal registers and a falling envelope returns none.
    if (z || prior_silent || (x.control & 0xF0) != (prior.control & 0xF0) || x.frequency != prior.frequency ||
        x.envelope > prior.envelope || ((x.control & 0x40) && x.pulse_width != prior.pulse_width))
      return ms(x.cycle, c.reference_cycle);
    // Reached only by a loud sample that brings nothing new; quiet or silent samples leave z set.
    z = false;
  }
  return std::nullopt;
}

void note_onset(std::vector<NoteOnset>& out, uint8_t model, const Capture& c) {
  const auto& s = c.samples;
  NoteOnset r;
  if (auto t = onset_time(c)) r.onset_found = 1, r.onset_time = *t;
  float P = 0;
  for (const CaptureSample& x : s) P = std::max(P, std::abs(x.level - c.baseline));
  const std::size_t cue = first_at(s, c.cue_cycle);
  if (P >= 400) {
    std::size_t a = cue;
    while (a < s.size() && !sounding_with_envelope(s[a])) ++a;
    if (a < s.size()) {
      auto dev = [&](const CaptureSample& x) { return std::abs(x.level - c.baseline); };
      std::optional<std::size_t> at;
      if (c.noise < 328) {
        for (std::size_t i = 0; i < s.size() && !at; ++i)
          if (dev(s[i]) >= 0.1f * P) at = i;
      } else {
        // Noise 500 with peak 4000 gives a threshold of 1000. Noise 5000 gives 10000, which no
        // sample can exceed, so the envelope's first rise after the gate decides instead.
        const float thr = std::max(2 * c.noise, 0.1f * P);
        for (std::size_t i = 0; i < s.size() && !at; ++i)
          if (dev(s[i]) > thr) at = i;
        if (!at) {
          std::size_t g = cue;
          while (g < s.size() && !(s[g].control & 1)) ++g;
          for (std::size_t i = g + 1; i < s.size() && !at; ++i)
            if (s[i].envelope > s[i - 1].envelope) at = i;
        }
      }
      if (at) r.attack_found = 1, r.attack_time = ms(s[*at].cycle, c.reference_cycle);
    }
  }
  if (c.attack_check) {
    for (std::size_t i = first_at(s, c.attack_cycle); i < s.size(); ++i)
      if (sounding_with_envelope(s[i])) {
        r.sounding_found = 1, r.sounding_start = ms(s[i].cycle, c.reference_cycle);
        break;
      }
  }
  r.tag = c.tag;
  r.peak = P / chip_scale(model);
  r.carried_key = uint8_t(c.carried_key & 0xFF);
  r.carried = c.carried;
  out.push_back(r);
}

std::vector<CaptureSample> record_voice(sid_chip* chip, const std::vector<Write>& writes, int voice, uint32_t end,
                                        uint32_t every, uint8_t model, const filtershape::CutoffTable& table) {
  std::vector<CaptureSample> out;
  if (chip == nullptr || voice < 0 || voice > 2) return out;
  // A step of 0 would divide by zero below and never advance the loop.
  every = std::max(every, 1u);
  out.reserve(end / every + 1);
  std::array<uint8_t, 25> regs{};
  VoiceFilter f;
  voice_filter(f, regs, voice, model, table);
  const int base = 7 * voice;
  std::size_t w = 0;
  uint32_t now = 0;
  for (uint32_t t = 0; t < end; t += every) {
    // Writes up to this sample instant land at their own cycles.
    while (w < writes.size() && writes[w].cycle <= t) {
      const Write& x = writes[w++];
      // Writes sharing a cycle are applied in list order without clocking between them.
      if (x.cycle > now) sid_clock_silent(chip, int(x.cycle - now)), now = x.cycle;
      if (x.reg > 24) continue;
      sid_write(chip, x.reg, x.value);
      regs[x.reg] = x.value;
      // Only the coefficients change here; the filter states carry on across the write.
      if (x.reg >= 21) voice_filter(f, regs, voice, model, table);
    }
    if (t > now) sid_clock_silent(chip, int(t - now)), now = t;
    CaptureSample s;
    s.cycle = t;
    // Must run once per sample, after the clocking, because step advances the filter.
    s.level = f.step(sid_voice_level(chip, voice));
    s.frequency = uint16_t(regs[base] | (regs[base + 1] << 8));
    s.pulse_width = uint16_t((regs[base + 3] & 0x0F) * 256 + regs[base + 2]);
    s.envelope = sid_voice_env3(chip, voice);
    s.control = regs[base + 4];
    out.push_back(s);
  }
  return out;
}

}  // namespace onsets
