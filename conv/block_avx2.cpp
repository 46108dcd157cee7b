// The block converter's passes with AVX2: a block is two 32-byte vectors.
#include <immintrin.h>

#include "conv/block_lanes.h"
#include "conv/block_sweep.h"

namespace sumi {
namespace {

struct avx2_vec {
  typedef __m256i vec;
  static const int WIDTH = 32;
  static const bool HAS_LOOKUP = true;
  // Entry i of the 16-byte table for each byte i (0-15) of v, in each
  // 128-bit half; and the high four bits of each byte.
  static vec lookup(const unsigned char (&table)[16], vec v) {
    __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(t), v);
  }
  static vec high_nibble(vec v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), byte(0x0F));
  }
  // Each byte shifted on its own.
  template <int n>
  static vec shl(vec v) {
    return _mm256_and_si256(_mm256_slli_epi16(v, n), byte(0xFF << n));
  }
  template <int n>
  static vec shr(vec v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, n), byte(0xFF >> n));
  }
  // Each byte of p[0..64) as a 32-bit number at out.
  static void widen4(const unsigned char* p, uint32_t* out) {
    for (int k = 0; k < 64; k += 8) {
      __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
      store(reinterpret_cast<unsigned char*>(out + k), _mm256_cvtepu8_epi32(x));
    }
  }
  // The sixteen bytes at bytes in the order order gives, at out.
  static void shuffle16(const void* bytes, const unsigned char* order,
                        unsigned char* out) {
    __m128i b = _mm_loadu_si128(static_cast<const __m128i*>(bytes));
    __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(b, o));
  }
  // Byte k of low and of high as 16-bit number k at at.
  static void store_words(uint16_t* at, vec low, vec high) {
    vec first = _mm256_unpacklo_epi8(low, high);  // 0-7 and 16-23
    vec second = _mm256_unpackhi_epi8(low, high);  // 8-15 and 24-31
    store(reinterpret_cast<unsigned char*>(at),
          _mm256_permute2x128_si256(first, second, 0x20));
    store(reinterpret_cast<unsigned char*>(at + 16),
          _mm256_permute2x128_si256(first, second, 0x31));
  }
  // The bytes of v[0..64) that keep has, in order, at o (which takes 64
  // bytes); eight at a time, by their order in PACK_ORDER.
  static size_t pack(const unsigned char* v, uint64_t keep, unsigned char* o) {
    unsigned char* start = o;
    for (int g = 0; g < 64; g += 8) {
      unsigned m = static_cast<unsigned>(keep >> g) & 0xFF;
      __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + g));
      __m128i order =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK_ORDER.of[m]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                       _mm_shuffle_epi8(bytes, order));
      o += __builtin_popcount(m);
    }
    return static_cast<size_t>(o - start);
  }
  static int count(uint64_t x) { return __builtin_popcountll(x); }
  static vec load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void store(unsigned char* p, vec v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  // Opaque to GCC, which would otherwise make each constant again inside
  // the loops (see conv/block_avx512.h).
  static vec byte(int b) {
    vec v = _mm256_set1_epi8(static_cast<char>(b));
    __asm__("" : "+x"(v));
    return v;
  }
  static vec add(vec a, vec b) { return _mm256_add_epi8(a, b); }
  static vec sub(vec a, vec b) { return _mm256_sub_epi8(a, b); }
  static vec and_(vec a, vec b) { return _mm256_and_si256(a, b); }
  static vec or_(vec a, vec b) { return _mm256_or_si256(a, b); }
  static vec xor_(vec a, vec b) { return _mm256_xor_si256(a, b); }
  static vec min_u(vec a, vec b) { return _mm256_min_epu8(a, b); }
  static vec max_u(vec a, vec b) { return _mm256_max_epu8(a, b); }
  static vec avg(vec a, vec b) { return _mm256_avg_epu8(a, b); }
  static vec eq(vec a, vec b) { return _mm256_cmpeq_epi8(a, b); }
  static vec gt_signed(vec a, vec b) { return _mm256_cmpgt_epi8(a, b); }
  // b where the test m is true, a elsewhere.
  static vec blend(vec m, vec a, vec b) { return _mm256_blendv_epi8(a, b, m); }
  // The bytes of v one place on, the last byte of before first (across
  // the two 128-bit halves, which alignr alone shifts apart).
  static vec follow(vec v, vec before) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21),
                              15);
  }
  static uint64_t bits(vec m) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(m));
  }
  // Bit k of m as the test of byte k.
  static vec expand(uint32_t m) {
    vec v = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(m)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                         2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    vec select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    return _mm256_cmpeq_epi8(_mm256_and_si256(v, select), select);
  }
};

}  // namespace

const level_fns convert_avx2 = level_entries<lane_ops<avx2_vec>>();

}  // namespace sumi
