// The block operations of AVX-512 (BW), for the levels that have it: a
// block is one register and every class test yields its mask directly.
// Each level's file compiles them with its own instructions.
#ifndef SUMI_CONV_BLOCK_AVX512_H
#define SUMI_CONV_BLOCK_AVX512_H

#include <immintrin.h>

#include "conv/block_pass.h"

namespace sumi {
namespace {

struct avx512_ops {
  // Opaque to GCC, which would otherwise make each constant again where
  // it is used, inside the loops, rather than keep it in a register.  Its
  // making is still free to leave the loop.
  static __m512i byte(int b) {
    __m512i v = _mm512_set1_epi8(static_cast<char>(b));
    __asm__("" : "+v"(v));
    return v;
  }

  static uint64_t in_range(__m512i x, int lo, int hi) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, byte(lo)), byte(hi - lo));
  }
  static uint64_t in_range(__m512i x, byte_range r) {
    return in_range(x, r.lo, r.hi);
  }

  static uint64_t at_least(__m512i x, int lo) {
    return _mm512_cmpge_epu8_mask(x, byte(lo));
  }

  static int count(uint64_t x) { return __builtin_popcountll(x); }

  static byte_masks classify(const unsigned char* p) {
    __m512i x = _mm512_loadu_si512(p);
    byte_masks m;
    m.lead = in_range(x, SJIS_LEAD_1) | in_range(x, SJIS_LEAD_2);
    m.trail = in_range(x, SJIS_TRAIL_1) | in_range(x, SJIS_TRAIL_2);
    m.euc = in_range(x, EUC_BYTES);
    m.sj1 = in_range(x, SJIS_COUNTED);
    m.eu1 = in_range(x, EUC_COUNTED);
    m.nl = _mm512_cmpeq_epi8_mask(x, byte('\n'));
    m.esc = _mm512_cmpeq_epi8_mask(x, byte(ESC));
    m.hi = at_least(x, SJIS_NO_JIS);
    m.ss = _mm512_cmpeq_epi8_mask(_mm512_or_si512(x, byte(1)), byte(0x8F));
    return m;
  }

  // sjis_to_jis on every pair (plus add on both bytes), as byte
  // arithmetic: a lead becomes 2 * lead' - 0xE1, one more when its trail
  // is 0x9F or above (lead' is the lead less 0x40 from 0xE0 on, which for
  // a lead is its bit 6 cleared); a trail loses 0x1F, one more from 0x80
  // on, 0x7E in all from 0x9F on.
  static void to_jis(const unsigned char* p, uint64_t lead, uint64_t trail,
                     int add, unsigned char* o) {
    __m512i x = _mm512_loadu_si512(p);
    __m512i next = _mm512_loadu_si512(p + 1);
    __m512i a = _mm512_and_si512(x, byte(0xBF));
    __m512i l = _mm512_add_epi8(_mm512_add_epi8(a, a), byte(add - 0xE1));
    l = _mm512_mask_sub_epi8(l, at_least(next, 0x9F), l, byte(-1));
    __m512i t = _mm512_add_epi8(x, byte(add - 0x1F));
    t = _mm512_mask_sub_epi8(t, _mm512_movepi8_mask(x), t, byte(1));
    t = _mm512_mask_sub_epi8(t, at_least(x, 0x9F), t, byte(0x5E));
    __m512i r = _mm512_mask_mov_epi8(x, lead, l);
    _mm512_storeu_si512(o, _mm512_mask_mov_epi8(r, trail, t));
  }

  // jis_to_sjis on every EUC pair: the lead becomes (hi + 1) / 2 + 0x70,
  // 0x40 more from 0xA0 on; the trail gains 0x1F after an odd lead (one
  // more from 0x7F on) and 0x7E after an even one.
  static void to_sjis(const unsigned char* p, uint64_t lead, uint64_t trail,
                      unsigned char* o) {
    __m512i x = _mm512_loadu_si512(p);
    __m512i prev = _mm512_loadu_si512(p - 1);
    __m512i low = _mm512_and_si512(x, byte(0x7F));
    __m512i r = _mm512_add_epi8(_mm512_avg_epu8(low, _mm512_setzero_si512()),
                                byte(0x70));
    r = _mm512_mask_add_epi8(r, at_least(r, 0xA0), r, byte(0x40));
    __m512i odd = _mm512_add_epi8(low, byte(0x1F));
    odd = _mm512_mask_add_epi8(odd, at_least(odd, 0x7F), odd, byte(1));
    __m512i even = _mm512_add_epi8(low, byte(0x7E));
    __m512i t = _mm512_mask_blend_epi8(
        _mm512_test_epi8_mask(prev, byte(1)), even, odd);
    __m512i out = _mm512_mask_mov_epi8(x, lead, r);
    _mm512_storeu_si512(o, _mm512_mask_mov_epi8(out, trail, t));
  }
};

}  // namespace
}  // namespace sumi

#endif
