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
  //
  // The slots are made with as little scalar work as can be, the sweep
  // keeping that side busy enough: each byte is widened into its slot's
  // top byte, and the sequences and the bytes kept are chosen a slot at a
  // time by the sixteen shift bits themselves (spreading the bits out to
  // the slots' bytes one by one measured slower).  A block without shifts,
  // a fifth of them in Japanese text, goes out as it is.
  template <uint32_t IN, uint32_t OUT, unsigned LEN>
  static unsigned char* insert_shifts(const unsigned char* conv,
                                      uint64_t shift_in, uint64_t shifts,
                                      unsigned end, unsigned char* o) {
    // Each slot's sequence bytes, and those of it kept.
    const __m512i in_slot = word(IN << (8 * (3 - LEN)));
    const __m512i out_slot = word(OUT << (8 * (3 - LEN)));
    const __m512i byte_kept = word(0x80000000u);
    const __m512i all_kept = word(0x80808080u << (8 * (3 - LEN)));
    uint64_t shift_out = shifts & ~shift_in;
    if (!shifts) {
      _mm512_storeu_si512(o, _mm512_load_si512(conv));
      return o + end;
    }
#pragma GCC unroll 4
    for (unsigned q = 0; q < 4; ++q) {
      const unsigned base = 16 * q;
      if (base >= end) break;
      uint64_t slots_here =
          end - base >= 16 ? ~0ULL : (1ULL << (4 * (end - base))) - 1;
      __mmask16 seq = static_cast<__mmask16>(shifts >> base);
      const __m128i* sixteen = reinterpret_cast<const __m128i*>(conv + base);
      __m512i bytes = _mm512_maskz_slli_epi32(
          0xFFFF, _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_load_si128(sixteen)),
          24);
      __mmask16 out = static_cast<__mmask16>(shift_out >> base);
      __m512i slots = _mm512_or_si512(
          bytes, _mm512_mask_blend_epi32(out, in_slot, out_slot));
      uint64_t kept = slots_here & _mm512_movepi8_mask(_mm512_mask_blend_epi32(
                                       seq, byte_kept, all_kept));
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
};

}  // namespace

const level_fns convert_vbmi2 = level_entries<vbmi2_ops>();

}  // namespace sumi
