#pragma once
// Turns one value per chip cycle into samples at the output rate. Positions carry 20 fraction bits
// (one input cycle = 2^20); a double accumulator carries the step's remainder so the long-run rate is exact.

#include <cstdint>
#include <memory>
#include <vector>

namespace sidchip {

class Resampler {
 public:
  virtual ~Resampler() = default;
  // True when an output sample is ready.
  virtual bool input(int32_t value) = 0;
  virtual int32_t output() const = 0;
  virtual void reset() = 0;
};

// Fixed-point step of clock / rate.
struct ResampleStep {
  ResampleStep(double clock, double rate);
  void advance(int32_t& offset) {
    offset += step;
    accumulator += remainder;
    if (accumulator >= 1.0) {
      accumulator -= 1.0;
      offset += 1;
    }
  }
  int32_t step;
  double remainder;
  double accumulator = 0.0;
};

class ZeroOrderResampler final : public Resampler {
 public:
  ZeroOrderResampler(double clock, double rate) : step_(clock, rate) {}
  bool input(int32_t v) override {
    bool ready = false;
    if (offset_ < (1 << 20)) {
      output_ = previous_ + static_cast<int32_t>(((int64_t{v} - previous_) * (offset_ >> 10)) >> 10);
      step_.advance(offset_);
      ready = true;
    }
    previous_ = v;
    offset_ -= 1 << 20;
    return ready;
  }
  int32_t output() const override { return output_; }
  void reset() override {
    previous_ = offset_ = output_ = 0;
    step_.accumulator = 0.0;
  }

 private:
  ResampleStep step_;
  int32_t previous_ = 0;
  int32_t offset_ = 0;
  int32_t output_ = 0;
};

class SincResampler final : public Resampler {
 public:
  static constexpr int kRing = 2048;
  // Band-limited to fh (highest accurate frequency) for output rate fs; throws SIDError when the
  // filter would not fit the ring.
  SincResampler(double clock, double rate, double highest_accurate_frequency);
  bool input(int32_t v) override {
    ring_[index_] = ring_[index_ + kRing] = v;
    index_ = (index_ + 1) & (kRing - 1);
    bool ready = false;
    if (offset_ < (1 << 20)) {
      const int f = fir_res_ * (offset_ >> 10);
      int row = f >> 10;
      const int frac = f & 1023;
      int start = index_ - fir_n_ + kRing - 1;
      const int32_t y1 = convolve(&ring_[start], &fir_[static_cast<std::size_t>(row) * fir_n_]);
      if (++row == fir_res_) {
        row = 0;
        ++start;
      }
      const int32_t y2 = convolve(&ring_[start], &fir_[static_cast<std::size_t>(row) * fir_n_]);
      output_ = y1 + static_cast<int32_t>((int64_t{y2} - y1) * frac >> 10);
      step_.advance(offset_);
      ready = true;
    }
    offset_ -= 1 << 20;
    return ready;
  }
  int32_t output() const override { return output_; }
  void reset() override;

  int fir_n() const { return fir_n_; }
  int fir_res() const { return fir_res_; }
  int n() const { return n_; }
  const std::vector<int16_t>& coefficients() const { return fir_; }

 private:
  // Sum in 32 bits (wrapping), rounded and scaled back by 2^15.
  int32_t convolve(const int32_t* samples, const int16_t* coefficients) const {
    uint32_t sum = 0;
    for (int k = 0; k < fir_n_; ++k)
      sum += static_cast<uint32_t>(samples[k]) * static_cast<uint32_t>(int32_t{coefficients[k]});
    return static_cast<int32_t>(sum + 16384u) >> 15;
  }

  std::vector<int16_t> fir_;  // fir_res_ rows of fir_n_
  int index_ = 0;
  int fir_res_ = 0;
  int fir_n_ = 0;
  int n_ = 0;
  ResampleStep step_;
  int32_t offset_ = 0;
  int32_t output_ = 0;
  std::vector<int32_t> ring_;  // each value at i and i + kRing, so every window is contiguous
};

class TwoPassSincResampler final : public Resampler {
 public:
  TwoPassSincResampler(double clock, double rate);
  bool input(int32_t v) override { return first_->input(v) && second_->input(first_->output()); }
  int32_t output() const override { return second_->output(); }
  void reset() override {
    first_->reset();
    second_->reset();
  }
  static double intermediate_rate(double clock, double rate);
  const SincResampler& first() const { return *first_; }
  const SincResampler& second() const { return *second_; }

 private:
  std::unique_ptr<SincResampler> first_, second_;
};

class PassThrough final : public Resampler {
 public:
  bool input(int32_t v) override {
    value_ = v;
    return true;
  }
  int32_t output() const override { return value_; }
  void reset() override { value_ = 0; }

 private:
  int32_t value_ = 0;
};

}  // namespace sidchip
