#pragma once
// The instruction sets beyond the architecture's baseline that the chip's hot loops have builds
// for, asked of the processor once. Each build gives the same results as the baseline code.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SIDCHIP_X86_BUILDS 1
#endif

namespace sidchip::cpu {

#ifdef SIDCHIP_X86_BUILDS
inline bool has_avx2() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
// AVX2 with BMI1 and BMI2.
inline bool has_avx2_bmi2() {
  static const bool available = has_avx2() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return available;
}
#else
inline bool has_avx2() { return false; }
inline bool has_avx2_bmi2() { return false; }
#endif

}  // namespace sidchip::cpu
