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

  static const bool HAS_EXPAND = true;

  // Each byte of p[0..64) as a 32-bit number at out.
  static void widen4(const unsigned char* p, uint32_t* out) {
    for (int q = 0; q < 64; q += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q));
      _mm512_storeu_si512(out + q, _mm512_maskz_cvtepu8_epi32(0xFFFF, x));
    }
  }

  // a where m has the byte, b elsewhere.
  static void bytes_by_mask(uint64_t m, int a, int b, unsigned char* out) {
    _mm512_storeu_si512(out, _mm512_mask_mov_epi8(byte(b), m, byte(a)));
  }

  // The sixteen bytes at bytes in the order order gives, at out.
  static void shuffle16(const void* bytes, const unsigned char* order,
                        unsigned char* out) {
    __m128i b = _mm_loadu_si128(static_cast<const __m128i*>(bytes));
    __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(b, o));
  }

  // Each byte shifted on its own.
  template <int n>
  static __m512i shl(__m512i v) {
    return _mm512_and_si512(_mm512_slli_epi16(v, n), byte(0xFF << n));
  }
  template <int n>
  static __m512i shr(__m512i v) {
    return _mm512_and_si512(_mm512_srli_epi16(v, n), byte(0xFF >> n));
  }

  // As lane_ops::code_points (conv/block_lanes.h).
  static void code_points(const unsigned char* p, uint16_t* cps) {
    __m512i low, high;
    code_point_bytes(p, &low, &high);
    store_words(cps, low, high);
  }

  // The low and the high byte of each of those code points.
  static void code_point_bytes(const unsigned char* p, __m512i* low,
                               __m512i* high) {
    __m512i b0 = _mm512_loadu_si512(p), b1 = _mm512_loadu_si512(p + 1);
    __m512i b2 = _mm512_loadu_si512(p + 2);
    __m512i c1 = _mm512_and_si512(b1, byte(0x3F));
    __m512i c2 = _mm512_and_si512(b2, byte(0x3F));
    uint64_t three = at_least(b0, 0xE0), four = at_least(b0, 0xF0);
    __m512i h = _mm512_mask_mov_epi8(
        shr<2>(_mm512_and_si512(b0, byte(0x1F))), three,
        _mm512_or_si512(shl<4>(b0), shr<2>(c1)));
    __m512i l = _mm512_mask_mov_epi8(_mm512_or_si512(shl<6>(b0), c1), three,
                                     _mm512_or_si512(shl<6>(b1), c2));
    *low = _mm512_mask_mov_epi8(l, four, byte(0xFF));
    *high = _mm512_mask_mov_epi8(h, four, byte(0xFF));
  }

  static sjis_masks sjis_bytes(const unsigned char* p) {
    __m512i x = _mm512_loadu_si512(p);
    uint64_t wide = _mm512_movepi8_mask(x);
    return {in_range(x, SJIS_LEAD_1) | in_range(x, SJIS_LEAD_2),
            in_range(x, SJIS_TRAIL_1) | wide, wide};
  }

  // As lane_ops::sjis_form_places.
  static void sjis_form_places(const unsigned char* p, uint64_t starts,
                               uint64_t, uint16_t* places) {
    __m512i low, high;
    sjis_place_bytes(p, starts, &low, &high);
    store_words(places, low, high);
  }

  // The low and the high byte of each of those places.
  static void sjis_place_bytes(const unsigned char* p, uint64_t starts,
                               __m512i* low, __m512i* high) {
    __m512i c = _mm512_loadu_si512(p), d = _mm512_loadu_si512(p + 1);
    __m512i row = _mm512_sub_epi8(c, byte(0x80));
    row = _mm512_mask_sub_epi8(row, at_least(c, 0xE0), row, byte(0x40));
    *low = _mm512_mask_mov_epi8(c, starts, d);
    *high = _mm512_mask_mov_epi8(byte(SINGLE_BYTES_ROW), starts, row);
  }

  // Byte k of low and of high as 16-bit number k at at.  The unpacks pair
  // the bytes within each 128-bit lane: 0-7 of every lane in the first,
  // 8-15 in the second.
  static void store_words(uint16_t* at, __m512i low, __m512i high) {
    __m512i first = _mm512_unpacklo_epi8(low, high);
    __m512i second = _mm512_unpackhi_epi8(low, high);
    _mm512_storeu_si512(at, _mm512_permutex2var_epi64(
                                first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11),
                                second));
    _mm512_storeu_si512(at + 32, _mm512_permutex2var_epi64(
                                     first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15),
                                     second));
  }

  // The bytes of v[0..64) that keep has, in order, at o (which takes 64
  // bytes): sixteen at a time, each widened to 32 bits for the compress.
  static const bool HAS_PACK = true;
  static size_t pack(const unsigned char* v, uint64_t keep, unsigned char* o) {
    unsigned char* start = o;
    for (int q = 0; q < 64; q += 16) {
      __mmask16 m = static_cast<__mmask16>(keep >> q);
      // (The zero-masking forms spare GCC a false alarm about the
      // undefined source of the plain ones.)
      __m512i wide = _mm512_maskz_cvtepu8_epi32(
          0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + q)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                       _mm512_maskz_cvtepi32_epi8(
                           0xFFFF, _mm512_maskz_compress_epi32(m, wide)));
      o += __builtin_popcount(m);
    }
    return static_cast<size_t>(o - start);
  }

  static uint64_t bytes_equal(const unsigned char* p, int b) {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), byte(b));
  }

  static uint64_t bytes_from(const unsigned char* p, int lo) {
    return at_least(_mm512_loadu_si512(p), lo);
  }

  // 0x80-0xBF, the bytes that are -128 to -65 as signed bytes.
  static uint64_t continuation(__m512i x) {
    return _mm512_cmplt_epi8_mask(x, byte(0xC0));
  }

  static __m512i lookup(const unsigned char (&table)[16], __m512i nibbles) {
    __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
    // (The zero-masking form, as in pack.)
    return _mm512_shuffle_epi8(_mm512_maskz_broadcast_i32x4(0xFFFF, t), nibbles);
  }

  // The test of utf8_masks (conv/block_utf8.h) by the tables there, x's
  // three bytes before it loaded from memory.
  static utf8_masks utf8_check(const unsigned char* p) {
    __m512i x = _mm512_loadu_si512(p), a = _mm512_loadu_si512(p - 1);
    __m512i b = _mm512_loadu_si512(p - 2), c = _mm512_loadu_si512(p - 3);
    __m512i low = byte(0x0F);
    __m512i faults = _mm512_and_si512(
        _mm512_and_si512(
            lookup(FAULTS_BY_HIGH_BEFORE,
                   _mm512_and_si512(_mm512_srli_epi16(a, 4), low)),
            lookup(FAULTS_BY_LOW_BEFORE, _mm512_and_si512(a, low))),
        lookup(FAULTS_BY_HIGH, _mm512_and_si512(_mm512_srli_epi16(x, 4), low)));
    uint64_t due = continuation(a) & (at_least(b, 0xE0) | at_least(c, 0xF0));
    uint64_t bad = _mm512_test_epi8_mask(faults, byte(0x7F)) |
                   (_mm512_test_epi8_mask(faults, byte(TWO_CONTS)) ^ due);
    return {bad, _mm512_movepi8_mask(x)};
  }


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
