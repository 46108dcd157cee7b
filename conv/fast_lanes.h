// Block operations for the fast passes on instruction sets without mask
// registers (SSE2, AVX2): the block is worked in vectors of V::WIDTH
// bytes, and a class test yields a vector of 0x00 / 0xFF bytes that
// movemask turns into bits.  V supplies the few primitives; the formulas
// are here once for both.
#ifndef SUMI_CONV_FAST_LANES_H
#define SUMI_CONV_FAST_LANES_H

#include "conv/fast_pass.h"

namespace sumi {
namespace {

template <class V>
struct lane_ops {
  typedef typename V::vec vec;
  static const int WIDTH = V::WIDTH;

  static int count(uint64_t x) { return V::count(x); }

  static vec in_range(vec x, int lo, int hi) {
    vec t = V::sub(x, V::byte(lo));
    return V::eq(V::min_u(t, V::byte(hi - lo)), t);
  }
  static vec at_least(vec x, int lo) { return V::eq(V::max_u(x, V::byte(lo)), x); }

  static byte_masks classify(const unsigned char* p) {
    byte_masks m = {0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k);
      m.lead |= V::bits(V::or_(in_range(x, 0x81, 0x9F), in_range(x, 0xE0, 0xFC))) << k;
      m.trail |= V::bits(V::or_(in_range(x, 0x40, 0x7E), in_range(x, 0x80, 0xFC))) << k;
      m.euc |= V::bits(in_range(x, 0xA1, 0xFE)) << k;
      m.sj1 |= V::bits(in_range(x, 0x81, 0x97)) << k;
      m.eu1 |= V::bits(in_range(x, 0xA1, 0xCF)) << k;
      m.nl |= V::bits(V::eq(x, V::byte('\n'))) << k;
      m.esc |= V::bits(V::eq(x, V::byte(ESC))) << k;
    }
    return m;
  }

  // The arithmetic of avx512_ops::to_jis; a true test is -1 in each byte,
  // so subtracting it adds one.
  static void to_jis(const unsigned char* p, uint64_t lead, uint64_t trail,
                     int add, unsigned char* o) {
    for (int k = 0; k < 64; k += WIDTH) {
      vec x = V::load(p + k), next = V::load(p + k + 1);
      vec a = V::sub(x, V::and_(at_least(x, 0xE0), V::byte(0x40)));
      vec l = V::add(V::add(a, a), V::byte(add - 0xE1));
      l = V::sub(l, at_least(next, 0x9F));
      vec t = V::add(x, V::byte(add - 0x1F));
      t = V::add(t, at_least(x, 0x80));
      t = V::sub(t, V::and_(at_least(x, 0x9F), V::byte(0x5E)));
      vec r = V::blend(V::expand(static_cast<uint32_t>(lead >> k)), x, l);
      r = V::blend(V::expand(static_cast<uint32_t>(trail >> k)), r, t);
      V::store(o + k, r);
    }
  }

  // The arithmetic of avx512_ops::to_sjis.
  static void to_sjis(const unsigned char* p, uint64_t lead, uint64_t trail,
                      unsigned char* o) {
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
      vec out = V::blend(V::expand(static_cast<uint32_t>(lead >> k)), x, r);
      out = V::blend(V::expand(static_cast<uint32_t>(trail >> k)), out, t);
      V::store(o + k, out);
    }
  }
};

}  // namespace
}  // namespace sumi

#endif
