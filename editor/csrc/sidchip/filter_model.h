#pragma once
// Look-up tables that model each chip's op-amps, resistor networks and voltage-controlled resistors.
// Each model is built once per process on its first request (on worker threads) and then only read;
// a chip asks for its own model's only.

#include "csrc/sidchip/dac.h"
#include "csrc/sidchip/spline.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace sidchip {

struct ModelConstants {
  double vvr, c, vdd, vth, ucox;
  std::vector<Point> opamp;
  double mixer_gain_step;
};

class FilterModelConfig {
 public:
  static constexpr std::size_t kMixerSize = 1835009;
  static constexpr std::size_t kSummerSize = 1310720;

  virtual ~FilterModelConfig() = default;
  // DC voltage of a voice's output for an envelope counter value.
  virtual double voice_dc(uint8_t envelope) const = 0;

  const uint16_t* mixer_block(int k) const { return mixer.data() + (k == 0 ? 0 : 1 + 65536u * k * (k - 1) / 2); }
  const uint16_t* summer_block(int k) const { return summer.data() + 65536u * (k * (k - 1) / 2 + 2 * k); }
  // The integrators' Vgdt^2 for each entry of summer block k as their input, where the model's clock
  // loop reads them (the 8580's); null for a model without them.
  virtual const uint32_t* summer_vgdt_2_block(int /*k*/) const { return nullptr; }
  const uint16_t* volume_row(int k) const { return volume.data() + 65536u * k; }
  const uint16_t* resonance_row(int k) const { return resonance.data() + 65536u * k; }
  // A voltage v maps to the 16-bit value (v - vmin) * N16.
  double to_n16(double v) const { return (v - vmin) * n16; }
  // The op-amp's measured transfer curve (volts in, volts out) the tables are solved on.
  const std::vector<Point>& opamp_points() const { return opamp_points_; }

  double c, vdd, vth, vddt, ucox;
  double vmin, vmax, denorm, norm, n16;
  double vvr;
  double curr_factor_coeff;
  std::vector<uint16_t> mixer, summer, volume, resonance, opamp_rev;

 protected:
  explicit FilterModelConfig(const ModelConstants& k);
  // Solved tables, each on its own thread; `extra` jobs run alongside them.
  void build_tables(const ModelConstants& k, double (*volume_gain)(int), double (*resonance_gain)(int),
                    std::vector<void (*)(FilterModelConfig&)> extra);

  std::vector<Point> opamp_points_;
};

class FilterModelConfig6581 final : public FilterModelConfig {
 public:
  // The process-wide model, built on the first request.
  static const FilterModelConfig6581& get();
  // A model of its own (for measuring the build).
  static std::unique_ptr<FilterModelConfig6581> build() { return std::unique_ptr<FilterModelConfig6581>(new FilterModelConfig6581); }
  double voice_dc(uint8_t envelope) const override { return voice_dc_[envelope]; }
  // The cutoff register's gate voltage for each 11-bit value (adjustment 0.5).
  std::vector<uint16_t> cutoff_table() const;
  // The same from the model's constants alone, with none of its tables built.
  static std::vector<uint16_t> cutoff_curve();

  double wl_vcr = 9.0;
  double wl_snake = 1.0 / 115;
  static constexpr double kDacZero = 7.15, kDacScale = 2.63;
  double dac_zero = kDacZero;
  double dac_scale = kDacScale;
  std::vector<uint16_t> vcr_gate;       // indexed by the unsigned (Vddt - Vw)^2/2 + Vgdt^2/2 >> 16
  std::vector<double> vcr_current;      // indexed by k + 32768
  // 16 bits of trunc(uCox * vcr_current), as the integrator reads it, shifted left by 15 as it adds it.
  std::vector<int32_t> vcr_n_ids_15;
  double vcr_current_factor;            // uCox
  // nVddt = trunc((Vddt - vmin) * N16).
  int32_t n_vddt() const { return static_cast<int32_t>((vddt - vmin) * n16); }

 private:
  FilterModelConfig6581();
  LadderDac dac11_{11};
  std::vector<double> voice_dc_;
};

class FilterModelConfig8580 final : public FilterModelConfig {
 public:
  static const FilterModelConfig8580& get();
  static std::unique_ptr<FilterModelConfig8580> build() { return std::unique_ptr<FilterModelConfig8580>(new FilterModelConfig8580); }
  double voice_dc(uint8_t) const override { return 4.7975; }

  // The integrators' gate voltage nVgt = trunc((cp * 4.7975 - Vth - vmin) * N16), cp = 1.8 - 0.5 * 3 / 5.
  int32_t n_vgt;
  // An integrator input's Vgdt^2: (nVgt - vi)^2 below nVgt, else 0.
  static uint32_t vgdt_2(int32_t n_vgt, int64_t vi) {
    const uint32_t vgdt = vi < n_vgt ? static_cast<uint32_t>(n_vgt - vi) : 0u;
    return vgdt * vgdt;
  }
  // By j = vc >> 14 of an integrator (vc stays within +-2^30), indexed by j + 65536: its output
  // rev[j >> 1] - j, and Vgdt^2 of that as the band-pass integrator's input.
  struct ChargeEntry {
    int32_t out;
    uint32_t vgdt_2;
  };
  std::vector<ChargeEntry> by_charge;
  // The integrators' Vgdt^2 for each summer entry as their input, in the summer's layout. The table
  // has one entry more before the first, so that an 8-byte word can be read ending at any entry.
  std::vector<uint32_t> summer_vgdt_2;
  const uint32_t* summer_vgdt_2_block(int k) const override {
    return summer_vgdt_2.data() + 1 + (summer_block(k) - summer.data());
  }

 private:
  FilterModelConfig8580();
};

namespace filter_models {
// Builds both models' tables, the two in parallel; a no-op once they exist.
void prepare_all();
// Whether the model's tables have been built in this process.
bool built(ChipModel model);
// Builds the model's tables on this thread, or waits for the build under way; a no-op once they exist.
void prepare(ChipModel model);
// Starts the model's build on a thread of its own at the lowest priority and returns at once; the
// thread ends with the build. Once per model; nothing when the tables exist.
void prepare_in_background(ChipModel model);
// How many table builds the calling thread ran or waited for.
unsigned builds_on_this_thread();
}

}  // namespace sidchip
