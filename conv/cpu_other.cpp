// Processors other than x86-64 and ARM64 run the plain C++ passes.
#include "conv/block_pass.h"

namespace sumi {

bool cpu_has_level(int level) { return level == SIMD_SCALAR; }

const level_fns* level_converter(int) { return &convert_scalar; }

}  // namespace sumi
