// Which levels an x86-64 processor can run, asked of the processor itself
// (the compiler's CPUID support works alike on every x86-64 system).
#include "conv/block_pass.h"

namespace sumi {

bool cpu_has_level(int level) {
  __builtin_cpu_init();
  // The wider levels use popcnt and tzcnt in their bit work as well.
  bool bits = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
  switch (level) {
    case SIMD_SCALAR:
    case SIMD_SSE2:
      return true;
    case SIMD_AVX2:
      return bits && __builtin_cpu_supports("avx2");
    case SIMD_AVX512:
      return bits && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw");
    case SIMD_VBMI2:
      return bits && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi") &&
             __builtin_cpu_supports("avx512vbmi2") &&
             __builtin_cpu_supports("avx512bitalg") &&
             __builtin_cpu_supports("bmi2");
  }
  return false;
}

const level_fns* level_converter(int level) {
  switch (level) {
    case SIMD_SSE2: return &convert_sse2;
    case SIMD_AVX2: return &convert_avx2;
    case SIMD_AVX512: return &convert_avx512;
    case SIMD_VBMI2: return &convert_vbmi2;
  }
  return &convert_scalar;
}

}  // namespace sumi
