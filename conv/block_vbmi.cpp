// The block converter's passes with AVX-512 and its permutes of bytes
// across the whole register (VBMI; Ice Lake, Zen 4 and later): those of
// AVX-512, with the shift sequences of 7-bit JIS put in between stretches
// taken from the register.  (Compressing each block's bytes into place,
// VBMI2's way, measured slower: on Zen 4 a compression takes four cycles.)
#include "conv/block_avx512.h"
#include "conv/block_sweep.h"

namespace sumi {
namespace {

struct vbmi_ops : avx512_ops {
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

  // The block's converted bytes conv[0..end), with the shift sequence
  // IN (LEN bytes) before each byte of shift_in, OUT before each other
  // byte of shifts: each stretch between them from the register, at once.
  template <uint32_t IN, uint32_t OUT, unsigned LEN>
  static unsigned char* insert_shifts(const unsigned char* conv,
                                      uint64_t shift_in, uint64_t shifts,
                                      unsigned end, unsigned char* o) {
    const uint32_t in_word = IN, out_word = OUT;
    __m512i bytes = _mm512_loadu_si512(conv);
    // Opaque to the compiler, which would otherwise take each stretch as
    // a load from conv at an offset: a load that a store still in flight
    // only partly covers waits for it.
    __asm__("" : "+v"(bytes));
    unsigned from = 0;
    while (shifts) {
      unsigned at = static_cast<unsigned>(__builtin_ctzll(shifts));
      _mm512_storeu_si512(o, from_byte(bytes, from));
      o += at - from;
      // Chosen without a branch: the two kinds alternate, unforeseeably.
      uint32_t word = out_word ^ ((in_word ^ out_word) &
                                  (0 - static_cast<uint32_t>((shift_in >> at) & 1)));
      memcpy(o, &word, 4);
      o += LEN;
      from = at;
      shifts &= shifts - 1;
    }
    _mm512_storeu_si512(o, from_byte(bytes, from));
    return o + (end - from);
  }
};

int convert(const unsigned char* p, size_t n, out_stream* out,
            int force_sjis) {
  return convert_blocks<vbmi_ops>(p, n, out, force_sjis);
}

}  // namespace

const convert_fn convert_vbmi = convert;

}  // namespace sumi
