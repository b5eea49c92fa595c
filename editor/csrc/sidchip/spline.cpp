#include "csrc/sidchip/spline.h"

#include <algorithm>
#include <cmath>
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

// One solver working through a queue of blocks: the same steps as OpAmpSolver::solve, split so that
// a caller can advance several lanes one Newton step at a time.
struct Lane {
  explicit Lane(const std::vector<Point>& opamp) : spline(opamp) {}
  Spline spline;
  double x = 0;
  double ak = 0, bk = 0, a = 0, k = 0;
  double n = 0, divisor = 1;
  uint16_t* out = nullptr;
  std::size_t j = 0, count = 0;
  int iteration = 0;
  std::size_t next_block = 0;  // index into the lane's own block list
  std::vector<const OpAmpSolver::Block*> blocks;
  bool active = false;
};

struct LaneSet {
  double vddt, vmin, vmax, n16;

  void start_entry(Lane& l) const {
    const double vi = vmin + static_cast<double>(l.j) / n16 / l.divisor;
    l.ak = vmin;
    l.bk = vmax;
    l.a = l.n + 1;
    const double b_vi = vddt > vi ? vddt - vi : 0;
    l.k = l.n * b_vi * b_vi;
    l.iteration = 0;
  }
  // Moves to the lane's next block with entries, or makes it inactive.
  void start_block(Lane& l) const {
    while (l.next_block < l.blocks.size()) {
      const OpAmpSolver::Block& b = *l.blocks[l.next_block++];
      if (b.count == 0) continue;
      l.out = b.out;
      l.count = b.count;
      l.n = b.n;
      l.divisor = b.divisor;
      l.j = 0;
      l.x = vmin;
      l.active = true;
      start_entry(l);
      return;
    }
    l.active = false;
  }
  void finish_entry(Lane& l, double vo) const {
    l.out[l.j] = static_cast<uint16_t>(std::clamp(std::trunc((vo - vmin) * n16), 0.0, 65535.0));
    if (++l.j == l.count) start_block(l);
    else start_entry(l);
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

void OpAmpSolver::fill_blocks(const std::vector<Point>& opamp, double vddt, double vmin, double vmax, double n16,
                              const std::vector<Block>& blocks) {
  constexpr int kLanes = 4;
  const LaneSet set{vddt, vmin, vmax, n16};
  // Longest blocks first, each to the lane with the least work so far.
  std::vector<const Block*> order;
  for (const Block& b : blocks) order.push_back(&b);
  std::stable_sort(order.begin(), order.end(), [](const Block* p, const Block* q) { return p->count > q->count; });
  std::vector<Lane> lanes;
  for (int i = 0; i < kLanes; ++i) lanes.emplace_back(opamp);
  std::size_t load[kLanes] = {};
  for (const Block* b : order) {
    const int i = static_cast<int>(std::min_element(load, load + kLanes) - load);
    lanes[i].blocks.push_back(b);
    load[i] += b->count;
  }
  for (Lane& l : lanes) set.start_block(l);
  for (;;) {
    bool any = false;
    for (Lane& l : lanes) {
      if (!l.active) continue;
      any = true;
      set.step(l);
    }
    if (!any) break;
  }
}

}  // namespace sidchip
