/*
 * Measures the filter of an emulated SID chip with test signals and answers lookups from the
 * stored results. A cutoff table maps each register value to a frequency found from the filter's
 * ringing; measure then sweeps tones around up to seven of those cutoffs, and response_db and
 * cutoff_hz interpolate between the records. response_for is the way in for readers: its first
 * call for a model and resonance starts a detached thread and returns null, and later calls return
 * the result once measure_job has published it. The shared slots are filled once and never
 * replaced, so returned pointers stay valid.
 */
#include "sidcore/render/analysis/filter_response.h"

#include "csrc/sidchip/sidchip.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <numeric>
#include <thread>

namespace filtershape {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

void run(sid_chip* chip, const std::vector<int16_t>& in, std::vector<uint16_t>& out) {
  out.resize(in.size());
  // The probe takes an int count: feed it in blocks.
  constexpr std::size_t kBlock = 1 << 20;
  for (std::size_t at = 0; at < in.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, in.size() - at);
    sid_filter_probe(chip, in.data() + at, out.data() + at, int(n));
  }
}

// The floor keeps the logarithm finite: a zero gain reads as -120 dB.
double db_of(const Gain& g) {
  return 10.0 * std::log10(std::max(double(g[0]) * g[0] + double(g[1]) * g[1], 1e-12));
}

}  // namespace

void ChipDeleter::operator()(sid_chip* c) const { sid_destroy(c); }

int dac_flag(uint8_t model, uint8_t leakage) {
  if (leakage == 1) return 1;
  if (leakage == 2) return 0;
  return model == 1 ? 1 : 0;
}

Chip probe_chip(uint8_t model, uint8_t leakage) {
  Chip chip(sid_create());
  // An empty Chip is the failure signal; measure_point and cutoff_table both test for it before
  // measuring.
  if (!chip) return chip;
  sid_set_noise_bits(chip.get(), 2);
  sid_set_dac_flag(chip.get(), dac_flag(model, leakage));
  sid_set_chip_model(chip.get(), model);
  return chip;
}

// Brings the filter to rest at a constant input before a measurement, dropping the output. The
// 11-bit cutoff is split over two registers, low 3 bits first: 1001 is written as 1 and 125. The 8
// in register 23 routes the external input through the filter, and the 0x0F in register 24 is full
// volume.
void settle(sid_chip* chip, uint16_t cutoff, uint8_t resonance, uint8_t mode, int16_t level) {
  sid_reset(chip);
  sid_write(chip, 21, cutoff & 7);
  sid_write(chip, 22, (cutoff >> 3) & 0xFF);
  sid_write(chip, 23, ((resonance & 15) << 4) | 8);
  sid_write(chip, 24, mode | 0x0F);
  std::vector<int16_t> in(20000, level);
  std::vector<uint16_t> out;
  run(chip, in, out);
}

// Finds the filter's own frequency by stepping the input from -4000 to 4000 in band-pass mode at
// high resonance and timing the zero crossings of the ringing that follows. Gives nullopt when
// fewer than two crossings are found.
std::optional<float> ring_frequency(sid_chip* chip, uint8_t model, uint16_t cutoff) {
  settle(chip, cutoff, model == 1 ? 14 : 15, 0x20, -4000);
  constexpr std::size_t kN = 32768;
  std::vector<int16_t> in(kN, 4000);
  std::vector<uint16_t> out;
  run(chip, in, out);
  // The median of the last 8192 samples, where the ringing has had the longest time to die down,
  // serves as the zero line.
  std::vector<uint16_t> tail(out.end() - 8192, out.end());
  std::sort(tail.begin(), tail.end());
  const double baseline = tail[4096];
  std::vector<double> y(kN);
  double peak = 0;
  for (std::size_t i = 0; i < kN; ++i) {
    y[i] = double(out[i]) - baseline;
    peak = std::max(peak, std::abs(y[i]));
  }
  // Samples nearer the baseline than this are ignored, so small wobbles around it do not count as
  // lobes.
  const double t = std::max(0.15 * peak, 8.0);
  std::vector<double> c;
  int sign = 0;  // 0 until the first lobe
  for (std::size_t i = 1; i < kN && c.size() < 8; ++i) {
    if (std::abs(y[i]) < t) continue;
    const int s = y[i] > 0 ? 1 : -1;
    if (sign == 0 || s == sign) {
      sign = s;
      continue;
    }
    const bool pos = y[i] > 0;
    // The sample at i is already well into the new lobe, so walk back to the last sample on the
    // other side and interpolate the crossing. With y[j] = -30 and y[j + 1] = 10 it lies at j +
    // 0.75.
    std::size_t j = i - 1;
    while (j > 0 && (y[j] > 0) == pos) --j;
    if ((y[j] > 0) != pos) c.push_back(double(j) + std::abs(y[j]) / (std::abs(y[j]) + std::abs(y[j + 1])));
    sign = s;
  }
  if (c.size() < 2) return std::nullopt;
  const double n = double(c.size());
  // n crossings span n - 1 half periods: 8 crossings over 3500 samples give 7 / 7000 = 0.001
  // cycles per sample, which kClock turns into Hz.
  const double f = (n - 1) / (2.0 * (c.back() - c.front())) * kClock;
  return float(f / (model == 1 ? 0.998044963916957 : 0.9812728366112047));
}

// Linear interpolation over pairs sorted by distinct first values, clamped at both ends; two equal
// first values would divide by zero. With (10, 100) and (20, 300), 15 gives 200.
float curve_lookup(const std::vector<std::pair<float, float>>& pairs, float v) {
  if (pairs.empty()) return 0;
  if (v <= pairs.front().first) return pairs.front().second;
  if (v > pairs.back().first) return pairs.back().second;
  // The clamp above has already taken values up to the first pair, so `hi` is never begin() and
  // std::prev is valid.
  const auto hi = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first >= v; });
  const auto lo = std::prev(hi);
  const float f = (v - lo->first) / (hi->first - lo->first);
  return lo->second + f * (hi->second - lo->second);
}

morvane::Result<CutoffTable> cutoff_table(sid_chip* chip, uint8_t model) {
  if (chip == nullptr) return morvane::fail("no measuring chip could be made");
  CutoffTable table{};
  if (model == 1) {
    std::array<uint16_t, 2048> curve{};
    sid_filter_curve(curve.data());
    std::vector<uint16_t> order(2048);
    std::iota(order.begin(), order.end(), uint16_t{0});
    // Ranking registers by curve value means the curve need not rise with the register. The 40
    // probes are then spread evenly over the ranks, from 0 (i = 0) through 52 (i = 1) to 2047 (i =
    // 39).
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return curve[a] < curve[b]; });
    std::vector<std::pair<float, float>> pairs;
    for (int i = 0; i < 40; ++i) {
      const uint16_t reg = order[std::size_t(i * 2047 / 39)];
      if (auto f = ring_frequency(chip, model, reg)) pairs.push_back({float(curve[reg]), *f});
    }
    if (pairs.empty()) return morvane::fail("the filter rang at none of the measured cutoffs");
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // curve_lookup needs distinct curve values, and registers can share one; the sort just before
    // puts equal ones side by side for std::unique.
    pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                pairs.end());
    for (std::size_t r = 0; r < 2048; ++r) table[r] = curve_lookup(pairs, float(curve[r]));
  } else {
    // This model gets a straight line through the origin, fitted by least squares to registers 128
    // to 1984 in steps of 64. Registers that did not ring add nothing to either sum.
    double xy = 0, xx = 0;
    for (int i = 2; i <= 31; ++i) {
      const uint16_t reg = uint16_t(64 * i);
      if (auto f = ring_frequency(chip, model, reg)) xy += double(reg) * double(*f), xx += double(reg) * reg;
    }
    // No ringing at all would make the slope 0 / 0.
    if (xx == 0) return morvane::fail("the filter rang at none of the measured cutoffs");
    const float s = float(xy / xx);
    // Register 0 would come out as 0 Hz on the line, and response_db divides by the table entry;
    // half a step keeps it positive.
    table[0] = s / 2;
    for (std::size_t r = 1; r < 2048; ++r) table[r] = float(r) * s;
  }
  return table;
}

// Measures the complex gain at 49 tones, six to the octave, from f_nom / 16 (k = 0) through f_nom
// (k = 24) to 16 * f_nom (k = 48). The first component is the part in phase with the input, the
// second the part a quarter turn away.
std::array<Gain, 49> sweep(sid_chip* chip, uint16_t cutoff, uint8_t resonance, uint8_t mode, float f_nom) {
  settle(chip, cutoff, resonance, mode, 0);
  const double fn = std::max(double(f_nom), 1e-3);
  // Samples left out of each tone while the filter settles. They grow as the frequency falls: 1970
  // at 1000 Hz, and never under 1000. The first tone, which starts from silence, waits four times
  // as long.
  const std::size_t s = std::size_t(std::max(1970497.2222222222 / fn, 1000.0));
  std::array<Gain, 49> gains{};
  double phase = 0;
  std::vector<int16_t> in;
  std::vector<uint16_t> out;
  std::vector<double> phases;
  for (int k = 0; k < 49; ++k) {
    const double f = fn * std::exp2(double(k) / 6.0 - 4.0);
    const double w = kTwoPi * f / kClock;
    const double P = kTwoPi / w;
    // The window holds whole periods, as near as rounding allows, and about 2000 samples or more,
    // so the mean and the sine and cosine sums carry little remainder. A period of 985 samples
    // gives 3 periods, 2955 samples.
    const std::size_t n = std::size_t(std::llround(std::ceil(std::max(2000.0 / P, 1.0)) * P));
    const std::size_t L = k == 0 ? 4 * s : s;
    const std::size_t N = L + n;
    in.resize(N);
    phases.resize(N);
    for (std::size_t i = 0; i < N; ++i) {
      phases[i] = phase;
      const double v = std::min(std::max(12000.0 * std::sin(phase), -32768.0), 32767.0);
      in[i] = int16_t(v);
      // The phase runs on from one tone to the next, so a change of frequency makes no jump in the
      // input.
      phase += w;
      if (phase >= kTwoPi) phase -= kTwoPi;
    }
    run(chip, in, out);
    double m = 0;
    for (std::size_t i = L; i < N; ++i) m += out[i];
    m /= double(n);
    double re = 0, im = 0;
    for (std::size_t i = L; i < N; ++i) {
      const double d = double(out[i]) - m;
      re += d * std::sin(phases[i]);
      im += d * std::cos(phases[i]);
    }
    // Over whole periods the sum of sin² is n / 2, so an output equal to the 12000 input gives
    // exactly 1.
    const double scale = 2.0 / (double(n) * 12000.0);
    gains[std::size_t(k)] = {float(scale * re), float(scale * im)};
  }
  return gains;
}

// Lays the low-pass, band-pass and high-pass sweeps end to end at 0, 49 and 98, the offsets
// band_centre and record_db read from.
Gains measure_record(sid_chip* chip, uint16_t cutoff, uint8_t resonance, float f_nom) {
  Gains g{};
  const uint8_t modes[3] = {0x10, 0x20, 0x40};
  for (int m = 0; m < 3; ++m) {
    const auto part = sweep(chip, cutoff, resonance, modes[m], f_nom);
    std::copy(part.begin(), part.end(), g.begin() + 49 * m);
  }
  // Everything is scaled by the low-pass gain at the lowest tone, so that point reads 0 dB. One
  // real divisor for all three modes keeps their relative sizes and phases, which record_db needs
  // to add them.
  const float x = std::max(std::hypot(g[0][0], g[0][1]), 1e-9f);
  for (Gain& p : g) p[0] /= x, p[1] /= x;
  return g;
}

// Gives the centre of the band-pass peak as a ratio to the nominal frequency: the midpoint, in
// octaves, of the two points 3 dB below the top. Edges at 20 and 28 give 48 / 12 - 4 = 0, a ratio
// of 1.
float band_centre(const Gains& gains) {
  std::array<double, 49> db{};
  for (std::size_t k = 0; k < 49; ++k) db[k] = db_of(gains[49 + k]);
  std::size_t d = 0;
  for (std::size_t k = 0; k < 49; ++k)
    if (db[k] >= db[d]) d = k;
  const double e = db[d] - 3.0;
  std::size_t i = d;
  while (i > 0 && db[i - 1] > e) --i;
  // Here db[i] is above the edge level and db[i - 1] is not, so the divisor is positive. When the
  // peak never falls 3 dB on a side, the end of the sweep stands in for the edge.
  const double lo = i == 0 ? 0.0 : double(i) - (db[i] - e) / (db[i] - db[i - 1]);
  i = d;
  while (i < 48 && db[i + 1] > e) ++i;
  const double hi = i == 48 ? 48.0 : double(i) + (db[i] - e) / (db[i] - db[i + 1]);
  return float(std::exp2((lo + hi) / 12.0 - 4.0));
}

morvane::Result<ResponseRecord> measure_point(float frequency, uint16_t reg, uint8_t model, uint8_t resonance,
                                              uint8_t leakage) {
  Chip chip = probe_chip(model, leakage);
  if (!chip) return morvane::fail("no measuring chip could be made");
  ResponseRecord r;
  r.gains = measure_record(chip.get(), reg, resonance, frequency);
  r.f_nom = frequency;
  r.ratio = band_centre(r.gains);
  return r;
}

namespace {
// Waits for each measuring part in turn and gathers their records in the parts' order; the
// first part that failed gives the refusal.
morvane::Result<std::vector<ResponseRecord>> join_parts(std::vector<std::thread>& parts,
                                                       std::vector<morvane::Result<ResponseRecord>>& results) {
  // All workers are joined before any result is read or any failure returned; they write into the
  // caller's vector, and destroying a joinable std::thread ends the process.
  for (std::thread& part : parts) part.join();
  std::vector<ResponseRecord> records;
  records.reserve(results.size());
  for (auto& r : results) {
    if (!r) return morvane::fail(r.error());
    records.push_back(*r);
  }
  return records;
}
}  // namespace

// Picks the table entry nearest to each target frequency and measures each distinct one on its own
// thread.
morvane::Result<FilterResponse> measure(uint8_t model, uint8_t resonance, const CutoffTable& table, uint8_t leakage) {
  std::vector<std::pair<float, uint16_t>> points;
  for (float target : {250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f}) {
    std::size_t best = 0;
    for (std::size_t r = 1; r < 2048; ++r)
      if (std::abs(table[r] - target) < std::abs(table[best] - target)) best = r;
    points.push_back({table[best], uint16_t(best)});
  }
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
    return std::strong_order(a.first, b.first) < 0;
  });
  // Targets beyond the table's reach land on the same entry: with a top of 6000 Hz, both 8000 and
  // 16000 choose it. find_record needs ascending, distinct frequencies, as it divides by the log
  // of their ratio.
  points.erase(std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               points.end());
  // One worker a point, each on a chip of its own; a worker's failure comes back as its refusal.
  std::vector<morvane::Result<ResponseRecord>> results(points.size(), morvane::fail("a filter measurement panicked"));
  std::vector<std::thread> workers;
  bool started_all = true;
  for (std::size_t i = 0; i < points.size(); ++i) {
    try {
      workers.emplace_back([&, i] {
        pthread_setname_np(pthread_self(), "filter point");
        try {
          results[i] = measure_point(points[i].first, points[i].second, model, resonance & 15, leakage);
        } catch (...) {
          // An exception leaving a thread's function would end the process, so it is turned into a
          // result here.
          results[i] = morvane::fail("a filter measurement panicked");
        }
      });
    } catch (const std::system_error&) {
      started_all = false;
      break;
    }
  }
  // The join comes before the started_all check because workers that did start still use the
  // locals of this function.
  auto records = join_parts(workers, results);
  if (!started_all) return morvane::fail("a filter measurement could not start its workers");
  if (!records) return morvane::fail(records.error());
  FilterResponse out;
  out.table = table;
  out.records = std::move(*records);
  if (out.records.empty()) return morvane::fail("a filter measurement had no points to measure");
  return out;
}

// Reads the level at position b, counted in sweep steps, for the selected bands. Their gains are
// added as complex numbers before the magnitude is taken, so bands in opposite phase cancel: (1,
// 0) and (-1, 0) give the -120 dB floor. Outside 0 to 48 the slope of the last step is carried on.
float record_db(const ResponseRecord& record, double b, uint8_t bands) {
  auto db = [&](std::size_t k) {
    double re = 0, im = 0;
    if (bands & 1) re += record.gains[k][0], im += record.gains[k][1];
    if (bands & 2) re += record.gains[49 + k][0], im += record.gains[49 + k][1];
    if (bands & 4) re += record.gains[98 + k][0], im += record.gains[98 + k][1];
    return 10.0 * std::log10(std::max(re * re + im * im, 1e-12));
  };
  if (b <= 0) return float(db(0) + b * (db(1) - db(0)));
  if (b >= 48) return float(db(48) + (b - 48) * (db(48) - db(47)));
  const std::size_t k = std::size_t(std::floor(b));
  return float(db(k) + (b - double(k)) * (db(k + 1) - db(k)));
}

namespace {

// The record found for table frequency c: index i with the interpolation weight t towards it from
// i - 1, or t < 0 when record i is used alone.
std::pair<std::size_t, double> find_record(const FilterResponse& r, double c) {
  const auto& recs = r.records;
  std::size_t i = 0;
  while (i < recs.size() && !(recs[i].f_nom >= c)) ++i;
  if (i == 0) return {0, -1};
  if (i == recs.size()) return {recs.size() - 1, -1};
  // The weight is taken on a log scale: with records at 500 and 1000 Hz, 707 Hz lies about
  // halfway.
  const double t = std::log2(c / recs[i - 1].f_nom) / std::log2(double(recs[i].f_nom) / recs[i - 1].f_nom);
  return {i, t};
}

}  // namespace

std::optional<float> response_db(const FilterResponse& response, double frequency_hz, uint16_t cutoff, uint8_t bands) {
  if ((bands & 7) == 0 || response.records.empty()) return std::nullopt;
  const double c = response.table[cutoff & 0x7FF];
  // The inverse of the spacing in sweep: the cutoff itself falls on 24 and an octave above it on
  // 30. Working relative to the cutoff lets a record measured at one cutoff serve others.
  const double b = (std::log2(frequency_hz / c) + 4.0) * 6.0;
  const auto [i, t] = find_record(response, c);
  double v;
  if (t < 0) {
    v = record_db(response.records[i], b, bands);
  } else {
    const double lo = record_db(response.records[i - 1], b, bands), hi = record_db(response.records[i], b, bands);
    v = lo + (hi - lo) * t;
  }
  // Also catches a value that is not a number (a zero table entry or frequency).
  if (!(v >= -30.0)) v = -30.0;
  return float(v);
}

// Corrects the table frequency by the measured band centre, interpolating the ratio on a log
// scale: halfway between 1.0 and 1.21 gives 1.1. Without records the table value is returned as it
// is.
float cutoff_hz(const FilterResponse& response, uint16_t cutoff) {
  const float c = response.table[cutoff & 0x7FF];
  if (response.records.empty()) return c;
  const auto [i, t] = find_record(response, c);
  const auto& recs = response.records;
  if (t < 0) return c * recs[i].ratio;
  const double l0 = std::log2(double(recs[i - 1].ratio)), l1 = std::log2(double(recs[i].ratio));
  return float(double(c) * std::exp2(l0 + t * (l1 - l0)));
}

namespace {

struct TableSlot {
  std::once_flag once;
  morvane::Result<CutoffTable> table = morvane::fail("the cutoff table was not built");
};
TableSlot g_tables[2];
// Indexed by model index * 16 + resonance, so model index 1 with resonance 5 uses slot 21. A null
// pointer means nothing has been published yet.
std::atomic<const FilterResponse*> g_responses[32];
std::atomic<uint8_t> g_started[32];

}  // namespace

morvane::Result<void> measure_job(uint8_t model_index, uint8_t resonance, uint8_t model, uint8_t leakage) {
  if (model_index > 1 || resonance > 15) return morvane::fail("no such filter measurement slot");
  TableSlot& slot = g_tables[model_index];
  // Jobs for different resonances of one model share this table: the first builds it while the
  // others wait. A failed result is kept too, and later jobs for the model then fail with the same
  // error.
  std::call_once(slot.once, [&] {
    Chip chip = probe_chip(model, leakage);
    slot.table = cutoff_table(chip.get(), model);
  });
  if (!slot.table) return morvane::fail(slot.table.error());
  auto r = measure(model, resonance, *slot.table, leakage);
  if (!r) return morvane::fail(r.error());
  // Kept for the rest of the run: readers hold references to it.
  auto* kept = new FilterResponse(std::move(*r));
  const FilterResponse* empty = nullptr;
  // The first job to finish publishes its result; a later one deletes its own copy, since readers
  // may already hold the published pointer.
  if (!g_responses[model_index * 16 + resonance].compare_exchange_strong(empty, kept)) delete kept;
  return {};
}

const FilterResponse* response_for(uint8_t model, uint8_t resonance, uint8_t leakage) {
  const uint8_t index = model == 1 ? 1 : 0;
  const std::size_t at = index * 16u + (resonance & 15u);
  if (const FilterResponse* r = g_responses[at].load()) return r;
  // Of several callers arriving together, only the one that turns the flag from 0 to 1 starts a
  // thread. The flag is never cleared, so a failed measurement is not tried again and the slot
  // keeps answering null.
  if (g_started[at].exchange(1) == 1) return nullptr;
  try {
    // The thread outlives this call, so its arguments are captured by value.
    std::thread([index, resonance, model, leakage] {
      pthread_setname_np(pthread_self(), "filter table");
      auto r = measure_job(index, resonance & 15, model, leakage);
      if (!r) std::fprintf(stderr, "filter measurement: %s\n", r.error().c_str());
    }).detach();
  } catch (const std::system_error&) {
    std::fprintf(stderr, "filter measurement: the measurement thread could not start\n");
  }
  return nullptr;
}

std::optional<uint16_t> combined_wave_output(uint8_t model, uint8_t waveform, uint32_t accumulator,
                                             uint16_t pulse_width) {
  if (waveform < 1 || waveform > 7) return std::nullopt;
  // The masks cut the inputs to the SID's 24-bit accumulator and 12-bit pulse width.
  return sid_combined_wave(model, waveform, accumulator & 0xFFFFFF, pulse_width & 0xFFF);
}

std::array<float, 256> dac_levels(uint8_t model, uint8_t leakage) {
  std::array<float, 256> t{};
  sid_dac_table(model, dac_flag(model, leakage), t.data());
  // Levels are scaled so that code 255 reads 1; a table whose top is 0 is returned unscaled rather
  // than divided by zero.
  const float top = t[255];
  if (top != 0)
    for (float& v : t) v /= top;
  return t;
}

}  // namespace filtershape
