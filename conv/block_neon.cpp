// The block converter's passes with NEON (Advanced SIMD), which every ARM64
// processor has: a block is four 16-byte vectors, as with SSE2.
#include <arm_neon.h>

#include "conv/block_lanes.h"
#include "conv/block_sweep.h"

namespace sumi {
namespace {

// Bit k of byte k within each 8-byte half.
const uint8x16_t BIT_OF_BYTE = {1, 2, 4, 8, 16, 32, 64, 128,
                                1, 2, 4, 8, 16, 32, 64, 128};

struct neon_vec {
  typedef uint8x16_t vec;
  static const int WIDTH = 16;
  static const bool HAS_LOOKUP = true;
  // Entry i of the 16-byte table for each byte i (0-15) of v; and the
  // high four bits of each byte.
  static vec lookup(const unsigned char (&table)[16], vec v) {
    return vqtbl1q_u8(vld1q_u8(table), v);
  }
  static vec high_nibble(vec v) { return vshrq_n_u8(v, 4); }
  template <int n>
  static vec shl(vec v) { return vshlq_n_u8(v, n); }
  template <int n>
  static vec shr(vec v) { return vshrq_n_u8(v, n); }
  // Each byte of p[0..64) as a 32-bit number at out.
  static void widen4(const unsigned char* p, uint32_t* out) {
    for (int k = 0; k < 64; k += 8) {
      uint16x8_t half = vmovl_u8(vld1_u8(p + k));
      vst1q_u32(out + k, vmovl_u16(vget_low_u16(half)));
      vst1q_u32(out + k + 4, vmovl_u16(vget_high_u16(half)));
    }
  }
  static void shuffle16(const void* bytes, const unsigned char* order,
                        unsigned char* out) {
    vst1q_u8(out, vqtbl1q_u8(vld1q_u8(static_cast<const unsigned char*>(bytes)),
                             vld1q_u8(order)));
  }
  // Byte k of low and of high as 16-bit number k at at (the NEON level is
  // built for little-endian ARM64 only).
  static void store_words(uint16_t* at, vec low, vec high) {
    vst2q_u8(reinterpret_cast<uint8_t*>(at), (uint8x16x2_t{{low, high}}));
  }
  // The bytes of v[0..64) that keep has, in order, at o (which takes 64
  // bytes); eight at a time, by their order in PACK_ORDER.
  static size_t pack(const unsigned char* v, uint64_t keep, unsigned char* o) {
    unsigned char* start = o;
    for (int g = 0; g < 64; g += 8) {
      unsigned m = static_cast<unsigned>(keep >> g) & 0xFF;
      vst1_u8(o, vtbl1_u8(vld1_u8(v + g), vld1_u8(PACK_ORDER.of[m])));
      o += __builtin_popcount(m);
    }
    return static_cast<size_t>(o - start);
  }
  // The compiler counts with NEON's own cnt here, no library call.
  static int count(uint64_t x) { return __builtin_popcountll(x); }
  static vec load(const unsigned char* p) { return vld1q_u8(p); }
  static void store(unsigned char* p, vec v) { vst1q_u8(p, v); }
  static vec byte(int b) { return vdupq_n_u8(static_cast<uint8_t>(b)); }
  static vec add(vec a, vec b) { return vaddq_u8(a, b); }
  static vec sub(vec a, vec b) { return vsubq_u8(a, b); }
  static vec and_(vec a, vec b) { return vandq_u8(a, b); }
  static vec or_(vec a, vec b) { return vorrq_u8(a, b); }
  static vec xor_(vec a, vec b) { return veorq_u8(a, b); }
  static vec min_u(vec a, vec b) { return vminq_u8(a, b); }
  static vec max_u(vec a, vec b) { return vmaxq_u8(a, b); }
  // Rounded up, as x86's pavgb.
  static vec avg(vec a, vec b) { return vrhaddq_u8(a, b); }
  static vec eq(vec a, vec b) { return vceqq_u8(a, b); }
  static vec gt_signed(vec a, vec b) {
    return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b));
  }
  // b where the test m is true, a elsewhere.
  static vec blend(vec m, vec a, vec b) { return vbslq_u8(m, b, a); }
  // The bytes of v one place on, the last byte of before first.
  static vec follow(vec v, vec before) { return vextq_u8(before, v, 15); }
  // NEON has no movemask: each test byte keeps the bit of its place in
  // its half, and three pairwise additions sum each half into one byte.
  static uint64_t bits(vec m) {
    vec w = vandq_u8(m, BIT_OF_BYTE);
    w = vpaddq_u8(w, w);
    w = vpaddq_u8(w, w);
    w = vpaddq_u8(w, w);
    return vgetq_lane_u16(vreinterpretq_u16_u8(w), 0);
  }
  // Bit k of m as the test of byte k (only the low 16 bits count): the
  // low byte of m in the first half, the next in the second, each byte
  // then testing its own bit.
  static vec expand(uint32_t m) {
    vec v = vcombine_u8(vdup_n_u8(static_cast<uint8_t>(m)),
                        vdup_n_u8(static_cast<uint8_t>(m >> 8)));
    return vtstq_u8(v, BIT_OF_BYTE);
  }
};

}  // namespace

// extern, as the other levels' converters are by their declaration in
// conv/block_pass.h; conv/cpu_arm64.cpp picks it.
extern const level_fns convert_neon = level_entries<lane_ops<neon_vec>>();

}  // namespace sumi
