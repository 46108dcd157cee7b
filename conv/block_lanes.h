// Block operations for the block converter on instruction sets without mask
// registers (SSE2, AVX2): the block is worked in vectors of V::WIDTH
// bytes, and a class test yields a vector of 0x00 / 0xFF bytes that
// movemask turns into bits.  V supplies the few primitives; the formulas
// are here once for both.
#ifndef SUMI_CONV_BLOCK_LANES_H
#define SUMI_CONV_BLOCK_LANES_H

#include "conv/block_pass.h"

namespace sumi {
namespace {

template <class V>
struct lane_ops {
  typedef typename V::vec vec;
  static const int WIDTH = V::WIDTH;

  static int count(uint64_t x) { return V::count(x); }

  // lo - 1 - x is 255 - (x - lo), which is above 254 - (hi - lo) just when
  // x is in range; moved by 0x80 that is one signed compare, so two
  // instructions where an unsigned compare takes three.  The constants are
  // the one subtracted from and the one compared with, the places where
  // SSE2's two-operand forms need no copy of a register.
  static vec in_range(vec x, int lo, int hi) {
    vec v = V::sub(V::byte(lo + 0x7F), x);
    return V::gt_signed(v, V::byte(0x7E - (hi - lo)));
  }
  static vec in_range(vec x, byte_range r) { return in_range(x, r.lo, r.hi); }
  // A range from 0x80 on is, as signed bytes, -128 to r.hi - 256: one
  // compare.
  static vec in_high_range(vec x, byte_range r) {
    return V::gt_signed(V::byte(r.hi - 255), x);
  }
  static_assert(SJIS_TRAIL_2.lo == 0x80, "in_high_range fits the trails");
  static vec at_least(vec x, int lo) { return V::eq(V::max_u(x, V::byte(lo)), x); }
  // at_least of x, given xs = x + 0x80 (one addition shared by several
  // tests of x).
  static vec at_least_moved(vec xs, int lo) {
    return V::gt_signed(xs, V::byte(lo - 0x81));
  }
  static vec negative(vec x) { return V::gt_signed(V::byte(0), x); }

  // The test of each byte of a block's trails: a trail follows its lead,
  // so the tests of the leads one byte on, the first coming from the
  // previous vector, or for the block's first byte from bit 0 of trail
  // (a pair begun in the previous block).
  struct trail_tests {
    vec prev;
    explicit trail_tests(uint64_t trail)
        : prev(V::expand(static_cast<uint32_t>(trail & 1) << (WIDTH - 1))) {}
    vec next(vec lead) {
      vec t = V::follow(lead, prev);
      prev = lead;
      return t;
    }
  };

  static byte_masks classify(const unsigned char* p) {
    byte_masks m = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k);
      m.lead |= V::bits(V::or_(in_range(x, SJIS_LEAD_1), in_range(x, SJIS_LEAD_2))) << k;
      m.trail |= V::bits(V::or_(in_range(x, SJIS_TRAIL_1), in_high_range(x, SJIS_TRAIL_2))) << k;
      m.euc |= V::bits(in_range(x, EUC_BYTES)) << k;
      m.sj1 |= V::bits(in_range(x, SJIS_COUNTED)) << k;
      m.eu1 |= V::bits(in_range(x, EUC_COUNTED)) << k;
      m.nl |= V::bits(V::eq(x, V::byte('\n'))) << k;
      m.esc |= V::bits(V::eq(x, V::byte(ESC))) << k;
      m.hi |= V::bits(at_least(x, SJIS_NO_JIS)) << k;
      m.ss |= V::bits(V::eq(V::or_(x, V::byte(1)), V::byte(0x8F))) << k;
    }
    return m;
  }

  static_assert(SJIS_LEAD_1.hi < 0xC0 && SJIS_LEAD_2.lo >= 0xC0,
                "bit 6 tells the two lead ranges apart");

  // The arithmetic of avx512_ops::to_jis; a true test is -1 in each byte,
  // so subtracting it adds one.  The trails are the leads moved on a
  // byte, with a pair begun in the previous block in bit 0.
  static void to_jis(const unsigned char* p, uint64_t lead, uint64_t trail,
                     int add, unsigned char* o) {
    trail_tests trails(trail);
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k), next = V::load(p + k + 1);
      vec xs = V::add(x, V::byte(0x80));
      vec a = V::and_(x, V::byte(0xBF));
      vec l = V::add(V::add(a, a), V::byte(add - 0xE1));
      l = V::sub(l, at_least_moved(V::add(next, V::byte(0x80)), 0x9F));
      vec t = V::add(x, V::byte(add - 0x1F));
      t = V::add(t, negative(x));
      t = V::sub(t, V::and_(at_least_moved(xs, 0x9F), V::byte(0x5E)));
      vec lead_test = V::expand(static_cast<uint32_t>(lead >> k));
      vec r = V::blend(lead_test, x, l);
      r = V::blend(trails.next(lead_test), r, t);
      V::store(o + k, r);
    }
  }

  // The arithmetic of avx512_ops::to_sjis, the trails found as in to_jis.
  static void to_sjis(const unsigned char* p, uint64_t lead, uint64_t trail,
                      unsigned char* o) {
    trail_tests trails(trail);
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k), prev = V::load(p + k - 1);
      vec low = V::and_(x, V::byte(0x7F));
      vec r = V::add(V::avg(low, V::byte(0)), V::byte(0x70));
      r = V::add(r, V::and_(at_least(r, 0xA0), V::byte(0x40)));
      vec odd = V::add(low, V::byte(0x1F));
      odd = V::sub(odd, at_least(odd, 0x7F));
      vec even = V::add(low, V::byte(0x7E));
      vec prev_odd = V::eq(V::and_(prev, V::byte(1)), V::byte(1));
      vec t = V::blend(prev_odd, even, odd);
      vec lead_test = V::expand(static_cast<uint32_t>(lead >> k));
      vec out = V::blend(lead_test, x, r);
      out = V::blend(trails.next(lead_test), out, t);
      V::store(o + k, out);
    }
  }
};

}  // namespace
}  // namespace sumi

#endif
