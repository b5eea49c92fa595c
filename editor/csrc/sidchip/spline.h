#pragma once
// Monotone cubic spline through measured points, and the op-amp stage solver built on it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sidchip {

struct Point {
  double x, y;
};

class Spline {
 public:
  struct Value {
    double y, dy;
  };
  // At least three points with x strictly increasing.
  explicit Spline(const std::vector<Point>& points);
  // Outside the point range the first or last cubic continues.
  Value evaluate(double x) {
    const Segment* s = &segments_[current_];
    if (x < s->x1 || x > s->x2) [[unlikely]] s = find(x);
    const double t = x - s->x1;
    return {((s->a * t + s->b) * t + s->c) * t + s->d, (3 * s->a * t + 2 * s->b) * t + s->c};
  }

 private:
  struct Segment {
    double x1, x2, a, b, c, d;
  };
  // Makes the first segment whose upper end reaches x current.
  const Segment* find(double x);
  std::vector<Segment> segments_;
  std::size_t current_ = 0;
};

// Output voltage of an op-amp stage of gain n for input vi (Newton-Raphson with bisection).
class OpAmpSolver {
 public:
  OpAmpSolver(const std::vector<Point>& opamp, double vddt, double vmin, double vmax)
      : x_(vmin), vddt_(vddt), vmin_(vmin), vmax_(vmax), spline_(opamp) {}
  void reset() { x_ = vmin_; }
  double solve(double n, double vi);

  // One table block: count entries, entry j solved at vin = vmin + j / n16 / divisor with gain n,
  // stored as trunc((vo - vmin) * n16) clamped to 16 bits.
  struct Block {
    uint16_t* out;
    std::size_t count;
    double n, divisor;
  };
  // Solves the blocks as a run of separate solvers would (each block starts from vmin), several
  // blocks stepping side by side so that their dependency chains overlap.
  static void fill_blocks(const std::vector<Point>& opamp, double vddt, double vmin, double vmax, double n16,
                          const std::vector<Block>& blocks);

 private:
  double x_;
  double vddt_, vmin_, vmax_;
  Spline spline_;
};

}  // namespace sidchip
