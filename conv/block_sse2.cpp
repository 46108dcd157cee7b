// The block converter's passes with SSE2, which every x86-64 processor has:
// a block is four 16-byte vectors.
#include <emmintrin.h>

#include "conv/block_lanes.h"
#include "conv/block_sweep.h"

namespace sumi {
namespace {

struct sse2_vec {
  typedef __m128i vec;
  static const int WIDTH = 16;
  static const bool HAS_LOOKUP = false;  // pshufb came with SSSE3
  static int count(uint64_t x) { return count_bits_portable(x); }
  static vec load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void store(unsigned char* p, vec v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // Opaque to GCC, which would otherwise make each constant again inside
  // the loops (see conv/block_avx512.h).
  static vec byte(int b) {
    vec v = _mm_set1_epi8(static_cast<char>(b));
    __asm__("" : "+x"(v));
    return v;
  }
  static vec add(vec a, vec b) { return _mm_add_epi8(a, b); }
  static vec sub(vec a, vec b) { return _mm_sub_epi8(a, b); }
  static vec and_(vec a, vec b) { return _mm_and_si128(a, b); }
  static vec or_(vec a, vec b) { return _mm_or_si128(a, b); }
  static vec xor_(vec a, vec b) { return _mm_xor_si128(a, b); }
  static vec min_u(vec a, vec b) { return _mm_min_epu8(a, b); }
  static vec max_u(vec a, vec b) { return _mm_max_epu8(a, b); }
  static vec avg(vec a, vec b) { return _mm_avg_epu8(a, b); }
  static vec eq(vec a, vec b) { return _mm_cmpeq_epi8(a, b); }
  static vec gt_signed(vec a, vec b) { return _mm_cmpgt_epi8(a, b); }
  // b where the test m is true, a elsewhere.
  static vec blend(vec m, vec a, vec b) {
    return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
  }
  // The bytes of v one place on, the last byte of before first.
  static vec follow(vec v, vec before) {
    return _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(before, 15));
  }
  static uint64_t bits(vec m) {
    return static_cast<uint32_t>(_mm_movemask_epi8(m)) & 0xFFFF;
  }
  // Byte k of low and of high as 16-bit number k at at.
  static void store_words(uint16_t* at, vec low, vec high) {
    store(reinterpret_cast<unsigned char*>(at), _mm_unpacklo_epi8(low, high));
    store(reinterpret_cast<unsigned char*>(at + 8), _mm_unpackhi_epi8(low, high));
  }
  // Bit k of m as the test of byte k (only the low 16 bits count): each
  // unpack doubles every byte, so three of them leave byte k / 8 of m in
  // byte k, where its own bit is picked out.
  static vec expand(uint32_t m) {
    vec v = _mm_cvtsi32_si128(static_cast<int>(m));
    v = _mm_unpacklo_epi8(v, v);
    v = _mm_unpacklo_epi16(v, v);
    v = _mm_unpacklo_epi32(v, v);
    vec select = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    return _mm_cmpeq_epi8(_mm_and_si128(v, select), select);
  }
};

}  // namespace

const level_fns convert_sse2 = level_entries<lane_ops<sse2_vec>>();

}  // namespace sumi
