#pragma once
// Monotone cubic spline through measured points, and the op-amp stage solver built on it.

#include <cstddef>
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
  Value evaluate(double x);

 private:
  struct Segment {
    double x1, x2, a, b, c, d;
  };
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

 private:
  double x_;
  double vddt_, vmin_, vmax_;
  Spline spline_;
};

}  // namespace sidchip
