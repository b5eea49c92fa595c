#include "csrc/sidchip/spline.h"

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

Spline::Value Spline::evaluate(double x) {
  const Segment* s = &segments_[current_];
  if (x < s->x1 || x > s->x2) {
    // The first segment whose upper end reaches x; a binary search finds the same one.
    std::size_t lo = 0, hi = segments_.size() - 1;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (segments_[mid].x2 >= x) hi = mid;
      else lo = mid + 1;
    }
    current_ = lo;
    s = &segments_[current_];
  }
  const double t = x - s->x1;
  return {((s->a * t + s->b) * t + s->c) * t + s->d, (3 * s->a * t + 2 * s->b) * t + s->c};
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
