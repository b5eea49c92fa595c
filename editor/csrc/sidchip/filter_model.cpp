#include "csrc/sidchip/filter_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace sidchip {

namespace {

const ModelConstants& constants6581() {
  static const ModelConstants k{
      1.5, 470e-12, 12.18, 1.31, 20e-6,
      {{0.81, 10.31}, {2.4, 10.31}, {2.6, 10.3}, {2.7, 10.29}, {2.8, 10.26}, {2.9, 10.17}, {3.0, 10.04},
       {3.1, 9.83},   {3.2, 9.58},  {3.3, 9.32}, {3.5, 8.69},  {3.7, 8.0},   {4.0, 6.89},  {4.4, 5.21},
       {4.54, 4.54},  {4.6, 4.19},  {4.8, 3.0},  {4.9, 2.3},   {4.95, 2.03}, {5.0, 1.88},  {5.05, 1.77},
       {5.1, 1.69},   {5.2, 1.58},  {5.4, 1.44}, {5.6, 1.33},  {5.8, 1.26},  {6.0, 1.21},  {6.4, 1.12},
       {7.0, 1.02},   {7.5, 0.97},  {8.5, 0.89}, {10.0, 0.81}, {10.31, 0.81}},
      1.2461059190031152};
  return k;
}

const ModelConstants& constants8580() {
  static const ModelConstants k{
      0.24, 22e-9, 9.09, 0.8, 100e-6,
      {{1.3, 8.91},   {4.76, 8.91},  {4.77, 8.9},  {4.78, 8.88}, {4.785, 8.86}, {4.79, 8.8},  {4.795, 8.6},
       {4.8, 8.25},   {4.805, 7.5},  {4.81, 6.1},  {4.815, 4.05}, {4.82, 2.27}, {4.825, 1.65}, {4.83, 1.55},
       {4.84, 1.47},  {4.85, 1.43},  {4.87, 1.37}, {4.9, 1.34},   {5.0, 1.3},   {5.1, 1.3},    {8.91, 1.3}},
      1.6};
  return k;
}

constexpr double kResonance8580[16] = {
    1.4, 1.282634730538922, 1.174712643678161, 1.078688524590164, 1.0, 0.9161676646706587,
    0.839080459770115, 0.7704918032786887, 0.7, 0.641317365269461, 0.5873563218390805, 0.539344262295082,
    0.5, 0.45808383233532934, 0.4195402298850575, 0.38524590163934436};

uint16_t to_u16(double v) { return static_cast<uint16_t>(std::clamp(std::trunc(v), 0.0, 65535.0)); }

// A model's voltage range from its constants: vmin the op-amp curve's first input, vmax the larger
// of Vdd - Vth and that point's output, and N16 = 1 / (vmax - vmin) * 65535.
struct Range {
  double vmin, vmax, n16;
  explicit Range(const ModelConstants& k)
      : vmin(k.opamp.front().x), vmax(std::max(k.vdd - k.vth, k.opamp.front().y)), n16(1.0 / (vmax - vmin) * 65535.0) {}
};

// The 6581 cutoff register's gate voltage for each 11-bit value: trunc((dac_zero + dac_scale *
// DAC(i) - vmin) * N16), the 11-bit DAC built with leakage 1.0.
std::vector<uint16_t> cutoff_table6581(const LadderDac& dac11, double dac_zero, double dac_scale, double vmin, double n16) {
  std::vector<uint16_t> t(2048);
  for (unsigned i = 0; i < 2048; ++i) t[i] = to_u16((dac_zero + dac_scale * dac11.output(i, false) - vmin) * n16);
  return t;
}

// The cores this process may run on.
unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs every job on its own thread; a job whose thread cannot start runs here instead. The first
// exception a job throws (a table that cannot be allocated) is thrown here once all have ended.
void run_parallel(const std::vector<std::function<void()>>& jobs) {
  std::mutex lock;
  std::exception_ptr failure;
  auto run = [&](const std::function<void()>& job) {
    try {
      job();
    } catch (...) {
      std::lock_guard guard(lock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<const std::function<void()>*> inline_jobs;
  for (const auto& job : jobs) {
    try {
      threads.emplace_back(run, std::cref(job));
    } catch (...) {
      inline_jobs.push_back(&job);
    }
  }
  for (const auto* job : inline_jobs) run(*job);
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

// fn(begin, end) over 0 .. n cut into `parts` runs, each on its own thread.
template <class Fn>
void parallel_for(std::size_t n, std::size_t parts, const Fn& fn) {
  std::vector<std::function<void()>> jobs;
  for (std::size_t p = 0; p < parts; ++p)
    jobs.emplace_back([&fn, n, parts, p] { fn(n * p / parts, n * (p + 1) / parts); });
  run_parallel(jobs);
}

// Up to eight of the cores: a model mostly builds alone (a chip builds only its own model's tables).
std::size_t table_workers() { return std::clamp(usable_cores(), 1u, 8u); }

}  // namespace

FilterModelConfig::FilterModelConfig(const ModelConstants& k)
    : c(k.c), vdd(k.vdd), vth(k.vth), vddt(k.vdd - k.vth), ucox(k.ucox), vvr(k.vvr), opamp_points_(k.opamp) {
  const Range range(k);
  vmin = range.vmin;
  vmax = range.vmax;
  denorm = vmax - vmin;
  norm = 1.0 / denorm;
  n16 = range.n16;
  curr_factor_coeff = ucox * 0.5 * 1e-6 / c * denorm;

  std::vector<Point> scaled;
  for (const Point& p : k.opamp) scaled.push_back({(p.x - p.y) * n16 / 2 + 32768, (p.x - vmin) * n16});
  Spline spline(scaled);
  opamp_rev.resize(65536);
  for (int i = 0; i < 65536; ++i) {
    const double y = spline.evaluate(i).y;
    opamp_rev[i] = y > 0 ? to_u16(y) : 0;
  }
}

void FilterModelConfig::build_tables(const ModelConstants& k, double (*volume_gain)(int),
                                     double (*resonance_gain)(int),
                                     std::vector<void (*)(FilterModelConfig&)> extra) {
  // A table's pages are first touched as it is zero-filled, about a millisecond a megabyte: the
  // four tables (9 MB) are sized side by side.
  run_parallel({[this] { mixer.resize(kMixerSize); }, [this] { summer.resize(kSummerSize); },
                [this] { volume.resize(16 * 65536); }, [this] { resonance.resize(16 * 65536); }});
  // Every solved block; the estimate carries from entry to entry within a block.
  std::vector<OpAmpSolver::Block> blocks;
  for (int b = 0; b < 5; ++b) blocks.push_back({const_cast<uint16_t*>(summer_block(b)), (b + 2) * 65536u, b + 2.0, b + 2.0});
  blocks.push_back({mixer.data(), 1, 0.0, 1.0});
  for (int b = 1; b < 8; ++b) blocks.push_back({const_cast<uint16_t*>(mixer_block(b)), b * 65536u, b * k.mixer_gain_step, double(b)});
  for (int r = 0; r < 16; ++r) blocks.push_back({volume.data() + 65536u * r, 65536, volume_gain(r), 1.0});
  for (int r = 0; r < 16; ++r) blocks.push_back({resonance.data() + 65536u * r, 65536, resonance_gain(r), 1.0});
  // The blocks cut into chunks of equal length, shared by the workers.
  const std::size_t workers = table_workers();
  ChunkedSolve solve(opamp_points_, vddt, vmin, vmax, n16, blocks);
  std::vector<std::function<void()>> jobs;
  for (std::size_t w = 0; w < workers; ++w) jobs.emplace_back([&solve] { solve.work(); });
  for (auto job : extra) jobs.emplace_back([this, job] { job(*this); });
  run_parallel(jobs);
  solve.join();
}

// ---- 6581 ----

FilterModelConfig6581::FilterModelConfig6581() : FilterModelConfig(constants6581()) {
  vcr_current_factor = ucox;
  dac11_.build(ChipModel::MOS6581, 1.0);
  LadderDac dac8(8);
  dac8.build(ChipModel::MOS6581, 1.0);
  voice_dc_.resize(256);
  for (unsigned e = 0; e < 256; ++e) voice_dc_[e] = dac8.output(e, false) * 0.2143 + 5.075;

  vcr_gate.resize(65536);
  vcr_current.resize(65536);
  vcr_n_ids_15.resize(65536);
  auto gate = [](FilterModelConfig& base) {
    auto& self = static_cast<FilterModelConfig6581&>(base);
    const double top = (self.vddt - self.vmin) * self.n16;
    for (unsigned i = 0; i < 65536; ++i) self.vcr_gate[i] = to_u16(top - std::sqrt(static_cast<double>(i) * 65536.0));
  };
  auto current = [](FilterModelConfig& base) {
    auto& self = static_cast<FilterModelConfig6581&>(base);
    const double kVt = 0.025864925786328753;   // thermal voltage
    const double kVt2x2 = 0.0013379887718645881;  // 2 * Vt^2
    const double scale = self.norm * 32767.0 * 1e-6 / self.c * (self.wl_vcr * kVt2x2);
    for (int k = -32768; k <= 32767; ++k) {
      const double l = std::log1p(std::exp((k / self.n16) / (2 * kVt)));
      const double v = scale * l * l;
      self.vcr_current[k + 32768] = v;
      const auto n_ids = static_cast<uint16_t>(static_cast<int64_t>(self.vcr_current_factor * v));
      self.vcr_n_ids_15[k + 32768] = int32_t{n_ids} << 15;
    }
  };
  // The 6581's chain finds its inputs' Vgdt^2 in its own gate entries, so the model holds no
  // summer_vgdt_2.
  build_tables(
      constants6581(), [](int k) { return k / 12.0; }, [](int k) { return (~k & 15) / 8.0; }, {gate, current});
}

namespace {
// Table builds the calling thread ran or waited for.
thread_local unsigned builds_here = 0;

// Each model is built once, by the first thread to ask; a build that throws is tried again by the
// next request.
template <class Config>
struct ModelSlot {
  std::once_flag once;
  std::unique_ptr<const Config> config;
  std::atomic<bool> built{false};
  std::atomic<bool> background{false};  // a background build was started
  const Config& get(std::unique_ptr<Config> (*build)()) {
    if (!built.load(std::memory_order_acquire)) ++builds_here;
    std::call_once(once, [&] {
      config = build();
      built.store(true, std::memory_order_release);
    });
    return *config;
  }
};
// Never destroyed: a background build may still run while the process exits.
ModelSlot<FilterModelConfig6581>& slot6581() {
  static auto* slot = new ModelSlot<FilterModelConfig6581>;
  return *slot;
}
ModelSlot<FilterModelConfig8580>& slot8580() {
  static auto* slot = new ModelSlot<FilterModelConfig8580>;
  return *slot;
}
}  // namespace

const FilterModelConfig6581& FilterModelConfig6581::get() { return slot6581().get(&FilterModelConfig6581::build); }

std::vector<uint16_t> FilterModelConfig6581::cutoff_table() const {
  return cutoff_table6581(dac11_, dac_zero, dac_scale, vmin, n16);
}

std::vector<uint16_t> FilterModelConfig6581::cutoff_curve() {
  LadderDac dac11(11);
  dac11.build(ChipModel::MOS6581, 1.0);
  const Range range(constants6581());
  return cutoff_table6581(dac11, kDacZero, kDacScale, range.vmin, range.n16);
}

// ---- 8580 ----

FilterModelConfig8580::FilterModelConfig8580() : FilterModelConfig(constants8580()) {
  const double cp = 1.5;
  n_vgt = static_cast<int32_t>((cp * 4.7975 - vth - vmin) * n16);
  auto charge = [](FilterModelConfig& base) {
    auto& self = static_cast<FilterModelConfig8580&>(base);
    self.by_charge.resize(131072);
    const uint16_t* rev = self.opamp_rev.data() + 32768;
    for (int32_t j = -65536; j < 65536; ++j) {
      const int32_t vi = int32_t{rev[j >> 1]} - j;
      self.by_charge[static_cast<std::size_t>(j + 65536)] = {vi, vgdt_2(self.n_vgt, vi)};
    }
  };
  // Sized (5 MB) while the summer is solved, filled from it once it is.
  auto squares = [](FilterModelConfig& base) {
    static_cast<FilterModelConfig8580&>(base).summer_vgdt_2.resize(kSummerSize + 1);
  };
  build_tables(
      constants8580(), [](int k) { return k / 16.0; }, [](int k) { return kResonance8580[k]; },
      {charge, squares});
  parallel_for(summer.size(), table_workers(), [this](std::size_t begin, std::size_t end) {
    std::transform(summer.begin() + static_cast<std::ptrdiff_t>(begin),
                   summer.begin() + static_cast<std::ptrdiff_t>(end),
                   summer_vgdt_2.begin() + 1 + static_cast<std::ptrdiff_t>(begin),
                   [top = n_vgt](uint16_t s) { return vgdt_2(top, s); });
  });
}

const FilterModelConfig8580& FilterModelConfig8580::get() { return slot8580().get(&FilterModelConfig8580::build); }

bool filter_models::built(ChipModel model) {
  return (model == ChipModel::MOS6581 ? slot6581().built : slot8580().built).load(std::memory_order_acquire);
}

void filter_models::prepare(ChipModel model) {
  if (model == ChipModel::MOS6581) FilterModelConfig6581::get();
  else FilterModelConfig8580::get();
}

void filter_models::prepare_in_background(ChipModel model) {
  std::atomic<bool>& started = model == ChipModel::MOS6581 ? slot6581().background : slot8580().background;
  if (built(model) || started.exchange(true)) return;
  try {
    std::thread([model] {
#if defined(__linux__)
      pthread_setname_np(pthread_self(), "chip-tables");
      // The lowest priority, inherited by the build's workers: the build takes the time the
      // program leaves idle.
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
#endif
      try {
        prepare(model);
      } catch (...) {
        // Met again, and reported, by the chip that asks for the tables.
      }
    }).detach();
  } catch (...) {
    // No thread: the first chip of the model builds the tables.
  }
}

unsigned filter_models::builds_on_this_thread() { return builds_here; }

void filter_models::prepare_all() {
  std::thread other;
  try {
    // A failure there is met again, and reported, by the call on this thread below.
    other = std::thread([] {
      try {
        FilterModelConfig8580::get();
      } catch (...) {
      }
    });
  } catch (...) {
  }
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{other};
  FilterModelConfig6581::get();
  if (other.joinable()) other.join();
  FilterModelConfig8580::get();
}

}  // namespace sidchip
