// Which levels an ARM64 processor can run.  NEON (Advanced SIMD) belongs to
// the base architecture that Linux and the compiler both take for granted
// on ARM64: the compiler uses it in plain code too, so there is nothing to
// ask the processor.
#include "conv/block_pass.h"

namespace sumi {

extern const level_fns convert_neon;  // conv/block_neon.cpp

bool cpu_has_level(int level) {
  return level == SIMD_SCALAR || level == SIMD_NEON;
}

const level_fns* level_converter(int level) {
  return level == SIMD_NEON ? &convert_neon : &convert_scalar;
}

}  // namespace sumi
