#include "csrc/sidchip/spline.h"

#include "csrc/sidchip/cpu_features.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace sidchip {

Spline::Spline(const std::vector<Point>& p) {
  const std::size_t n = p.size();
  std::vector<double> dx(n - 1), m(n - 1), c(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    dx[i] = p[i + 1].x - p[i].x;
    m[i] = (p[i + 1].y - p[i].y) / dx[i];
  }
  c[0] = m[0];
  c[n - 1] = m[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (m[i - 1] * m[i] <= 0) {
      c[i] = 0;
    } else {
      c[i] = 3 * (dx[i - 1] + dx[i]) / ((2 * dx[i] + dx[i - 1]) / m[i - 1] + (2 * dx[i - 1] + dx[i]) / m[i]);
    }
  }
  segments_.resize(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double common = c[i] + c[i + 1] - 2 * m[i];
    segments_[i] = {p[i].x, p[i + 1].x, common / (dx[i] * dx[i]), (m[i] - c[i] - common) / dx[i], c[i], p[i].y};
  }
  segments_.back().x2 = std::numeric_limits<double>::max();
}

const Spline::Segment* Spline::find(double x) {
  // The first segment whose upper end reaches x; a binary search finds the same one.
  std::size_t lo = 0, hi = segments_.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (segments_[mid].x2 >= x) hi = mid;
    else lo = mid + 1;
  }
  current_ = lo;
  return &segments_[current_];
}

double OpAmpSolver::solve(double n, double vi) {
  double ak = vmin_, bk = vmax_;
  const double a = n + 1;
  const double b = vddt_;
  const double b_vi = b > vi ? b - vi : 0;
  const double k = n * b_vi * b_vi;
  // Bisection bounds every step, so the loop ends; the cap only guards against a broken curve.
  for (int iteration = 0; iteration < 500; ++iteration) {
    const double xk = x_;
    const Spline::Value out = spline_.evaluate(x_);
    const double b_vx = b > x_ ? b - x_ : 0;
    const double b_vo = b > out.y ? b - out.y : 0;
    const double f = a * b_vx * b_vx - k - b_vo * b_vo;
    const double df = 2 * (b_vo * out.dy - a * b_vx);
    x_ -= f / df;
    if (std::fabs(x_ - xk) < 1e-8) return spline_.evaluate(x_).y;
    if (f < 0) bk = xk;
    else ak = xk;
    if (!(x_ > ak && x_ < bk)) x_ = (ak + bk) * 0.5;  // also catches a NaN step
  }
  return spline_.evaluate(x_).y;
}

}  // namespace sidchip

namespace sidchip {

namespace {
// The states a chunk records at its first entries, for join() to meet.
constexpr std::size_t kRecorded = 64;
// A power of two's inverse is exact, and so is a product with it (far from the underflow), so
// it gives the quotient's very bits.
bool power_of_two(double d) {
  int exponent = 0;
  return d > 0 && std::frexp(d, &exponent) == 0.5;
}
}  // namespace

struct ChunkedSolve::Chunk {
  const OpAmpSolver::Block* block;
  std::size_t begin, end;
  bool first;  // a block's first chunk starts from the true state (vmin)
  // The state at the start of entries begin .. begin + kRecorded - 1 as this chunk's run met them,
  // and after its last entry.
  double x[kRecorded];
  std::size_t segment[kRecorded];
  double end_x;
  std::size_t end_segment;
};

namespace {

// One solver working through chunks: the same steps as OpAmpSolver::solve, split so that a caller
// can advance several lanes one Newton step at a time.
struct Lane {
  explicit Lane(const std::vector<Point>& opamp) : spline(opamp) {}
  Spline spline;
  double x = 0;
  double ak = 0, bk = 0, a = 0, k = 0;
  double n = 0, divisor = 1;
  uint16_t* out = nullptr;
  std::size_t j = 0, end = 0;
  int iteration = 0;
  ChunkedSolve::Chunk* chunk = nullptr;  // null: nothing recorded
  std::size_t begin = 0;
  bool active = false;
};

struct LaneSet {
  double vddt, vmin, vmax, n16;

  void start_entry(Lane& l) const {
    if (l.chunk && l.j - l.begin < kRecorded) {
      l.chunk->x[l.j - l.begin] = l.x;
      l.chunk->segment[l.j - l.begin] = l.spline.segment();
    }
    const double vi = vmin + static_cast<double>(l.j) / n16 / l.divisor;
    l.ak = vmin;
    l.bk = vmax;
    l.a = l.n + 1;
    const double b_vi = vddt > vi ? vddt - vi : 0;
    l.k = l.n * b_vi * b_vi;
    l.iteration = 0;
  }
  // Entries begin .. end - 1 of the block, from state (x, segment).
  void start_run(Lane& l, const OpAmpSolver::Block& b, std::size_t begin, std::size_t end, double x,
                 std::size_t segment, ChunkedSolve::Chunk* chunk) const {
    l.out = b.out;
    l.n = b.n;
    l.divisor = b.divisor;
    l.j = l.begin = begin;
    l.end = end;
    l.x = x;
    l.spline.set_segment(segment);
    l.chunk = chunk;
    l.active = true;
    start_entry(l);
  }
  void finish_entry(Lane& l, double vo) const {
    l.out[l.j] = static_cast<uint16_t>(std::clamp(std::trunc((vo - vmin) * n16), 0.0, 65535.0));
    if (++l.j < l.end) {
      start_entry(l);
      return;
    }
    if (l.chunk) {
      l.chunk->end_x = l.x;
      l.chunk->end_segment = l.spline.segment();
    }
    l.active = false;
  }
  // One Newton step with bisection; on convergence the entry is stored and the next one begins.
  void step(Lane& l) const {
    const double b = vddt;
    const double xk = l.x;
    const Spline::Value out = l.spline.evaluate(l.x);
    const double b_vx = b > l.x ? b - l.x : 0;
    const double b_vo = b > out.y ? b - out.y : 0;
    const double f = l.a * b_vx * b_vx - l.k - b_vo * b_vo;
    const double df = 2 * (b_vo * out.dy - l.a * b_vx);
    l.x -= f / df;
    if (std::fabs(l.x - xk) < 1e-8) {
      finish_entry(l, l.spline.evaluate(l.x).y);
      return;
    }
    if (f < 0) l.bk = xk;
    else l.ak = xk;
    if (!(l.x > l.ak && l.x < l.bk)) l.x = (l.ak + l.bk) * 0.5;
    if (++l.iteration == 500) finish_entry(l, l.spline.evaluate(l.x).y);
  }
};

}  // namespace

ChunkedSolve::ChunkedSolve(const std::vector<Point>& opamp, double vddt, double vmin, double vmax, double n16,
                           const std::vector<OpAmpSolver::Block>& blocks, std::size_t chunk_length)
    : opamp_(opamp), vddt_(vddt), vmin_(vmin), vmax_(vmax), n16_(n16) {
  chunk_length = std::max<std::size_t>(chunk_length, 1);
  std::size_t count = 0;
  for (const OpAmpSolver::Block& b : blocks) count += (b.count + chunk_length - 1) / chunk_length;
  chunks_.reserve(count);
  // Chunks whose divisor is a power of two first: lanes that all have one multiply by the inverse
  // in place of a division. The order changes no entry.
  for (const bool exact : {true, false})
    for (const OpAmpSolver::Block& b : blocks)
      if (power_of_two(b.divisor) == exact)
        for (std::size_t begin = 0; begin < b.count; begin += chunk_length)
          chunks_.push_back({&b, begin, std::min(b.count, begin + chunk_length), begin == 0, {}, {}, 0, 0});
}

ChunkedSolve::~ChunkedSolve() = default;

namespace {

// Four lanes' solves in the elements of one vector: each element takes the very steps the scalar
// Lane takes (the same IEEE operations in the same order, no fused multiply-add), so the entries
// are the same; a lane's segment change, stored entry and next chunk go element by element.
namespace solve4 {

// No function here takes or returns a vector by value (GCC's -Wpsabi): the baseline build would
// pass them differently from the AVX2 one.

using V = double __attribute__((vector_size(32)));
using M = long long __attribute__((vector_size(32)));  // a comparison's mask: -1 where it holds

constexpr long long kAbs = 0x7FFFFFFFFFFFFFFFLL;  // all bits but the sign
inline __attribute__((always_inline)) unsigned bits(const M& m) {
  return (m[0] ? 1u : 0u) | (m[1] ? 2u : 0u) | (m[2] ? 4u : 0u) | (m[3] ? 8u : 0u);
}

struct Group {
  explicit Group(const std::vector<Point>& opamp) : spline{Spline(opamp), Spline(opamp), Spline(opamp), Spline(opamp)} {}
  V x{}, ak{}, bk{}, a{}, k{}, n{}, divisor{}, inverse{};
  V x1{}, x2{}, ca{}, cb{}, cc{}, cd{};  // each lane's current spline segment
  M iteration{};
  Spline spline[4];
  uint16_t* out[4] = {};
  std::size_t j[4] = {}, begin[4] = {}, end[4] = {};
  ChunkedSolve::Chunk* chunk[4] = {};
  unsigned active = 0;  // bit per lane
  unsigned exact_inverse = 0;  // lanes whose divisor is a power of two (bit per lane)
};

struct Kernel {
  double vddt, vmin, vmax, n16;
  ChunkedSolve::Chunk* chunks;
  std::size_t count;
  std::atomic<std::size_t>* next;

  inline __attribute__((always_inline)) void load_segment(Group& g, int l, double x) const {
    const Spline::Segment& s = g.spline[l].segment_at(x);
    g.x1[l] = s.x1;
    g.x2[l] = s.x2;
    g.ca[l] = s.a;
    g.cb[l] = s.b;
    g.cc[l] = s.c;
    g.cd[l] = s.d;
  }
  // Lane l takes the next chunk left, from the block's start state guess (vmin, segment 0).
  inline __attribute__((always_inline)) void take_chunk(Group& g, int l) const {
    const std::size_t i = next->fetch_add(1, std::memory_order_relaxed);
    if (i >= count) {
      g.active &= ~(1u << l);
      return;
    }
    ChunkedSolve::Chunk& c = chunks[i];
    g.out[l] = c.block->out;
    g.n[l] = c.block->n;
    g.a[l] = c.block->n + 1;
    g.divisor[l] = c.block->divisor;
    g.inverse[l] = 1.0 / c.block->divisor;
    g.exact_inverse = power_of_two(c.block->divisor) ? g.exact_inverse | 1u << l : g.exact_inverse & ~(1u << l);
    g.j[l] = g.begin[l] = c.begin;
    g.end[l] = c.end;
    g.chunk[l] = &c;
    g.x[l] = vmin;
    g.spline[l].set_segment(0);
    load_segment(g, l, vmin);
    g.active |= 1u << l;
  }
  // The lanes in `mask` begin their entry j: the state recorded where the chunk keeps it, then
  // the entry's constants, as LaneSet::start_entry.
  inline __attribute__((always_inline)) void start_entries(Group& g, unsigned mask) const {
    for (int l = 0; l < 4; ++l) {
      if ((mask >> l & 1u) && g.j[l] - g.begin[l] < kRecorded) {
        g.chunk[l]->x[g.j[l] - g.begin[l]] = g.x[l];
        g.chunk[l]->segment[g.j[l] - g.begin[l]] = g.spline[l].segment();
      }
    }
    // Built in registers: single elements stored into a vector in memory and read back whole
    // stall the load.
    const M take = {mask & 1u ? -1LL : 0, mask & 2u ? -1LL : 0, mask & 4u ? -1LL : 0, mask & 8u ? -1LL : 0};
    // vmin + j / n16 / divisor as LaneSet::start_entry, the four quotients j / n16 in one division
    // (a table of them cost more to fill, 3 MB, than the divisions).
    const V j = {static_cast<double>(g.j[0]), static_cast<double>(g.j[1]), static_cast<double>(g.j[2]),
                 static_cast<double>(g.j[3])};
    const V q = j / n16;
    const V vi = vmin + (g.exact_inverse == 15u ? q * g.inverse : q / g.divisor);
    const V b_vi = vddt > vi ? vddt - vi : V{};
    g.k = take ? g.n * b_vi * b_vi : g.k;
    g.ak = take ? V{} + vmin : g.ak;
    g.bk = take ? V{} + vmax : g.bk;
    g.iteration = take ? M{} : g.iteration;
  }
  // LaneSet::step for the four lanes at once.
  inline __attribute__((always_inline)) void step(Group& g) const {
    const V x = g.x;
    if (const unsigned out = bits((x < g.x1) | (x > g.x2)) & g.active)
      for (int l = 0; l < 4; ++l)
        if (out >> l & 1u) load_segment(g, l, x[l]);
    const V t = x - g.x1;
    const V y = ((g.ca * t + g.cb) * t + g.cc) * t + g.cd;
    const V dy = (3 * g.ca * t + 2 * g.cb) * t + g.cc;
    const double b = vddt;
    const V b_vx = b > x ? b - x : V{};
    const V b_vo = b > y ? b - y : V{};
    const V f = g.a * b_vx * b_vx - g.k - b_vo * b_vo;
    const V df = 2 * (b_vo * dy - g.a * b_vx);
    const V xn = x - f / df;
    const M converged = __builtin_bit_cast(V, __builtin_bit_cast(M, xn - x) & kAbs) < 1e-8;  // fabs: the sign bit cleared
    const M below = f < 0;
    g.bk = below ? x : g.bk;
    g.ak = below ? g.ak : x;
    const V bisected = ((xn > g.ak) & (xn < g.bk)) ? xn : (g.ak + g.bk) * 0.5;
    g.iteration += 1;
    g.x = converged ? xn : bisected;
    const unsigned done = bits(converged | (g.iteration == 500)) & g.active;
    if (done) finish(g, done);
  }
  // The lanes in `done` store their entry (evaluated at their final x), then begin the next one
  // or take the next chunk.
  inline __attribute__((always_inline)) void finish(Group& g, unsigned done) const {
    const V x = g.x;
    if (const unsigned out = bits((x < g.x1) | (x > g.x2)) & done)
      for (int l = 0; l < 4; ++l)
        if (out >> l & 1u) load_segment(g, l, x[l]);
    const V t = x - g.x1;
    const V vo = (((g.ca * t + g.cb) * t + g.cc) * t + g.cd - vmin) * n16;
    unsigned next_entry = 0;
    for (int l = 0; l < 4; ++l) {
      if (!(done >> l & 1u)) continue;
      g.out[l][g.j[l]] = static_cast<uint16_t>(std::clamp(std::trunc(vo[l]), 0.0, 65535.0));
      if (++g.j[l] == g.end[l]) {
        g.chunk[l]->end_x = x[l];
        g.chunk[l]->end_segment = g.spline[l].segment();
        take_chunk(g, l);
        if (!(g.active >> l & 1u)) continue;
      }
      next_entry |= 1u << l;
    }
    start_entries(g, next_entry);
  }
};

// Two groups of four lanes side by side, so that their dependency chains overlap.
inline __attribute__((always_inline)) void run(const Kernel& kernel, const std::vector<Point>& opamp) {
  Group g0(opamp), g1(opamp);  // on the stack: the compiler aligns them for their vectors
  Group* groups[] = {&g0, &g1};
  for (Group* g : groups) {
    unsigned started = 0;
    for (int l = 0; l < 4; ++l) {
      kernel.take_chunk(*g, l);
      started |= g->active & (1u << l);
    }
    kernel.start_entries(*g, started);
  }
  for (;;) {
    bool any = false;
    for (Group* g : groups) {
      if (!g->active) continue;
      any = true;
      kernel.step(*g);
    }
    if (!any) break;
  }
}

void run_baseline(const Kernel& kernel, const std::vector<Point>& opamp) { run(kernel, opamp); }
#ifdef SIDCHIP_X86_BUILDS
// AVX2 alone (no FMA): the same operations four wide in one register.
__attribute__((target("avx2"))) void run_avx2(const Kernel& kernel, const std::vector<Point>& opamp) {
  run(kernel, opamp);
}
#endif

}  // namespace solve4
}  // namespace

namespace {
std::atomic<bool> solve_baseline_forced{false};
}

void ChunkedSolve::force_baseline(bool baseline) noexcept { solve_baseline_forced.store(baseline, std::memory_order_relaxed); }

void ChunkedSolve::work() {
  const solve4::Kernel kernel{vddt_, vmin_, vmax_, n16_, chunks_.data(), chunks_.size(), &next_};
#ifdef SIDCHIP_X86_BUILDS
  if (cpu::has_avx2() && !solve_baseline_forced.load(std::memory_order_relaxed)) {
    solve4::run_avx2(kernel, opamp_);
    return;
  }
#endif
  solve4::run_baseline(kernel, opamp_);
}

void ChunkedSolve::join() {
  const LaneSet set{vddt_, vmin_, vmax_, n16_};
  Lane lane(opamp_);
  // Chunks are in block order; each one's end state is the true chain's once the chunk is joined.
  for (std::size_t i = 1; i < chunks_.size(); ++i) {
    Chunk& c = chunks_[i];
    if (c.first) continue;
    const Chunk& before = chunks_[i - 1];
    double x = before.end_x;
    std::size_t segment = before.end_segment;
    std::size_t j = c.begin;
    for (; j < c.end; ++j) {
      const std::size_t r = j - c.begin;
      // The same bits of x and the same segment: the chunk's run from here is the true chain.
      if (r < kRecorded && std::memcmp(&x, &c.x[r], sizeof x) == 0 && segment == c.segment[r]) break;
      set.start_run(lane, *c.block, j, j + 1, x, segment, nullptr);
      while (lane.active) set.step(lane);
      x = lane.x;
      segment = lane.spline.segment();
    }
    if (j == c.end) {
      c.end_x = x;
      c.end_segment = segment;
    }
  }
}

void OpAmpSolver::fill_blocks(const std::vector<Point>& opamp, double vddt, double vmin, double vmax, double n16,
                              const std::vector<Block>& blocks) {
  ChunkedSolve solve(opamp, vddt, vmin, vmax, n16, blocks);
  solve.work();
  solve.join();
}

}  // namespace sidchip
