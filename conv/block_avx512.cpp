// The block converter's passes with AVX-512 (BW): a block is one register
// and every class test yields its mask directly.
#include "conv/block_avx512.h"
#include "conv/block_sweep.h"

namespace sumi {

const level_fns convert_avx512 = level_entries<avx512_ops>();

}  // namespace sumi
