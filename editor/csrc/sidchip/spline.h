#pragma once
// Monotone cubic spline through measured points, and the op-amp stage solver built on it.

#include <atomic>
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
  // The cubic y = ((a * t + b) * t + c) * t + d, t = x - x1, meant for x1 <= x <= x2.
  struct Segment {
    double x1, x2, a, b, c, d;
  };
  // At least three points with x strictly increasing.
  explicit Spline(const std::vector<Point>& points);
  // Outside the point range the first or last cubic continues.
  Value evaluate(double x) {
    const Segment& s = segment_at(x);
    const double t = x - s.x1;
    return {((s.a * t + s.b) * t + s.c) * t + s.d, (3 * s.a * t + 2 * s.b) * t + s.c};
  }
  // The segment evaluate(x) uses, made current: the current one while it holds x.
  const Segment& segment_at(double x) {
    const Segment* s = &segments_[current_];
    if (x < s->x1 || x > s->x2) [[unlikely]] s = find(x);
    return *s;
  }

  // The segment evaluate tries first: with x it is all of the spline's state.
  std::size_t segment() const { return current_; }
  void set_segment(std::size_t s) { current_ = s; }

 private:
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
  // Solves the blocks as a run of separate solvers would (each block starts from vmin) on this
  // thread; ChunkedSolve below, on as many threads as it is given.
  static void fill_blocks(const std::vector<Point>& opamp, double vddt, double vmin, double vmax, double n16,
                          const std::vector<Block>& blocks);

 private:
  double x_;
  double vddt_, vmin_, vmax_;
  Spline spline_;
};

// The blocks of OpAmpSolver::fill_blocks cut into chunks of equal length, so that any number of
// threads share them evenly, however long the longest block. Within a block each entry's solve
// starts from where the one before ended (its x and the spline's segment), so a chunk after a
// block's first one starts from a guess (vmin) and records the state it meets at its first entries.
// join() then runs the true chain on from the end of the chunk before until its state equals one
// the chunk recorded (two or three entries: Newton's steps land on the same doubles): from there
// on the chunk did the very same steps, so every entry is the one the single chain gives. A chunk
// whose record never matches is solved again whole from the true state.
class ChunkedSolve {
 public:
  ChunkedSolve(const std::vector<Point>& opamp, double vddt, double vmin, double vmax, double n16,
               const std::vector<OpAmpSolver::Block>& blocks, std::size_t chunk_length = 8192);
  ~ChunkedSolve();
  ChunkedSolve(const ChunkedSolve&) = delete;
  ChunkedSolve& operator=(const ChunkedSolve&) = delete;
  // Solves chunks until none is left; any number of threads may call it at once.
  void work();
  // Once every work() has returned: joins the chunks into each block's one chain.
  void join();
  // Runs the lanes in the baseline build even where AVX2 is there (both give the same entries).
  static void force_baseline(bool baseline) noexcept;

  struct Chunk;

 private:
  std::vector<Point> opamp_;
  double vddt_, vmin_, vmax_, n16_;
  std::vector<Chunk> chunks_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace sidchip
