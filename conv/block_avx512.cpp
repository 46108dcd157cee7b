// The block converter's passes with AVX-512 (BW): a block is one register
// and every class test yields its mask directly.
#include "conv/block_avx512.h"
#include "conv/block_sweep.h"

namespace sumi {
namespace {

int convert(const unsigned char* p, size_t n, out_stream* out,
            int force_sjis) {
  return convert_blocks<avx512_ops>(p, n, out, force_sjis);
}

}  // namespace

const convert_fn convert_avx512 = convert;

}  // namespace sumi
