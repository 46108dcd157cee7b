// The block converter's passes with AVX-512 and its byte permutes and
// compression (VBMI, VBMI2; Ice Lake, Zen 4 and later): those of AVX-512,
// with the shift sequences of 7-bit JIS put in all at once.
#include "conv/block_avx512.h"
#include "conv/block_sweep.h"

namespace sumi {
namespace {

struct vbmi2_ops : avx512_ops {
  // Every byte of the block gets a slot of four bytes: the shift sequence
  // that goes before it, if any, ends just before the byte itself.  One
  // compression then keeps the bytes that are written, in order.  A
  // sequence lengthens a byte to at most four, so sixteen bytes are done
  // at a time, one register of slots.
  //
  // conv holds the converted block, end its bytes; shift_in and shift_out
  // mark the bytes that take a sequence, whose first four bytes are in
  // in_word and out_word (in_len, out_len of them used).
  // The bytes of v from byte k on.  (The masked form: GCC 12 warns of the
  // unmasked one's unset operand.)
  static __m512i from_byte(__m512i v, unsigned k) {
    const __m512i iota = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
        45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
        27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
        9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_maskz_permutexvar_epi8(
        ~0ULL, _mm512_add_epi8(iota, byte(static_cast<int>(k))), v);
  }

  static unsigned char* insert_shifts(const unsigned char* conv,
                                      uint64_t shift_in, uint64_t shift_out,
                                      unsigned end, uint32_t in_word,
                                      uint32_t out_word, unsigned in_len,
                                      unsigned out_len, unsigned char* o) {
    __m512i bytes = _mm512_loadu_si512(conv);
    uint64_t shifts = shift_in | shift_out;
    unsigned from = 0;
    while (shifts) {
      unsigned at = static_cast<unsigned>(__builtin_ctzll(shifts));
      _mm512_storeu_si512(o, from_byte(bytes, from));
      o += at - from;
      bool in = (shift_in >> at) & 1;
      memcpy(o, in ? &in_word : &out_word, 4);
      o += in ? in_len : out_len;
      from = at;
      shifts &= shifts - 1;
    }
    _mm512_storeu_si512(o, from_byte(bytes, from));
    return o + (end - from);
  }
};

int convert(const unsigned char* p, size_t n, out_stream* out,
            int force_sjis) {
  return convert_blocks<vbmi2_ops>(p, n, out, force_sjis);
}

}  // namespace

const convert_fn convert_vbmi2 = convert;

}  // namespace sumi
