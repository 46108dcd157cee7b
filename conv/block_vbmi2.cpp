// The block converter's passes with AVX-512 and its permutes and
// compression of bytes (VBMI, VBMI2; Ice Lake, Zen 4 and later): those of
// AVX-512, with the shift sequences of 7-bit JIS put in all at once.
#include "conv/block_avx512.h"
#include "conv/block_sweep.h"
#include "conv/block_utf8_vbmi2.h"

namespace sumi {
namespace {

struct vbmi2_ops : vbmi2_utf8_ops {
  // The block's converted bytes conv[0..end), with the shift sequence IN
  // (LEN bytes, first byte lowest) before each byte of shift_in and OUT
  // before each other byte of shifts.  Every byte gets a slot of four
  // bytes, the sequence that goes before it (if any) ending just before
  // the byte itself; one compression then keeps, in order, the bytes that
  // are written.  A sequence lengthens a byte to at most four, so sixteen
  // bytes are done at a time, one register of slots.  Without a branch:
  // shifts come a few to a block, in no order a processor could foresee,
  // and each compression, slow as it is (four cycles on Zen 4), costs less
  // than a loop over them.
  template <uint32_t IN, uint32_t OUT, unsigned LEN>
  static unsigned char* insert_shifts(const unsigned char* conv,
                                      uint64_t shift_in, uint64_t shifts,
                                      unsigned end, unsigned char* o) {
    const uint64_t SLOT_FIRST = 0x1111111111111111ULL;
    const uint64_t SLOT_BYTE = 0x8888888888888888ULL;
    // Each slot's sequence bytes, and those of them kept.
    const __m512i in_slot = word(IN << (8 * (3 - LEN)));
    const __m512i out_slot = word(OUT << (8 * (3 - LEN)));
    const uint64_t kept_seq = (7u << (3 - LEN)) & 7;
    __m512i bytes = _mm512_loadu_si512(conv);
    uint64_t shift_out = shifts & ~shift_in;
#pragma GCC unroll 4
    for (unsigned q = 0; q < 4; ++q) {
      const unsigned base = 16 * q;
      if (base >= end) break;
      uint64_t here = end - base >= 16 ? SLOT_BYTE
                                       : _pdep_u64((1u << (end - base)) - 1, SLOT_BYTE);
      uint64_t seq = _pdep_u64((shifts >> base) & 0xFFFF, SLOT_FIRST);
      uint64_t out = _pdep_u64((shift_out >> base) & 0xFFFF, SLOT_FIRST);
      __m512i slots = _mm512_mask_blend_epi8(out * 15, in_slot, out_slot);
      // Byte j of the slots belongs to byte base + j / 4 of the block.
      slots = _mm512_mask_permutexvar_epi8(slots, SLOT_BYTE, slot_index(q), bytes);
      uint64_t kept = here | seq * kept_seq;
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept, slots));
      o += __builtin_popcountll(kept);
    }
    return o;
  }

  static __m512i word(uint32_t w) {
    __m512i v = _mm512_set1_epi32(static_cast<int>(w));
    __asm__("" : "+v"(v));  // kept in a register, as byte() is
    return v;
  }

  // The block's byte 16 * q + j / 4 for each byte j of a register of slots.
  static __m512i slot_index(unsigned q) {
    __m512i v = _mm512_add_epi8(
        _mm512_set_epi8(15, 15, 15, 15, 14, 14, 14, 14, 13, 13, 13, 13, 12, 12,
                        12, 12, 11, 11, 11, 11, 10, 10, 10, 10, 9, 9, 9, 9, 8,
                        8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4,
                        4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0),
        _mm512_set1_epi8(static_cast<char>(16 * q)));
    __asm__("" : "+v"(v));
    return v;
  }
};

int convert(const unsigned char* p, size_t n, out_stream* out,
            int force_sjis) {
  return convert_blocks<vbmi2_ops>(p, n, out, force_sjis);
}

}  // namespace

const convert_fn convert_vbmi2 = convert;

}  // namespace sumi
